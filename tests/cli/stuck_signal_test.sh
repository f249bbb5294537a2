#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A create stuck in a write to a pipe that nobody reads: the first SIGTERM cannot be acted on, since no
# progress report comes; a second one ends the program as a signal would without a handler.
# Usage: stuck_signal_test.sh PROGRAM
set -euo pipefail
program=$1

scratch=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Waits up to ten seconds for a condition, checking every tenth of a second.
wait_for() {
  for _ in $(seq 100); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

head -c $((4 << 20)) /dev/zero >"$scratch/input"
mkfifo "$scratch/pipe"
# Held open for reading and writing, so the program's open finds a reader, which then never reads.
exec 3<>"$scratch/pipe"

"$program" create --quiet -o "$scratch/pipe" "$scratch/input" &
pid=$!
blocked() { grep -q '^State:.*S' "/proc/$pid/status" && grep -q pipe "/proc/$pid/wchan" 2>/dev/null; }
wait_for blocked || fail "the program never blocked in its write to the pipe"

kill -TERM "$pid"
alive() { kill -0 "$pid" 2>/dev/null; }
# Two signals of one kind that are both still pending count as one, so the second is sent only once the
# program has taken the first (no SIGTERM pending) and gone back to waiting in its write.
term_pending() {
  local mask
  for mask in $(awk '/^(SigPnd|ShdPnd):/ {print $2}' "/proc/$pid/status"); do
    (((0x$mask >> 14) & 1)) && return 0
  done
  return 1
}
taken() { ! term_pending && blocked; }
wait_for taken || fail "the program did not go back to its write after the first SIGTERM"
# The first signal is only noted: the write goes on waiting.
alive || fail "the first SIGTERM ended the program at once"
kill -TERM "$pid"
ended() { ! alive; }
wait_for ended || fail "a second SIGTERM did not end the stuck program"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 143 ] || fail "exit status $status, not 143 (ended by SIGTERM)"
echo "ok: the second SIGTERM ended the stuck program"
