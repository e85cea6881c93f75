#!/usr/bin/env bash
# Makes the Debian package from the built tree and checks what it holds and what it needs.
#   package_test.sh BUILD_DIR CPACK
set -euo pipefail
build=$1
cpack=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

(cd "$build" && "$cpack" -G DEB -D CPACK_OUTPUT_FILE_PREFIX="$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/kirimo_*.deb)
echo "package: $(basename "$deb")"

fail=0
check() { if ! "$@"; then echo "FAILED: $*" >&2; fail=1; fi; }

fields=$(dpkg-deb -f "$deb")
echo "$fields"
check grep -qx 'Package: kirimo' <<<"$fields"
check grep -q '^Version: 1\.44' <<<"$fields"
# Dependencies read off the binaries: Qt, SQLite, ICU and libzip each by its Debian name.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6multimedia6 libsqlite3-0 libicu libzip4 libc6; do
  check grep -q "$lib" <<<"$depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in \
  ./usr/bin/kirimo ./usr/bin/kirimo-cli \
  ./usr/share/kirimo/KIRIMO.HLP ./usr/share/kirimo/YUBINDIC.DAT ./usr/share/kirimo/LOGO.PNG \
  ./usr/share/kirimo/KIRIMO.PNG ./usr/share/kirimo/JAPYEAH.WAV ./usr/share/kirimo/DROP.WAV \
  ./usr/share/kirimo/CANT.WAV ./usr/share/kirimo/MAGIC.WAV \
  ./usr/share/applications/kirimo.desktop \
  ./usr/share/icons/hicolor/48x48/apps/kirimo.png ./usr/share/icons/hicolor/256x256/apps/kirimo.png; do
  check grep -qx -- "$path" <<<"$contents"
done
# Nothing outside /usr, and no build or test leftovers.
check bash -c '! grep -v "^\./usr/" <<<"$1" | grep -v "^\./$" | grep -q .' _ "$contents"
check bash -c '! grep -Eq "test|gtest|\.a$|\.h$" <<<"$1"' _ "$contents"

# The installed dictionary in the package is the one the build made, whole.
dpkg-deb -x "$deb" "$out/root"
check cmp -s "$out/root/usr/share/kirimo/YUBINDIC.DAT" "$build/install-data/YUBINDIC.DAT"
check test -x "$out/root/usr/bin/kirimo"
# The unpacked program answers without a display.
check env -u DISPLAY QT_QPA_PLATFORM=xcb "$out/root/usr/bin/kirimo" --version
exit $fail
