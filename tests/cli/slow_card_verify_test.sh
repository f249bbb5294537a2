#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# verify reading a card that reads slowly (a loop device whose reads the kernel throttles to 4 KiB/s), on a
# terminal: a SIGINT while its check waits for the card stops it as soon as that read ends, before the next
# piece; its bar's line is ended, it says that the check was stopped, and it ends by the signal.
# Needs root (a loop device, a mount and the blkio controller's read throttle); skipped with the reason elsewhere.
# Usage: slow_card_verify_test.sh PROGRAM
set -euo pipefail
program=$1
throttle=/sys/fs/cgroup/blkio/blkio.throttle.read_bps_device

# shellcheck source=tests/support/loop_card.sh
. "$(dirname "$0")/../support/loop_card.sh"
[ "$(id -u)" -eq 0 ] || skip "a loop device and its throttle take root"
[ -w "$throttle" ] || skip "$throttle cannot be written"
for tool in losetup mkfs.ext4 mount script; do
  command -v "$tool" >/dev/null || skip "no $tool here"
done

scratch=$(mktemp -d)
numbers= pid=
cleanup() {
  [ -n "$numbers" ] && echo "$numbers 0" >"$throttle" 2>/dev/null || true
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  unmount_loop_card
  rm -rf "$scratch"
}
trap cleanup EXIT

mount_loop_card 16M "$scratch/card"
numbers=$(loop_card_numbers)

# Many pieces: a check that read on after the stop would take minutes at this rate.
head -c $((256 << 10)) /dev/urandom >"$scratch/input"
"$program" create --quiet -o "$scratch/card/data" "$scratch/input"
echo "$numbers 4096" >"$throttle" || skip "the kernel refused the throttle rule"
# On a terminal of its own, so that the bar is drawn; exec: the program is script's child.
script --quiet --return --command "exec $program verify $scratch/card/data $scratch/input" "$scratch/said" \
  >/dev/null </dev/null &
script_pid=$!
# The check runs on a thread of its own once the program hears interrupts; it waits for the card there.
program_pid() { pid=$(pgrep --parent "$script_pid" | head -n 1) && [ -n "$pid" ]; }
checking() { [ "$(ls /proc/"$pid"/task 2>/dev/null | wc -l)" -ge 2 ] && grep -q '^State:.*D' /proc/"$pid"/task/*/status; }
wait_for program_pid || fail "verify did not start"
wait_for checking || fail "verify never waited for the card in its check"

kill -INT "$pid"
# The card answers: the read in hand ends, and the check must not begin another.
echo "$numbers 0" >"$throttle"
status=0
wait "$script_pid" || status=$?
pid=
[ "$status" -eq 130 ] || fail "exit status $status, not 130 (ended by SIGINT): $(cat -v "$scratch/said")"
said=$(tr -d '\r' <"$scratch/said")
stopped="quorbel-data-file: The check of \"$scratch/card/data\" was stopped"
# The message has a line of its own, after the bar's line.
grep -qxF "$stopped" <<<"$said" || fail "verify said: $(cat -v "$scratch/said")"
grep -q '^\[' <<<"$said" || fail "verify drew no bar: $(cat -v "$scratch/said")"
echo "ok: verify on a slow card stopped by SIGINT ended its bar's line and said so"
