#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and checks the command-line program there: beside the window program in
# bin, linked without Qt, with a man page that man can render.
# Usage: install_test.sh BUILD_DIR EXECUTABLE_NAME
set -euo pipefail
build=$1 exe_name=$2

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

program=$prefix/bin/$exe_name
page=$prefix/share/man/man1/$exe_name.1.gz
[ -x "$program" ] || fail "no executable at bin/$exe_name"
[ -s "$page" ] || fail "no man page at share/man/man1/$exe_name.1.gz"

if ldd "$program" | grep -i 'libQt'; then
  fail "$exe_name links Qt"
fi
"$program" --version | grep -q "^$exe_name " || fail "$exe_name --version"

# man warns about every markup mistake on standard error; a page without them renders silently.
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$scratch/page.txt") || fail "man -l $page"
[ -z "$warnings" ] || fail "the man page has markup problems: $warnings"
for command in create list verify extract; do
  grep -q "$command" "$scratch/page.txt" || fail "the man page does not describe $command"
done
echo "the command-line program and its man page are installed"
