#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program on the real accessibility bus, as a screen-reader user has it: Xvfb, openbox, a D-Bus session
# bus of its own with the accessibility bus, a screen reader said to be on, and a listener that takes every key
# first, as a screen reader does. accessibility_bus_check.py then adds a file through Qt's own open dialog by
# typing its name and Return, and checks that the window is active again and Tab moves the focus, 20 times in
# a row, and that the list is a table of the files added; then it opens the list's menu. Skips (status 77),
# saying why, where a tool is missing or the bus cannot start.
set -euo pipefail
exe=$(realpath "${1:?usage: accessibility_bus_test.sh <executable>}")
here=$(cd "$(dirname "$0")" && pwd)

skip() {
  echo "skipped: $1"
  exit 77
}
if [ -z "${QUORBEL_A11Y_INSIDE_X:-}" ]; then
  for tool in Xvfb openbox xprop xdotool dbus-daemon gdbus /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps test installs it)"
  done
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
  QUORBEL_A11Y_INSIDE_X=1 exec "$here/../support/on_own_x_server.sh" 1280x1024x24 "$0" "$@"
fi

scratch=$(mktemp -d)
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/files" "$scratch/home"
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/config XDG_RUNTIME_DIR=$scratch/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORMTHEME QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_ACCESSIBILITY NO_AT_BRIDGE
export QT_QPA_PLATFORM=xcb
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0:detect_leaks=0" # see smoke_test.sh
fi

# shellcheck source=tests/support/window_manager.sh
. "$here/../support/window_manager.sh"
start_window_manager
pids+=("$wm")
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$scratch/address" >"$scratch/bus.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$scratch/address" ] && break
  sleep 0.1
done
[ -s "$scratch/address" ] || skip "the D-Bus session bus did not start: $(cat "$scratch/bus.log")"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$scratch/address")
export DBUS_SESSION_BUS_ADDRESS
# Asking the accessibility bus for its status starts it; a screen reader that is on makes Qt turn its bridge on.
a11y_set() {
  gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status "$1" "<$2>" >/dev/null
}
a11y_set IsEnabled true 2>"$scratch/a11y.log" || skip "the accessibility bus did not start: $(cat "$scratch/a11y.log")"
a11y_set ScreenReaderEnabled true

(cd "$scratch/files" && exec "$exe") >"$scratch/program.log" 2>&1 &
pids+=($!)
status=0
/usr/bin/python3 "$here/accessibility_bus_check.py" "$scratch/files" "$!" || status=$?
[ "$status" = 0 ] || cat "$scratch/program.log" >&2
exit "$status"
