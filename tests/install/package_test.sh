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
  ./usr/share/icons/hicolor/48x48/apps/kirimo.png ./usr/share/icons/hicolor/256x256/apps/kirimo.png \
  ./usr/share/man/man1/kirimo.1.gz ./usr/share/man/man1/kirimo-cli.1.gz \
  ./usr/share/doc/kirimo/copyright ./usr/share/doc/kirimo/changelog.gz \
  ./usr/share/metainfo/jp.example.kirimo.metainfo.xml \
  ./usr/share/bash-completion/completions/kirimo-cli; do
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
# The dictionary is Japan's whole, indexed: addresses from one end of the country to the
# other are found by the packaged kirimo-cli at once.
found=$(printf '%s\n' 東京都千代田区永田町１－７－１ 北海道稚内市宗谷岬 沖縄県石垣市登野城 |
  "$out/root/usr/bin/kirimo-cli" lookup --dictionary "$out/root/usr/share/kirimo" | cut -f3 | paste -sd' ')
check test "$found" = "1000014 0986758 9070004"
# The changelog and the metainfo name the version being packaged.
version=$(dpkg-deb -f "$deb" Version)
check grep -q "^kirimo ($version)" <(gzip -dc "$out/root/usr/share/doc/kirimo/changelog.gz")
check grep -q "<release version=\"$version\"" "$out/root/usr/share/metainfo/jp.example.kirimo.metainfo.xml"

# Debian's own checks, where they are installed (scripts/install-deps.sh installs them).
if command -v lintian >/dev/null; then
  # Tags we accept, each explained in the README's Installing section.
  accepted=$(dirname "$0")/lintian-accepted
  # Exit status 0 only when lintian read the package and found no error or warning.
  if report=$(lintian --info --fail-on error,warning --suppress-tags-from-file "$accepted" "$deb" 2>&1); then
    echo "lintian: no error, no warning beyond the accepted ones"
  else
    echo "FAILED: lintian reports errors or warnings, or could not read the package (fix them, or explain and accept a tag in $accepted and the README):" >&2
    grep -vE '^(N:|running with root)' <<<"$report" >&2
    fail=1
  fi
else
  echo "lintian not installed: the package's Debian check is skipped"
fi
if command -v appstreamcli >/dev/null; then
  check appstreamcli validate --no-net --pedantic "$out/root/usr/share/metainfo/jp.example.kirimo.metainfo.xml"
else
  echo "appstreamcli not installed: the metainfo check is skipped"
fi
exit $fail
