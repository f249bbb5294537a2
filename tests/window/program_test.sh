#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program as it starts and ends: without a display it says so and exits with status 1; a pipe whose
# reader leaves cannot kill it (SIGPIPE is ignored); SIGTERM, SIGINT and SIGHUP close its window and it
# exits normally.
set -euo pipefail
exe=${1:?usage: program_test.sh <executable>}
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# Started with no display at all, also when the X platform is asked for by name.
for platform in "" xcb "wayland;xcb"; do
  status=0
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM="$platform" "$exe" 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 1 ] || fail "no display, QT_QPA_PLATFORM='$platform': status $status, expected 1"
  grep -Fq "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)" <<<"$err" ||
    fail "no display, QT_QPA_PLATFORM='$platform': stderr was: $err"
done

# Whether signal number $2 has bit set in the mask named $3 (SigIgn, SigCgt) of process $1.
has_signal() {
  local mask
  mask=$(awk -v field="$3:" '$1 == field { print $2 }' "/proc/$1/status")
  (((16#$mask >> ($2 - 1)) & 1))
}

# Each signal that asks to end, sent to the running program (on a platform that needs no display, which
# starts without one).
set -m # background jobs keep the default action of SIGINT
for name in TERM INT HUP; do
  number=$(kill -l "$name")
  env --default-signal -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$exe" &
  pid=$!
  for _ in $(seq 300); do
    if has_signal "$pid" "$number" SigCgt 2>/dev/null; then break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! kill -0 "$pid" 2>/dev/null; then
    fail "SIG$name: the program ended before it was ready"
    continue
  fi
  has_signal "$pid" "$number" SigCgt || fail "SIG$name: not handled within 30 seconds"
  has_signal "$pid" 13 SigIgn || fail "SIGPIPE is not ignored"
  kill -s "$name" "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "SIG$name: status $status, expected 0"
done

[ "$failed" -eq 0 ] && echo "no display, SIGPIPE and the signals that ask to end behave"
exit "$failed"
