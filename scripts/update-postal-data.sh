#!/usr/bin/env bash
# Takes in newer postal-code files downloaded from Japan Post and replaces the copies in data/.
#
#   bash scripts/update-postal-data.sh FILE...
#
# Each FILE is ken_all.zip (KEN_ALL.CSV) or jigyosyo.zip (JIGYOSYO.CSV), told apart by the CSV
# inside. Every file is checked first: the archive opens and is whole, the row count is sane
# (at least a floor, at least 90% and at most 150% of the copy it replaces), the CSV is newer
# than the copy's, every row has the expected columns and a 7-digit code, and ken_all.zip
# builds a dictionary with kirimo-cli. Only when every file passes are the copies replaced
# (each through a temporary file beside it) and the table in data/README.md written again;
# otherwise nothing changes and the exit status is 1 (2 for wrong usage).
#
# KIRIMO_DATA_DIR names another data directory (default: data/ of the project);
# KIRIMO_CLI another kirimo-cli (default: build/app/kirimo-cli).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data=${KIRIMO_DATA_DIR:-$root/data}
cli=${KIRIMO_CLI:-$root/build/app/kirimo-cli}

if [ $# -eq 0 ] || [ "$1" = --help ] || [ "$1" = -h ]; then
  sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
  [ $# -eq 0 ] && exit 2 || exit 0
fi
for tool in unzip zipinfo iconv sha256sum; do
  command -v "$tool" >/dev/null || { echo "update-postal-data: $tool is needed (bash scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[ -x "$cli" ] || { echo "update-postal-data: no kirimo-cli at $cli: build first (bash scripts/build.sh)" >&2; exit 1; }
[ -d "$data" ] || { echo "update-postal-data: no data directory $data" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The single CSV member of a zip archive, or nothing.
member() { unzip -Z1 "$1" 2>/dev/null || true; }
# The member's date and time as yyyymmddhhmmss.
stamp() {
  zipinfo -T "$1" 2>/dev/null |
    awk '{ for (i = 1; i < NF; i++) if ($i ~ /^[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]\.[0-9][0-9][0-9][0-9][0-9][0-9]$/) { sub(/\./, "", $i); print $i; exit } }'
}
rows() { unzip -p "$1" | wc -l; }
with_commas() { sed -E ':a; s/([0-9])([0-9]{3})($|,)/\1,\2\3/; ta' <<<"$1"; }
date_of() { local s; s=$(stamp "$1"); echo "${s:0:4}-${s:4:2}-${s:6:2}"; }

declare -A chosen=() seen=()
failed=0
refuse() { echo "update-postal-data: $1: $2" >&2; failed=1; }

for file in "$@"; do
  if [ ! -f "$file" ] || [ ! -r "$file" ]; then refuse "$file" "not a readable file"; continue; fi
  entries=$(member "$file")
  if [ -z "$entries" ]; then refuse "$file" "not a zip archive, or it does not open"; continue; fi
  if [ "$(wc -l <<<"$entries")" -ne 1 ]; then refuse "$file" "holds $(wc -l <<<"$entries") files; Japan Post's archives hold one CSV"; continue; fi
  case ${entries^^} in
    KEN_ALL.CSV) kind=ken_all; columns=15; code_column=3; floor=100000 ;;
    JIGYOSYO.CSV) kind=jigyosyo; columns=13; code_column=8; floor=10000 ;;
    UTF_KEN_ALL.CSV) refuse "$file" "is the UTF-8 edition; the project keeps ken_all.zip (code page 932)"; continue ;;
    *) refuse "$file" "holds $entries, neither KEN_ALL.CSV nor JIGYOSYO.CSV"; continue ;;
  esac
  if [ -n "${seen[$kind]:-}" ]; then refuse "$file" "a second $kind.zip (the first was ${seen[$kind]})"; continue; fi
  seen[$kind]=$file
  if ! unzip -tqq "$file" >/dev/null 2>&1; then refuse "$file" "the archive is damaged (its check sum or length does not match)"; continue; fi

  count=$(rows "$file")
  new_stamp=$(stamp "$file")
  if [ "$count" -lt "$floor" ]; then refuse "$file" "only $count rows; $kind.zip has at least $(with_commas "$floor")"; continue; fi
  if [ -f "$data/$kind.zip" ]; then
    old_count=$(rows "$data/$kind.zip")
    old_stamp=$(stamp "$data/$kind.zip")
    if [ "$count" -lt $((old_count * 9 / 10)) ] || [ "$count" -gt $((old_count * 3 / 2)) ]; then
      refuse "$file" "$count rows against $old_count in the copy it would replace: more than the monthly changes, not taken"; continue
    fi
    if [ -z "$new_stamp" ] || [ "$new_stamp" -le "${old_stamp:-0}" ]; then
      refuse "$file" "dated $(date_of "$file"), not newer than the copy's $(date_of "$data/$kind.zip")"; continue
    fi
  fi
  # Every row: the columns of Japan Post's format and a 7-digit code where it belongs. Commas
  # inside quoted fields do not count.
  if ! unzip -p "$file" | iconv -f CP932 -t UTF-8 >"$work/$kind.csv" 2>"$work/iconv.err"; then
    refuse "$file" "$entries is not code page 932 text ($(head -1 "$work/iconv.err"))"; continue
  fi
  bad=$(awk -v want="$columns" -v code="$code_column" '
    { line = $0; sub(/\r$/, "", line); out = ""
      while (match(line, /"[^"]*"/)) {
        q = substr(line, RSTART + 1, RLENGTH - 2); gsub(/,/, ";", q)
        out = out substr(line, 1, RSTART - 1) q; line = substr(line, RSTART + RLENGTH) }
      n = split(out line, f, ",")
      if (n != want || f[code] !~ /^[0-9][0-9][0-9][0-9][0-9][0-9][0-9]$/) { print NR ": " substr($0, 1, 80); exit } }' "$work/$kind.csv")
  if [ -n "$bad" ]; then refuse "$file" "row $bad: not $columns columns with a 7-digit code in column $code_column"; continue; fi

  if [ "$kind" = ken_all ]; then
    mkdir -p "$work/dictionary"
    if ! "$cli" build-dictionary "$file" --out "$work/dictionary" >"$work/build.log" 2>&1; then
      refuse "$file" "kirimo-cli cannot build a dictionary from it: $(tail -1 "$work/build.log")"; continue
    fi
  fi
  chosen[$kind]=$file
  echo "$file: $kind.zip, $(with_commas "$count") rows, dated $(date_of "$file"): checked"
done

if [ $failed -ne 0 ]; then
  echo "update-postal-data: nothing replaced" >&2
  exit 1
fi

for kind in "${!chosen[@]}"; do
  tmp=$(mktemp "$data/.$kind.zip.XXXXXX")
  cp -- "${chosen[$kind]}" "$tmp"
  chmod 644 "$tmp"
  mv -f -- "$tmp" "$data/$kind.zip"
  echo "replaced $data/$kind.zip"
done

# The table of data/README.md, written from the files now in place.
readme=$data/README.md
if [ -f "$readme" ]; then
  {
    echo "| file | date | rows | SHA-256 |"
    echo "|---|---|---|---|"
    for kind in ken_all jigyosyo; do
      f=$data/$kind.zip
      [ -f "$f" ] || continue
      echo "| $kind.zip | $(date_of "$f") | $(with_commas "$(rows "$f")") | $(sha256sum "$f" | cut -d' ' -f1) |"
    done
  } >"$work/table"
  awk -v table="$work/table" '
    /^<!-- data table:/ { print; while ((getline l < table) > 0) print l; skip = 1; next }
    /^<!-- end of data table -->/ { skip = 0 }
    !skip' "$readme" >"$work/README.md"
  cat "$work/README.md" >"$readme"
  echo "updated the table in $readme"
fi
echo "Build again (bash scripts/build.sh) to make the dictionary from the new data, and add an entry to packaging/debian/changelog."
