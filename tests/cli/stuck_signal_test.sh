#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A program stuck in a write to a pipe that nobody reads: no progress report comes, yet one SIGTERM stops it
# inside that write, and it takes no next piece: it says what became of its output and ends by the signal.
#   create: the data file is written to the pipe;
#   extract: a slot of several pieces goes to standard output, which is the pipe; the data file is cut short
#   before the signal, so an extract that read on after the stop would fail on it instead.
# With wake-blocked, the program starts with the signal that wakes its writer blocked, as a parent may leave it.
# Usage: stuck_signal_test.sh PROGRAM create|extract [wake-blocked]
set -euo pipefail
program=$1 command=$2 start=${3:-}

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
# Held open for reading and writing, so the program's output finds a reader, which then never reads.
exec 3<>"$scratch/pipe"

# Runs the program with SIGURG blocked when asked (perl-base is on every Debian system).
launch() {
  if [ "$start" = wake-blocked ]; then
    exec perl -MPOSIX -e 'sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGURG)) or die; exec @ARGV or die' "$@"
  fi
  exec "$@"
}

case $command in
create)
  launch "$program" create --quiet -o "$scratch/pipe" "$scratch/input" 2>"$scratch/said" &
  said='received an incomplete data file'
  ;;
extract)
  "$program" create --quiet -o "$scratch/data" "$scratch/input"
  launch "$program" extract "$scratch/data" --slot 1 -o - >"$scratch/pipe" 2>"$scratch/said" &
  said='Standard output received an incomplete copy of the slot'
  ;;
*) fail "no such command: $command" ;;
esac
pid=$!
# A writer may run on a thread of its own: one of the program's threads waits in the pipe.
blocked() { cat "/proc/$pid"/task/*/wchan 2>/dev/null | grep -q pipe; }
wait_for blocked || fail "the program never blocked in its write to the pipe"
if [ "$start" = wake-blocked ]; then
  grep -q '^SigBlk:.*[4-7c-f][0-9a-f]\{5\}$' "/proc/$pid/status" || fail "the program did not start with SIGURG blocked"
fi
[ "$command" = extract ] && truncate -s $((1 << 20)) "$scratch/data"

kill -TERM "$pid"
alive() { kill -0 "$pid" 2>/dev/null; }
ended() { ! alive; }
wait_for ended || fail "one SIGTERM did not end the stuck $command"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 143 ] || fail "exit status $status, not 143 (ended by SIGTERM)"
grep -q "$said" "$scratch/said" || fail "the $command did not say what became of its output: $(cat "$scratch/said")"
echo "ok: one SIGTERM ended the stuck $command and it said what became of its output"
