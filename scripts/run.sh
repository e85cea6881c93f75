#!/usr/bin/env bash
# Installs what is needed, builds, and starts Kirimo from its application directory
# on the full postal dictionary that the build makes from data/ken_all.zip.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Kirimo on a virtual X display (xvfb-run)." >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" build/app/kirimo
fi
exec build/app/kirimo
