#!/usr/bin/env bash
# scripts/update-postal-data.sh takes a newer, sound Japan Post file and refuses every other,
# changing nothing then.
#   update_postal_data_test.sh SOURCE_DIR KIRIMO_CLI
set -euo pipefail
src=$1
cli=$2
script=$src/scripts/update-postal-data.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
note() { echo "FAILED: $*" >&2; fail=1; }

# A data directory as the project keeps it.
data=$work/data
mkdir "$data"
cp "$src/data/ken_all.zip" "$src/data/jigyosyo.zip" "$src/data/README.md" "$data/"
snapshot() { (cd "$data" && find . -type f -exec sha256sum {} + | sort); }

# Archives made from the real CSVs: ROWS (a sed script) picks and changes the rows, DATE is
# the member's date.
unzip -q -d "$work/csv" "$src/data/ken_all.zip"
unzip -q -d "$work/csv" "$src/data/jigyosyo.zip"
make_zip() {  # make_zip OUT MEMBER DATE [SED]
  local out=$1 member=$2 date=$3 edit=${4:-}
  mkdir -p "$work/make" && rm -f "$work/make/"*
  if [ -n "$edit" ]; then LC_ALL=C sed "$edit" "$work/csv/$member" >"$work/make/$member"; else cp "$work/csv/$member" "$work/make/$member"; fi
  touch -d "$date" "$work/make/$member"
  (cd "$work/make" && zip -q -1 -X "$out" "$member")
}
make_zip "$work/ken_all_new.zip" KEN_ALL.CSV "2026-06-30 10:00"
make_zip "$work/jigyosyo_new.zip" JIGYOSYO.CSV "2026-06-30 10:00"
make_zip "$work/ken_all_old.zip" KEN_ALL.CSV "2026-04-30 10:00"
make_zip "$work/ken_all_short.zip" KEN_ALL.CSV "2026-06-30 10:00" '60001,$d'
make_zip "$work/ken_all_shrunk.zip" KEN_ALL.CSV "2026-06-30 10:00" '105001,$d'
make_zip "$work/ken_all_column.zip" KEN_ALL.CSV "2026-06-30 10:00" '5000s/,0\r$/\r/'
make_zip "$work/ken_all_code.zip" KEN_ALL.CSV "2026-06-30 10:00" '7000s/"\([0-9]\{7\}\)"/"\1x"/'
head -c 800000 "$work/ken_all_new.zip" >"$work/ken_all_cut.zip"
printf 'not a zip\r\n' >"$work/plain.zip"
(cd "$work/make" && rm -f ./* && cp "$work/csv/KEN_ALL.CSV" utf_ken_all.csv && zip -q -X "$work/utf.zip" utf_ken_all.csv)

run() { KIRIMO_DATA_DIR=$data KIRIMO_CLI=$cli bash "$script" "$@" >"$work/out" 2>&1; }

# Refused, each with its reason, and nothing changed.
before=$(snapshot)
while IFS='|' read -r files reason; do
  # shellcheck disable=SC2086  # two files in one case
  if run $files; then note "$files was taken"; fi
  grep -q -- "$reason" "$work/out" || { note "$files: no '$reason' in:"; cat "$work/out" >&2; }
  [ "$(snapshot)" = "$before" ] || note "$files changed the data directory"
done <<EOF_CASES
$work/ken_all_old.zip|not newer than the copy's 2026-05-26
$data/ken_all.zip|not newer
$work/ken_all_short.zip|only 60000 rows
$work/ken_all_shrunk.zip|105000 rows against 124825
$work/ken_all_column.zip|row 5000
$work/ken_all_code.zip|row 7000
$work/ken_all_cut.zip|not a zip archive, or it does not open
$work/plain.zip|not a zip archive
$work/utf.zip|the UTF-8 edition
$work/missing.zip|not a readable file
$work/ken_all_old.zip $work/ken_all_old.zip|a second ken_all.zip
$work/jigyosyo_new.zip $work/ken_all_old.zip|nothing replaced
EOF_CASES

# A newer ken_all.zip and jigyosyo.zip are taken, and the README's table follows them.
if run "$work/ken_all_new.zip" "$work/jigyosyo_new.zip"; then
  cmp -s "$work/ken_all_new.zip" "$data/ken_all.zip" || note "ken_all.zip not replaced"
  cmp -s "$work/jigyosyo_new.zip" "$data/jigyosyo.zip" || note "jigyosyo.zip not replaced"
  for want in "| ken_all.zip | 2026-06-30 | 124,825 | $(sha256sum "$work/ken_all_new.zip" | cut -d' ' -f1) |" \
              "| jigyosyo.zip | 2026-06-30 | 22,416 | $(sha256sum "$work/jigyosyo_new.zip" | cut -d' ' -f1) |"; do
    grep -qxF -- "$want" "$data/README.md" || note "README.md lacks: $want"
  done
  [ "$(grep -c '^| ken_all.zip |' "$data/README.md")" -eq 2 ] || note "README.md: the table is not replaced whole"
  grep -q '^## Replacing them with newer data' "$data/README.md" || note "README.md lost its text after the table"
  [ -z "$(find "$data" -name '.*.zip.*')" ] || note "a temporary file was left in $data"
else
  note "newer files refused:"; cat "$work/out" >&2
fi
[ $fail -eq 0 ] && echo "update-postal-data: 12 refusals left the data alone; newer files taken"
exit $fail
