# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the window tests. start_window_manager starts openbox on $DISPLAY, sets wm to its process id for
# the caller to end, and returns once openbox manages the screen, so that the program's window is framed from
# its first map. The test fails, saying why, where openbox ends or does not take the screen within 30 seconds.
start_window_manager() {
  local log end
  log=$(mktemp)
  openbox --sm-disable >"$log" 2>&1 &
  wm=$!
  end=$((SECONDS + 30))
  # openbox names its check window on the root once it has taken the screen.
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    if ! kill -0 "$wm" 2>/dev/null; then
      echo "openbox ended before it managed the screen: $(cat "$log")" >&2
      rm -f "$log"
      exit 1
    fi
    if ((SECONDS >= end)); then
      echo "openbox did not manage the screen within 30 seconds: $(cat "$log")" >&2
      rm -f "$log"
      exit 1
    fi
    sleep 0.1
  done
  rm -f "$log"
}
