#!/usr/bin/env bash
# A list of ten million lines through kirimo-cli convert: the benchmark suite's 100,000-line
# CSV repeated (about 740 MB), converted to a file; prints the peak memory and the times, and
# checks that the output is the 100,000-line output repeated. Too long for the suite (minutes).
#   bash bench/conversion/huge_list.sh [BUILD_DIR] [REPEATS]
# BUILD_DIR (default build-bench) holds a Release build with bench_suite built (scripts/bench.sh
# makes one); REPEATS (default 100) copies of the list. Everything it writes goes under a
# temporary directory that it removes.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-build-bench}
REPEATS=${2:-100}
CLI=$BUILD_DIR/app/kirimo-cli
TOOL=$BUILD_DIR/bench/suite/suite_tool
ZIP=../shared/data/ken_all.zip
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kirimo-huge-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/dic"
"$CLI" build-dictionary "$ZIP" --out "$WORK/dic" --index >/dev/null
"$TOOL" list "$WORK/dic" 100000 "$WORK/list.csv" >/dev/null
"$CLI" convert "$WORK/list.csv" -o "$WORK/list-out.csv" --dictionary "$WORK/dic" >/dev/null
python3 - "$WORK" "$REPEATS" <<'EOF'
import hashlib, sys
work, repeats = sys.argv[1], int(sys.argv[2])
one, out = open(work + '/list.csv', 'rb').read(), open(work + '/list-out.csv', 'rb').read()
expected = hashlib.sha256()
with open(work + '/huge.csv', 'wb') as f:
    for _ in range(repeats):
        f.write(one + b'\r\n')
        expected.update(out + b'\r\n')
open(work + '/expected', 'w').write(expected.hexdigest())
EOF
rm -f "$WORK/list-out.csv" "$WORK/list.LOG"
/usr/bin/time -f "wall %e s, processor %U s user %S s system, peak memory %M KB" \
  "$CLI" convert "$WORK/huge.csv" -o "$WORK/huge-out.csv" --dictionary "$WORK/dic" 2>&1 | tail -1
echo "input $(stat -c %s "$WORK/huge.csv") bytes, $((REPEATS * 100000)) lines; 100,000 lines alone: $(
  /usr/bin/time -f "peak memory %M KB" "$CLI" convert "$WORK/list.csv" -o "$WORK/one.csv" --dictionary "$WORK/dic" 2>&1 | tail -1)"
if [ "$(sha256sum <"$WORK/huge-out.csv" | cut -d' ' -f1)" = "$(cat "$WORK/expected")" ]; then
  echo "output: the 100,000-line output repeated, byte for byte"
else
  echo "output DIFFERS from the 100,000-line output repeated"
  exit 1
fi
