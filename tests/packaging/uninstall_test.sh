#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The per-user install and its uninstall, as the README gives them: the uninstall removes every file and every
# folder the install made, and nothing that was there before.
# Usage: uninstall_test.sh BUILD_DIR
set -euo pipefail
build=$1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

install_and_uninstall() { # prefix
  cmake --install "$build" --prefix "$1" >"$scratch/install.log" || {
    cat "$scratch/install.log" >&2
    fail "cmake --install --prefix $1"
  }
  [ -x "$1/bin/quorbel-data-file" ] || fail "the install put no program into $1/bin"
  cmake --build "$build" --target uninstall >"$scratch/uninstall.log" || {
    cat "$scratch/uninstall.log" >&2
    fail "cmake --build $build --target uninstall"
  }
}

# Into a prefix that does not exist yet: nothing is left, the prefix included.
install_and_uninstall "$scratch/fresh/.local"
[ ! -e "$scratch/fresh" ] || fail "left behind: $(cd "$scratch" && find fresh)"

# Into a prefix that holds the user's own folders and files: exactly those stay, the empty bin too.
home=$scratch/home
mkdir -p "$home/.local/bin" "$home/.local/share/doc/other"
echo mine >"$home/.local/share/doc/other/notes"
before=$(cd "$home" && find . | sort)
install_and_uninstall "$home/.local"
after=$(cd "$home" && find . | sort)
[ "$before" = "$after" ] || fail "the uninstall changed the user's folders:
$(diff <(echo "$before") <(echo "$after") || true)"

# A file of the user's in a folder that the install made keeps that folder.
install_and_uninstall_keeping() {
  cmake --install "$build" --prefix "$home/.local" >/dev/null
  echo mine >"$home/.local/share/applications/mine.desktop"
  cmake --build "$build" --target uninstall >"$scratch/uninstall.log"
}
install_and_uninstall_keeping
[ -f "$home/.local/share/applications/mine.desktop" ] || fail "the uninstall removed a file it did not install"
[ ! -e "$home/.local/share/metainfo" ] || fail "the uninstall left share/metainfo behind"
grep -q "Kept $home/.local/share/applications" "$scratch/uninstall.log" || fail "the uninstall did not say what it kept"
echo "the uninstall removes what the install made, and only that"
