#!/usr/bin/env bash
# Starts Kirimo under a virtual X display and saves a PNG of the screen.
#
#   scripts/screenshot.sh [OUTPUT.png] [SECONDS]
#
# KIRIMO_KEYS="Return Return" presses those keys (xdotool names) one by one after the wait,
# to step past message boxes before the picture is taken.
#
# KIRIMO_SCREEN=1920x1080 sets the virtual screen's size (1280x1024 unless given).
# KIRIMO_ARGS="LIST.CSV" passes arguments to Kirimo (a document to open at start).
#
# Kirimo runs from a copy of the application directory in a temporary directory, so that the
# build's own directory (its settings file and dictionary) stays as it was. Set KIRIMO_APP to
# use another application directory, and KIRIMO_KEEP_INI=1 to start with its KIRIMO.INI.
set -euo pipefail
out=$(realpath -m "${1:-kirimo-screen.png}")
wait_s=${2:-3}
app=${KIRIMO_APP:+$(realpath -m "$KIRIMO_APP")}
cd "$(dirname "$0")/.."
app=${app:-build/app}
[ -x "$app/kirimo" ] || { echo "no program at $app/kirimo: build first (scripts/build.sh)" >&2; exit 1; }

tmp=$(mktemp -d)
cleanup() {
  [ -n "${kpid:-}" ] && kill "$kpid" 2>/dev/null || true
  [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

cp -a "$app" "$tmp/app"
[ "${KIRIMO_KEEP_INI:-0}" = 1 ] || rm -f "$tmp/app/KIRIMO.INI"

# A free display number.
disp=99
while [ -e "/tmp/.X11-unix/X$disp" ] || [ -e "/tmp/.X$disp-lock" ]; do disp=$((disp + 1)); done
Xvfb ":$disp" -screen 0 "${KIRIMO_SCREEN:-1280x1024}x24" -nolisten tcp >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$disp" ] && break; sleep 0.1; done

# shellcheck disable=SC2086  # KIRIMO_ARGS is split into its words on purpose
DISPLAY=":$disp" QT_QPA_PLATFORM=xcb "$tmp/app/kirimo" ${KIRIMO_ARGS:-} >"$tmp/kirimo.log" 2>&1 &
kpid=$!
sleep "$wait_s"
for key in ${KIRIMO_KEYS:-}; do
  # No window manager gives the focus: hand it to Kirimo's newest window.
  win=$(DISPLAY=":$disp" xdotool search --onlyvisible --pid "$kpid" 2>/dev/null | tail -1 || true)
  [ -n "$win" ] && DISPLAY=":$disp" xdotool windowfocus "$win" 2>/dev/null || true
  DISPLAY=":$disp" xdotool key "$key"
  sleep "${KIRIMO_KEY_PAUSE:-1}"
done
DISPLAY=":$disp" import -window root "$out"
echo "saved $out"
if ! kill -0 "$kpid" 2>/dev/null; then
  echo "Kirimo had already ended; its output:" >&2
  cat "$tmp/kirimo.log" >&2
fi
