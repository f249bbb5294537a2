#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A command writing to a device that stops answering (a frozen filesystem, as a card whose controller hangs):
# the first SIGTERM cannot end the thread that waits for the device, so after about a second the program says
# once that it waits for the device, and it ends by the signal as soon as the device answers, with the earlier
# output intact. A second SIGTERM ends the program at once: only the thread that the system holds stays, and
# once the device answers it ends without running on, so nothing more is said.
# Needs root (a loop device, a mount and fsfreeze); skipped with the reason elsewhere.
# Usage: stalled_device_test.sh PROGRAM create|extract once|twice
set -euo pipefail
program=$1 command=$2 signals=$3

# shellcheck source=tests/support/loop_card.sh
. "$(dirname "$0")/../support/loop_card.sh"
[ "$(id -u)" -eq 0 ] || skip "freezing a filesystem takes root"
for tool in losetup mkfs.ext4 mount fsfreeze; do
  command -v "$tool" >/dev/null || skip "no $tool here"
done

scratch=$(mktemp -d)
frozen= pid=
cleanup() {
  [ -n "$frozen" ] && fsfreeze -u "$scratch/disk" 2>/dev/null || true
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  unmount_loop_card
  rm -rf "$scratch"
}
trap cleanup EXIT

mount_loop_card 32M "$scratch/disk"

head -c $((3 << 20)) /dev/urandom >"$scratch/input"
"$program" create --quiet -o "$scratch/disk/data" "$scratch/input"
case $command in
create)
  output=$scratch/disk/data
  run() { exec "$program" create --quiet -o "$output" "$scratch/input"; }
  cancelled='The export was cancelled. The data file was not written and "'$output'" is unchanged.'
  ;;
extract)
  output=$scratch/disk/slot
  "$program" extract "$scratch/disk/data" --slot 1 -o "$output"
  run() { exec "$program" extract "$scratch/disk/data" --slot 1 -o "$output"; }
  cancelled='The extract was cancelled. Nothing was extracted and "'$output'" is unchanged.'
  ;;
*) fail "no such command: $command" ;;
esac
cp "$output" "$scratch/before"
listed=$(ls -A "$scratch/disk")

fsfreeze -f "$scratch/disk"
frozen=yes
# exec: the program itself is the background job, not a shell around it.
run 2>"$scratch/said" &
pid=$!
# The writer waits for the frozen filesystem in the system, where no signal reaches it.
stuck() { grep -q percpu_rwsem /proc/"$pid"/task/*/wchan 2>/dev/null; }
wait_for stuck || fail "the $command never waited for the frozen filesystem"

waiting="Stopping, but the device that holds \"$output\" does not answer: the program ends as soon as it does"
kill -TERM "$pid"
said_waiting() { grep -qF "$waiting" "$scratch/said"; }
wait_for said_waiting || fail "the $command did not say that it waits for the device: $(cat "$scratch/said")"

if [ "$signals" = twice ]; then
  kill -TERM "$pid"
  # The main thread has ended: the process is a zombie that only the held thread keeps.
  main_ended() { grep -q '^State:.*Z' /proc/"$pid"/status 2>/dev/null || ! kill -0 "$pid" 2>/dev/null; }
  wait_for main_ended || fail "a second SIGTERM did not end the $command: $(grep State /proc/"$pid"/status)"
fi

fsfreeze -u "$scratch/disk"
frozen=
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 143 ] || fail "exit status $status, not 143 (ended by SIGTERM)"
cmp -s "$output" "$scratch/before" || fail "the earlier $output was changed"
[ "$(ls -A "$scratch/disk")" = "$listed" ] || fail "something was left in the folder: $(ls -A "$scratch/disk")"
if [ "$signals" = twice ]; then
  expected=$(printf '%s\n' "quorbel-data-file: $waiting")
else
  expected=$(printf '%s\n%s\n' "quorbel-data-file: $waiting" "quorbel-data-file: $cancelled")
fi
[ "$(cat "$scratch/said")" = "$expected" ] || fail "the $command said: $(cat "$scratch/said")"
echo "ok: the $command on a frozen filesystem, stopped by SIGTERM $signals, ended as soon as it could"
