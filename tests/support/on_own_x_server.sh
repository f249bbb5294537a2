#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command on an X server of its own: Xvfb picks a free display itself and writes its number to a pipe,
# so tests that run side by side never race for one, as xvfb-run -a can.
# Usage: on_own_x_server.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]
set -euo pipefail
screen=${1:?usage: on_own_x_server.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]}
shift

scratch=$(mktemp -d)
xvfb=''
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

mkfifo "$scratch/displayfd"
# -noreset: by default the server resets whenever its last client leaves, and drops every client that is still
# opening its connection then. A test's short polls (xprop, xwininfo) leave all the time, so a window manager
# or the program starting beside them could fail to open the display, more often the busier the machine.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$scratch/displayfd" 2>"$scratch/xvfb.log" &
xvfb=$!
if ! read -r -t 30 display <"$scratch/displayfd"; then
  cat "$scratch/xvfb.log" >&2
  echo "error: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=:$display
unset WAYLAND_DISPLAY
status=0
"$@" || status=$?
exit "$status"
