#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the program under Xvfb and waits, for a bounded time, until its window with the caption is mapped.
set -euo pipefail
exe=${1:?usage: smoke_test.sh <executable> <caption>}
caption=${2:?usage: smoke_test.sh <executable> <caption>}

if [ -z "${QUORBEL_SMOKE_INSIDE_X:-}" ]; then
  QUORBEL_SMOKE_INSIDE_X=1 exec "$(dirname "$0")/../support/on_own_x_server.sh" 1280x800x24 "$0" "$exe" "$caption"
fi

unset QT_QPA_PLATFORMTHEME
export QT_QPA_PLATFORM=xcb
# Under AddressSanitizer: libxkbcommon-x11 hands strndup a keymap name that is not NUL-terminated, which
# strict string checks report although strndup reads no further than its bound. Only that check is relaxed.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi
"$exe" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

for _ in $(seq 300); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the program ended before its window appeared" >&2
    exit 1
  fi
  if xwininfo -root -tree | grep -Fq "\"$caption\""; then
    echo "window \"$caption\" is shown"
    exit 0
  fi
  sleep 0.1
done
echo "no window \"$caption\" within 30 seconds" >&2
exit 1
