#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# An extract of a slot of several pieces to standard output, a pipe that nobody reads: one SIGTERM stops it
# inside its write, and it takes no next piece: it says what became of standard output and ends by the signal.
# Usage: stuck_extract_test.sh PROGRAM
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
"$program" create --quiet -o "$scratch/data" "$scratch/input"
mkfifo "$scratch/pipe"
# Held open for reading and writing, so the program's output finds a reader, which then never reads.
exec 3<>"$scratch/pipe"

"$program" extract "$scratch/data" --slot 1 -o - >"$scratch/pipe" 2>"$scratch/said" &
pid=$!
blocked() { grep -q '^State:.*S' "/proc/$pid/status" && grep -q pipe "/proc/$pid/wchan" 2>/dev/null; }
wait_for blocked || fail "the program never blocked in its write to the pipe"

kill -TERM "$pid"
alive() { kill -0 "$pid" 2>/dev/null; }
ended() { ! alive; }
wait_for ended || fail "one SIGTERM did not end the stuck extract"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 143 ] || fail "exit status $status, not 143 (ended by SIGTERM)"
grep -q 'Standard output received an incomplete copy of the slot' "$scratch/said" ||
  fail "the program did not say what became of standard output: $(cat "$scratch/said")"
echo "ok: one SIGTERM ended the stuck extract and it said what became of its output"
