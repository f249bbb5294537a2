#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs bench_window on a virtual X server (Xvfb) with a window manager (openbox), the way a desktop shows
# the window. With a display already set, use bench_window directly instead.
#   bench/run_bench_window.sh [--accessibility] build-bench/bench/bench_window [folder] [rounds]
# --accessibility runs it as for a screen-reader user: on a D-Bus session bus of its own with the
# accessibility bus, a screen reader said to be on (so Qt turns its accessibility bridge on), and a listener
# that follows the window's events as a screen reader does; the listener's counts follow the figures.
set -euo pipefail
usage="usage: run_bench_window.sh [--accessibility] path/to/bench_window [folder] [rounds]"
accessibility=false
if [ "${1:-}" = --accessibility ]; then
  accessibility=true
  shift
fi
bench=${1:?$usage}
shift
again=("$0")
$accessibility && again+=(--accessibility)

if [ -z "${QUORBEL_BENCH_INSIDE_X:-}" ]; then
  QUORBEL_BENCH_INSIDE_X=1 exec "$(dirname "$0")/../tests/support/on_own_x_server.sh" 1280x1024x24 \
    "${again[@]}" "$bench" "$@"
fi
unset QT_QPA_PLATFORMTHEME QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_ACCESSIBILITY
export QT_QPA_PLATFORM=xcb
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do # the last started first
    kill "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "${scratch:-}"
}
trap cleanup EXIT

if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  pids+=($!)
else
  echo "note: openbox is not installed (apt install openbox), so no window manager frames the window" >&2
fi

listener=''
if $accessibility; then
  for tool in dbus-daemon gdbus /usr/libexec/at-spi-bus-launcher /usr/bin/python3; do
    if ! command -v "$tool" >/dev/null; then
      echo "error: $tool is missing (scripts/install-deps test installs it)" >&2
      exit 1
    fi
  done
  scratch=$(mktemp -d)
  # A session bus of its own, whose daemons (the bus, the accessibility bus and its registry) say what they
  # have to say in a log of their own, shown only when something fails.
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$scratch/address" >"$scratch/bus.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 300); do
    [ -s "$scratch/address" ] && break
    sleep 0.1
  done
  if [ ! -s "$scratch/address" ]; then
    cat "$scratch/bus.log" >&2
    echo "error: the D-Bus session bus did not start" >&2
    exit 1
  fi
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$scratch/address")
  export DBUS_SESSION_BUS_ADDRESS
  # Asking for the accessibility bus's status starts its launcher on this session bus; a screen reader
  # that is on is what Qt looks for before it turns its bridge on.
  a11y_set() { # property value
    gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
      --method org.freedesktop.DBus.Properties.Set org.a11y.Status "$1" "<$2>" >/dev/null
  }
  a11y_set IsEnabled true
  a11y_set ScreenReaderEnabled true
  /usr/bin/python3 "$(dirname "$0")/accessibility_listener.py" --ready "$scratch/ready" \
    --app "$(basename "$bench")" >"$scratch/listener.log" 2>&1 &
  listener=$!
  pids+=("$listener")
  for _ in $(seq 300); do
    [ -e "$scratch/ready" ] && break
    if ! kill -0 "$listener" 2>/dev/null; then
      cat "$scratch/listener.log" >&2
      echo "error: the accessibility listener did not start" >&2
      exit 1
    fi
    sleep 0.1
  done
  [ -e "$scratch/ready" ] || {
    echo "error: the accessibility listener was not ready within 30 s" >&2
    exit 1
  }
fi

status=0
if $accessibility; then
  BENCH_WINDOW_ACCESSIBILITY=1 "$bench" "$@" || status=$?
else
  "$bench" "$@" || status=$?
fi
if [ -n "$listener" ]; then
  kill -TERM "$listener" 2>/dev/null || true
  wait "$listener" 2>/dev/null || true
  cat "$scratch/listener.log"
fi
exit "$status"
