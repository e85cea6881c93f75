#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each for a bounded time, then prints per target: runs, seconds, findings.
#   bash scripts/fuzz.sh [seconds per target, default 60] [target...]
# BUILD_DIR (default build-fuzz) and JOBS can be set. A finding leaves its input in
# BUILD_DIR/findings/<target>/ and makes the script exit non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
SECONDS_EACH=${1:-60}
shift || true
ALL_TARGETS=(fuzz_settings fuzz_document fuzz_ken_all fuzz_record fuzz_lookup fuzz_zip fuzz_long_line)
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=("${ALL_TARGETS[@]}")

# The fuzzing tool chain is needed here only, so it is not part of scripts/install-deps.sh.
bash scripts/install-deps.sh
pkgs=(clang-14 libclang-rt-14-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

BUILD_DIR=${BUILD_DIR:-build-fuzz}
JOBS=${JOBS:-$(nproc)}
cmake -S fuzz -B "$BUILD_DIR" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$BUILD_DIR" -j"$JOBS" --target "${TARGETS[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
summary=()
for t in "${TARGETS[@]}"; do
  corpus="$BUILD_DIR/corpus/$t"
  findings="$BUILD_DIR/findings/$t"
  mkdir -p "$corpus" "$findings"
  seeds=("$ROOT/fuzz/seeds/${t#fuzz_}")
  # Our own sample rows in Japan Post's format.
  if [ "$t" = fuzz_ken_all ]; then
    seeds+=("$ROOT/resources/sample")
  fi
  log="$BUILD_DIR/$t.log"
  start=$(date +%s)
  # -max_len keeps inputs small enough that the time goes into variety, not size.
  "$BUILD_DIR/$t" -max_total_time="$SECONDS_EACH" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" >"$log" 2>&1 || true
  took=$(( $(date +%s) - start ))
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  found=$(find "$findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  [ "$found" -eq 0 ] || status=1
  summary+=("$(printf '%-14s runs %10s  time %4ss  findings %s' "$t" "${runs:-?}" "$took" "$found")")
done
printf '%s\n' "${summary[@]}"
exit $status
