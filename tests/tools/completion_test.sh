#!/usr/bin/env bash
# The bash completion of kirimo-cli offers the commands, each command's options and the
# values an option takes, all read from kirimo-cli's --help texts.
#   completion_test.sh COMPLETION_FILE APP_DIR
set -euo pipefail
completion=$1
export PATH=$2:$PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/dictionary" && touch "$work/data.csv"
cd "$work"
# shellcheck disable=SC1090
source "$completion"
fail=0
while IFS='|' read -r line want; do
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _kirimo_cli
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')
  # A number of threads: one to the processors there are.
  [ "$want" = PROCESSORS ] && want=$(seq 1 "$(nproc)" | sort | paste -sd' ')
  if [ "$got" != "$want" ]; then echo "FAILED: '$line' completes to '$got', expected '$want'" >&2; fail=1; fi
done <<'CASES'
kirimo-cli |--help build-dictionary check convert lookup
kirimo-cli co|convert
kirimo-cli convert --|--address-column --candidates --code-column --dictionary --existing --help --no-refine --offices --settings --threads
kirimo-cli convert list.csv --candidates |first skip
kirimo-cli convert list.csv --candidates f|first
kirimo-cli convert list.csv --dictionary d|dictionary
kirimo-cli convert list.csv -o d|data.csv dictionary
kirimo-cli build-dictionary ken_all.zip --|--help --index --out
kirimo-cli lookup --|--dictionary --help --no-refine --offices --threads --verbose
kirimo-cli convert list.csv --threads |PROCESSORS
kirimo-cli lookup d|data.csv dictionary
CASES
[ $fail -eq 0 ] && echo "kirimo-cli completion: commands, options and values as --help gives them"
exit $fail
