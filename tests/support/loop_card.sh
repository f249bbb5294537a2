# SPDX-License-Identifier: MIT
# Shared by the command line's tests that need a card of their own (sourced, never run): the verdicts, a wait on
# a condition, and an ext4 file system on a loop device, mounted and taken down again. Needs root.

skip() {
  echo "SKIP: $*"
  exit 77
}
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

card_loop='' card_mount=''
# mount_loop_card SIZE FOLDER: a new ext4 file system of SIZE (as truncate takes it) on a loop device backed by
# FOLDER.backing, mounted at FOLDER; skipped where no loop device can be made or mounted here.
mount_loop_card() {
  truncate -s "$1" "$2.backing"
  card_loop=$(losetup --find --show "$2.backing" 2>/dev/null) || skip "no loop device can be made here"
  mkfs.ext4 -q "$card_loop"
  mkdir "$2"
  mount "$card_loop" "$2" || skip "the loop device cannot be mounted here"
  card_mount=$2
}

# The loop device's numbers (MAJ:MIN), as the blkio throttle takes them.
loop_card_numbers() {
  lsblk --nodeps --noheadings --output MAJ:MIN "$card_loop" | tr -d ' '
}

# Takes down what mount_loop_card set up; for the test's own clean-up, after it ended what uses the card.
unmount_loop_card() {
  if [ -n "$card_mount" ]; then umount "$card_mount" || umount --lazy "$card_mount"; fi
  if [ -n "$card_loop" ]; then losetup --detach "$card_loop" || true; fi
  card_mount='' card_loop=''
}
