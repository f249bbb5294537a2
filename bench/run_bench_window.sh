#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs bench_window on a virtual X server (Xvfb) with a window manager (openbox), the way a desktop shows
# the window. With a display already set, use bench_window directly instead.
#   bench/run_bench_window.sh build-bench/bench/bench_window [folder] [rounds]
set -euo pipefail
bench=${1:?usage: run_bench_window.sh path/to/bench_window [folder] [rounds]}
shift

if [ -z "${QUORBEL_BENCH_INSIDE_X:-}" ]; then
  QUORBEL_BENCH_INSIDE_X=1 exec "$(dirname "$0")/../tests/support/on_own_x_server.sh" 1280x1024x24 "$0" "$bench" "$@"
fi

unset QT_QPA_PLATFORMTHEME
export QT_QPA_PLATFORM=xcb
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
  trap 'kill "$wm" 2>/dev/null || true' EXIT
else
  echo "note: openbox is not installed (apt install openbox), so no window manager frames the window" >&2
fi
"$bench" "$@"
