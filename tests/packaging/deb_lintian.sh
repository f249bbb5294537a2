#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package and runs lintian, Debian's package checker, on it: any error or warning fails.
# Lintian checks what the package must carry: the copyright file, the compressed changelog, stripped programs
# and a manual page for every program, so a program added to the package is checked without changing this.
# Usage: deb_lintian.sh BUILD_DIR
set -euo pipefail
build=$1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log" >&2
  fail "cpack"
}
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"

status=0
lintian --fail-on error,warning "${debs[0]}" >"$scratch/lintian.log" 2>&1 || status=$?
# Run as root, lintian adds this one line of its own; it is about the checker, not the package.
grep -vxF 'running with root privileges is not recommended!' "$scratch/lintian.log" >"$scratch/findings" || true
if [ $status -ne 0 ] || [ -s "$scratch/findings" ]; then
  cat "$scratch/findings" >&2
  fail "lintian finds fault with ${debs[0]##*/} (status $status)"
fi
echo "lintian accepts ${debs[0]##*/}"
