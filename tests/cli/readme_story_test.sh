#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the README's command-line examples exactly as the README has them: the first sh block of its section
# "The command line", in an empty folder, top to bottom, with the built program first on the PATH. Every
# command must succeed, so the README and the program cannot drift apart.
# Usage: readme_story_test.sh README PROGRAM
set -euo pipefail
readme=$1 program=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

awk '
  /^## / { in_section = ($0 == "## The command line") }
  in_section && !done && /^```sh$/ { in_block = 1; next }
  in_block && /^```$/ { in_block = 0; done = 1; next }
  in_block { print }
' "$readme" >"$scratch/story.sh"
[ -s "$scratch/story.sh" ] || fail "no sh block under '## The command line' in $readme"
grep -q '^quorbel-data-file ' "$scratch/story.sh" || fail "the README's block runs no quorbel-data-file"

mkdir "$scratch/work"
cd "$scratch/work"
# -x shows each command as it runs, so a failure names the README's line.
PATH="$(dirname "$program"):$PATH" bash -euxo pipefail "$scratch/story.sh" || fail "the README's block stopped"
echo "the README's command-line block runs as written"
