#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A create stuck in a write to a pipe that nobody reads: no progress report comes, yet one SIGTERM stops
# the export inside that write, says what became of the output and ends the program by the signal.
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

"$program" create --quiet -o "$scratch/pipe" "$scratch/input" 2>"$scratch/said" &
pid=$!
# The writer runs on a thread of its own: one of the program's threads waits in the pipe.
blocked() { cat "/proc/$pid"/task/*/wchan 2>/dev/null | grep -q pipe; }
wait_for blocked || fail "the program never blocked in its write to the pipe"

kill -TERM "$pid"
alive() { kill -0 "$pid" 2>/dev/null; }
ended() { ! alive; }
wait_for ended || fail "one SIGTERM did not end the stuck program"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 143 ] || fail "exit status $status, not 143 (ended by SIGTERM)"
grep -q 'received an incomplete data file' "$scratch/said" ||
  fail "the program did not say what became of the pipe: $(cat "$scratch/said")"
echo "ok: one SIGTERM ended the stuck program and it said what became of its output"
