#!/usr/bin/env bash
# The manual pages name the same commands and options as the programs' --help texts.
#   manual_pages_test.sh APP_DIR MAN_DIR
# APP_DIR holds kirimo and kirimo-cli; MAN_DIR holds kirimo.1 and kirimo-cli.1.
set -euo pipefail
app=$1
man=$2
fail=0
note() { echo "$*" >&2; fail=1; }

# The options a text names: --word or -x where an option can begin (start of line, after a
# space, a bracket, a bar, a comma or a quote), "=VALUE" left off. --help is left out:
# every command takes it and the synopsis shows it once.
options() {
  grep -oE "(^|[][[:space:](|,\"'])--?[A-Za-z][A-Za-z0-9-]*" | sed -E "s/^[^-]+//" |
    grep -vxE -- '--help|-h' | sort -u || true
}
# A manual page as plain text: comments dropped, \- made -, fonts and named characters off.
plain_man() { grep -v '^\.\\"' "$1" | sed -E 's/\\-/-/g; s/\\f[BIRP]//g; s/\\\(..//g'; }
# The lines of one command's section: from its .SS heading to the next .SS or .SH.
man_section() {
  plain_man "$1" | awk -v cmd="$2" '
    /^\.S[SH]/ { inside = 0 }
    /^\.SS/ { title = $0; sub(/^\.SS +"?/, "", title); split(title, w, " "); if (w[1] == cmd) inside = 1; next }
    inside'
}
compare() {  # compare WHAT HELP_OPTIONS MAN_OPTIONS MAN_PAGE HELP_COMMAND
  local what=$1 help=$2 page=$3 file=$4 command=$5 o
  for o in $(comm -23 <(printf '%s\n' "$help") <(printf '%s\n' "$page")); do
    note "$what: option $o is in '$command' but not in $file. Whoever adds an option to the program describes it in its manual page ($file) too."
  done
  for o in $(comm -13 <(printf '%s\n' "$help") <(printf '%s\n' "$page")); do
    note "$what: option $o is in $file but not in '$command'. Remove it from the manual page, or add it to the program's help."
  done
}

# kirimo(1): the whole page against `kirimo --help`.
help=$(env -u DISPLAY QT_QPA_PLATFORM=offscreen "$app/kirimo" --help | options)
page=$(plain_man "$man/kirimo.1" | options)
[ -n "$help" ] || note "kirimo --help names no option: the test cannot read it"
compare kirimo "$help" "$page" "$man/kirimo.1" "kirimo --help"

# kirimo-cli(1): the commands, then each command's options against `kirimo-cli COMMAND --help`.
cli_help=$("$app/kirimo-cli" --help)
commands=$(awk '/^commands:/ { list = 1; next } list && /^$/ { exit } list { print $1 }' <<<"$cli_help" | sort -u)
man_commands=$(plain_man "$man/kirimo-cli.1" | awk '/^\.SH/ { inside = ($0 ~ /COMMANDS/) } inside && /^\.SS/ { t = $0; sub(/^\.SS +"?/, "", t); split(t, w, " "); print w[1] }' | sort -u)
[ -n "$commands" ] || note "kirimo-cli --help lists no command: the test cannot read it"
for c in $(comm -23 <(printf '%s\n' "$commands") <(printf '%s\n' "$man_commands")); do
  note "kirimo-cli: command $c is in 'kirimo-cli --help' but has no section (.SS \"$c ...\") under COMMANDS in $man/kirimo-cli.1. Whoever adds a command describes it in the manual page too."
done
for c in $(comm -13 <(printf '%s\n' "$commands") <(printf '%s\n' "$man_commands")); do
  note "kirimo-cli: command $c has a section in $man/kirimo-cli.1 but is not in 'kirimo-cli --help'."
done
for c in $commands; do
  help=$("$app/kirimo-cli" "$c" --help | options)
  [ -n "$help" ] || continue
  page=$(man_section "$man/kirimo-cli.1" "$c" | options)
  compare "kirimo-cli $c" "$help" "$page" "$man/kirimo-cli.1" "kirimo-cli $c --help"
done

# Both pages read cleanly with man's own checker.
if command -v groff >/dev/null; then
  for f in "$man/kirimo.1" "$man/kirimo-cli.1"; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$f" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || note "$f: $warnings"
  done
fi
[ $fail -eq 0 ] && echo "manual pages agree with --help: kirimo, kirimo-cli ($(wc -w <<<"$commands") commands)"
exit $fail
