#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop finds there: the executable, the menu entry,
# both icons and the AppStream metainfo, each validated by the tool the desktop itself trusts.
# Usage: validate_install.sh BUILD_DIR APP_ID EXECUTABLE_NAME
set -euo pipefail
build=$1 app_id=$2 exe_name=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/usr

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || {
  cat "$scratch/install.log" >&2
  fail "cmake --install into $prefix"
}

desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
svg=$prefix/share/icons/hicolor/scalable/apps/$app_id.svg
png=$prefix/share/icons/hicolor/48x48/apps/$app_id.png

[ -x "$prefix/bin/$exe_name" ] || fail "no executable at bin/$exe_name"
for f in "$desktop" "$metainfo" "$svg" "$png"; do
  [ -s "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
file --brief "$png" | grep -q '^PNG image data, 48 x 48,' || fail "$png is not a 48x48 PNG: $(file --brief "$png")"
file --brief "$svg" | grep -q 'SVG' || fail "$svg is not an SVG image: $(file --brief "$svg")"

desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate --no-net $metainfo"

# The three files name each other: the entry starts the installed executable and shows the installed icon, the
# metainfo launches the installed entry.
entry_value() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry_value Exec)" = "$exe_name" ] || fail "Exec= is '$(entry_value Exec)', not $exe_name"
[ "$(entry_value Icon)" = "$app_id" ] || fail "Icon= is '$(entry_value Icon)', not $app_id"
grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "metainfo does not launch $app_id.desktop"
echo "installed files are complete and valid"
