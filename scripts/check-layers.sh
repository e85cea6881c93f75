#!/usr/bin/env bash
# Checks that every engine library uses only itself and the libraries before it.
# Arguments: the libraries' archives, lowest first. Prints each symbol a library takes from
# a later one, and fails when there is any.
set -euo pipefail
libs=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in "${!libs[@]}"; do
  nm --defined-only --format=posix "${libs[$i]}" 2>/dev/null | awk 'NF >= 2 && $2 != "U" { print $1 }' |
    grep '6kirimo' | sort -u >"$work/defined.$i" || true
  nm --undefined-only --format=posix "${libs[$i]}" 2>/dev/null | awk '{ print $1 }' |
    grep '6kirimo' | sort -u >"$work/undefined.$i" || true
done
status=0
for i in "${!libs[@]}"; do
  : >"$work/below"
  for ((j = 0; j <= i; ++j)); do cat "$work/defined.$j" >>"$work/below"; done
  sort -u -o "$work/below" "$work/below"
  : >"$work/above"
  for ((j = i + 1; j < ${#libs[@]}; ++j)); do cat "$work/defined.$j" >>"$work/above"; done
  sort -u -o "$work/above" "$work/above"
  # Used here, not found at this level or below, found above.
  comm -23 "$work/undefined.$i" "$work/below" | comm -12 - "$work/above" >"$work/upward"
  if [[ -s "$work/upward" ]]; then
    echo "$(basename "${libs[$i]}") uses a later library:"
    c++filt <"$work/upward" | sed 's/^/  /'
    status=1
  fi
done
if [[ $status -eq 0 ]]; then echo "engine libraries: ${#libs[@]}, each using only itself and those before it"; fi
exit $status
