#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the program under Xvfb with a real window manager (openbox) and measures its window as a person
# sees it: the outer frame, title bar and border included, must be two thirds of the screen (or the
# window's minimum on a small screen) and centred.
set -euo pipefail
exe=${1:?usage: frame_test.sh <executable> [WIDTHxHEIGHT]}
caption="Quorbel data file creator"

if [ -z "${QUORBEL_FRAME_INSIDE_X:-}" ]; then
  status=0
  for screen in 1280x1024 640x480; do
    QUORBEL_FRAME_INSIDE_X=1 "$(dirname "$0")/../support/on_own_x_server.sh" "${screen}x24" "$0" "$exe" "$screen" || status=1
  done
  exit "$status"
fi

screen=$2
screen_w=${screen%x*}
screen_h=${screen#*x}
unset QT_QPA_PLATFORMTHEME
export QT_QPA_PLATFORM=xcb
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0" # see smoke_test.sh
fi

# shellcheck source=tests/support/window_manager.sh
. "$(dirname "$0")/../support/window_manager.sh"
wm=
pid=
trap 'kill $pid $wm 2>/dev/null || true; wait 2>/dev/null || true' EXIT
start_window_manager

"$exe" &
pid=$!

# The geometry "x y width height" of a window, its frame's if it has one: the ancestor just below the root.
outer_geometry() {
  local id=$1 parent root
  root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
  for _ in $(seq 10); do
    parent=$(xwininfo -children -id "$id" | awk '/Parent window id:/ { print $4 }')
    [ "$parent" = "$root" ] && break
    id=$parent
  done
  xwininfo -id "$id" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
                           /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}

client=
last=
end=$((SECONDS + 30))
while ((SECONDS < end)); do
  kill -0 "$pid" 2>/dev/null || { echo "the program ended before its window appeared" >&2; exit 1; }
  if [ -z "$client" ]; then
    client=$(xwininfo -root -tree | awk -v name="\"$caption\"" 'index($0, name) { print $1; exit }' || true)
  fi
  if [ -n "$client" ] && xprop -id "$client" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; then
    now=$(outer_geometry "$client")
    # Measured once the window stands still.
    [ -n "$last" ] && [ "$now" = "$last" ] && break
    last=$now
  fi
  sleep 0.1
done
[ -n "$client" ] || { echo "no window \"$caption\" within 30 seconds" >&2; exit 1; }
if [ -z "$last" ]; then
  # Unmapped with openbox running: openbox held the window's map request and never managed it.
  state=$(xwininfo -id "$client" | awk '/Map State:/ { print $3 }')
  kill -0 "$wm" 2>/dev/null && wm_state="openbox still runs" || wm_state="openbox has ended"
  echo "the window \"$caption\" ($client, $state) got no frame (_NET_FRAME_EXTENTS) within 30 seconds; $wm_state" >&2
  exit 1
fi

read -r x y w h <<<"$last"
read -r left right top bottom < <(xprop -id "$client" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
# Two thirds of the screen, or the minimum: a client area of 489 × 251 with the frame around it.
want_w=$((screen_w * 2 / 3))
want_h=$((screen_h * 2 / 3))
((want_w < 489 + left + right)) && want_w=$((489 + left + right))
((want_h < 251 + top + bottom)) && want_h=$((251 + top + bottom))
want_x=$(((screen_w - want_w) / 2))
want_y=$(((screen_h - want_h) / 2))
echo "screen ${screen}: frame ${left} ${right} ${top} ${bottom}; outer ${w}x${h} at ${x},${y}; want ${want_w}x${want_h} at ${want_x},${want_y}"
if [ "$w" -ne "$want_w" ] || [ "$h" -ne "$want_h" ] || (((x - want_x) ** 2 > 1)) || (((y - want_y) ** 2 > 1)); then
  echo "the window's outer frame is not two thirds of the screen and centred" >&2
  exit 1
fi
