#!/usr/bin/env bash
# Builds the Debian package from the normal build folder (scripts/package.sh) and checks it: every
# installed file is in it, the desktop entry and the AppStream metadata validate, both man pages
# render; as root it also installs the package, runs the installed programs on the sample maps and
# removes it again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install.sh" dpkg-dev file desktop-file-utils appstream man-db
deb=$("$root/scripts/package.sh" | tail -n 1)
version=$(dpkg-deb -f "$deb" Version)
work=$(mktemp -d)
installed=""
cleanup() {
  if [[ -n $installed ]]; then dpkg -r karovel >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "package check: $*" >&2
  exit 1
}

doc=usr/share/doc/karovel
expected=(
  usr/bin/karovel usr/bin/karovel-rmp usr/libexec/karovel/karovel-rmp-gdal
  usr/share/applications/org.karovel.Karovel.desktop
  usr/share/metainfo/org.karovel.Karovel.metainfo.xml
  usr/share/mime/packages/karovel.xml
  usr/share/icons/hicolor/scalable/apps/karovel.svg
  usr/share/icons/hicolor/48x48/apps/karovel.png usr/share/icons/hicolor/256x256/apps/karovel.png
  usr/share/man/man1/karovel.1 usr/share/man/man1/karovel-rmp.1
  "$doc/USER-GUIDE.md" "$doc/examples/sample.gmap" "$doc/examples/sample-north.png"
  "$doc/examples/sample-east.png" "$doc/examples/sample-east.map"
)
# Every picture the guide shows comes with it.
while read -r picture; do expected+=("$doc/$picture"); done < <(
  grep -oE '!\[[^]]*\]\([^)]+\)' "$root/docs/USER-GUIDE.md" | sed -E 's/.*\(([^)]+)\)/\1/')
contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./||')
for file in "${expected[@]}"; do
  grep -qxF "$file" <<<"$contents" || fail "$file is not in $deb"
done

dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/org.karovel.Karovel.desktop"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.karovel.Karovel.metainfo.xml"
# The metadata together with the desktop entry and the icon it names.
appstreamcli validate-tree --no-net "$work/root" >/dev/null
for size in 48 256; do
  file "$work/root/usr/share/icons/hicolor/${size}x${size}/apps/karovel.png" | grep -q "$size x $size" ||
    fail "the ${size}x${size} icon is not $size pixels square"
done
for page in karovel karovel-rmp; do
  warnings=$(MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/$page.1" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man page $page.1: $warnings"
  MANWIDTH=80 man -l "$work/root/usr/share/man/man1/$page.1" | grep -q "$version" ||
    fail "man page $page.1 does not render with the version $version"
done
echo "package check: $deb holds all ${#expected[@]} files; desktop entry, metadata and man pages pass"

if [[ $(id -u) -ne 0 ]]; then
  echo "package check: not root, so dpkg -i, the installed programs and dpkg -r are skipped"
  exit 0
fi
dpkg -i "$deb" >/dev/null
installed=yes
[[ $(/usr/bin/karovel-rmp --version) == "karovel-rmp $version" ]] || fail "installed karovel-rmp --version"
# Without a display, as a --version must work.
window_version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/karovel --version)
[[ $window_version == "karovel $version" ]] || fail "installed karovel --version"
[[ $(man -w karovel-rmp) == /usr/share/man/man1/karovel-rmp.1* ]] || fail "man karovel-rmp finds no page"
cp -r "/$doc/examples" "$work/examples"
(cd "$work/examples" && /usr/bin/karovel-rmp build -o sample.rmp sample.gmap &&
  /usr/bin/karovel-rmp inspect sample.rmp >/dev/null) || fail "the installed karovel-rmp cannot build the sample maps"
# warp and georef run in the GDAL helper.
/usr/bin/karovel-rmp georef --help | grep -q "^usage: karovel-rmp georef" || fail "the installed karovel-rmp cannot run georef"
dpkg -r karovel >/dev/null
installed=""
for file in usr/bin/karovel usr/bin/karovel-rmp usr/libexec/karovel/karovel-rmp-gdal "$doc/USER-GUIDE.md"; do
  [[ ! -e /$file ]] || fail "/$file is still there after dpkg -r"
done
echo "package check: installed, built the sample maps with the installed karovel-rmp, removed"
