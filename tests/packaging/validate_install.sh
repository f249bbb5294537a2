#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and checks what a desktop finds there: the executable and its manual
# page, the menu entry, both icons and the AppStream metainfo, each validated by the tool the desktop trusts.
# Usage: validate_install.sh BUILD_DIR APP_ID EXECUTABLE_NAME APP_NAME
set -euo pipefail
build=$1 app_id=$2 exe_name=$3 app_name=$4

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
# Every installed program has its manual page.
for program in "$prefix"/bin/*; do
  page=$prefix/share/man/man1/${program##*/}.1.gz
  [ -s "$page" ] || fail "no manual page for bin/${program##*/}: ${page#"$prefix"/}"
  gzip --test "$page" || fail "${page#"$prefix"/} is not gzip"
done
for f in "$desktop" "$metainfo" "$svg" "$png"; do
  [ -s "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
file --brief "$png" | grep -q '^PNG image data, 48 x 48,' || fail "$png is not a 48x48 PNG: $(file --brief "$png")"
file --brief "$svg" | grep -q 'SVG' || fail "$svg is not an SVG image: $(file --brief "$svg")"

desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
# Pedantic: even a hint fails. Without the network, so the check does not depend on one.
appstreamcli validate --pedantic --no-net "$metainfo" >"$scratch/appstream.log" 2>&1 || {
  cat "$scratch/appstream.log" >&2
  fail "appstreamcli validate --pedantic --no-net $metainfo"
}
if grep -E '^[EWIP]: ' "$scratch/appstream.log" >&2; then
  fail "appstreamcli has remarks on $metainfo"
fi

# The three files name each other: the entry starts the installed executable and shows the installed icon, the
# metainfo launches the installed entry.
entry_value() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry_value Exec)" = "$exe_name" ] || fail "Exec= is '$(entry_value Exec)', not $exe_name"
[ "$(entry_value Icon)" = "$app_id" ] || fail "Icon= is '$(entry_value Icon)', not $app_id"
[ "$(entry_value Name)" = "$app_name" ] || fail "Name= is '$(entry_value Name)', not the caption $app_name"
grep -qF "<name>$app_name</name>" "$metainfo" || fail "metainfo name is not the caption $app_name"
grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id is not $app_id"
grep -q "<binary>$exe_name</binary>" "$metainfo" || fail "metainfo does not provide the binary $exe_name"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "metainfo does not launch $app_id.desktop"
echo "installed files are complete and valid"
