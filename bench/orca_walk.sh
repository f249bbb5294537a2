#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole walk of a keyboard-only user with Orca, run again and again: per run, a screen reader of its own
# (Xvfb, openbox, the accessibility bus, Orca speaking through speech-dispatcher into ALSA's null device, as the
# screen-reader tool starts them), the real program, and orca_walk.py, which works the window by the keyboard,
# listens to what Orca says after each key and judges each step. The export goes to a slow card (an ext4 file
# system on a loop device whose writes the kernel holds to a given rate), so that it lasts long enough for Orca
# to read the progress bar at its own interval (10 s by default). Prints each run's table, then a summary per
# step over all runs. It needs root for the card. Orca started with --replace ends every other Orca of its user
# that it sees, so each walk runs as another user (nobody by default) in a process namespace of its own: it
# neither ends nor is ended by a screen reader that someone else runs on the machine. Everything it sets up is
# undone at its end.
# Usage: sudo bench/orca_walk.sh PROGRAM [runs] [KiB/s]
#   defaults: 20 runs, 1536 KiB/s; the five files are 3 to 7 MiB (25 MiB in all, about 17 s of the card)
#   ORCA_WALK_KEEP=FOLDER keeps each run's Orca debug log and the program's output there
#   ORCA_WALK_RESULTS=FILE keeps the runs' verdicts there, ORCA_WALK_FIRST=N numbers the runs from N: walks
#   started side by side write files of their own, and `orca_walk.py summary FILE...` sums them up
#   SCREEN_READER: the screen-reader tool (found on the PATH by default); WALK_USER: who runs the walk (nobody)
set -euo pipefail
program=$(realpath "${1:?usage: orca_walk.sh PROGRAM [runs] [KiB/s]}")
runs=${2:-20}
rate=$((${3:-1536} << 10))
tool=${SCREEN_READER:-screen-reader}
user=${WALK_USER:-nobody}
here=$(cd "$(dirname "$0")" && pwd)
throttle=/sys/fs/cgroup/blkio/blkio.throttle.write_bps_device

[ "$(id -u)" -eq 0 ] || { echo "skipped: the card's loop device and its throttle need root"; exit 0; }
[ -w "$throttle" ] || { echo "skipped: $throttle cannot be written"; exit 0; }
for t in "$tool" losetup mkfs.ext4 setpriv unshare orca xdotool; do
  command -v "$t" >/dev/null || { echo "skipped: $t is not installed"; exit 0; }
done
tool=$(command -v "$tool")
uid=$(id -u "$user") gid=$(id -g "$user")

scratch=$(mktemp -d /dev/shm/orca_walk.XXXXXX)
card=$(mktemp -d /tmp/orca_walk_card.XXXXXX)
device='' mounted='' throttled='' walker=''
cleanup() {
  # The walk runs as the first process of a process namespace of its own: when it ends, so does everything it
  # started there (the screen reader, the program). unshare ignores SIGTERM while it waits for the walk, which
  # stops what it started and ends on it.
  if [ -n "$walker" ]; then
    pkill -TERM -P "$walker" 2>/dev/null || true
    wait "$walker" 2>/dev/null || true
  fi
  [ -n "$throttled" ] && echo "$throttled 0" >"$throttle" 2>/dev/null || true
  [ -n "$mounted" ] && umount "$card" 2>/dev/null || true
  [ -n "$device" ] && losetup -d "$device" 2>/dev/null || true
  rm -rf "$scratch"
  rmdir "$card" 2>/dev/null || true
}
trap cleanup EXIT

mkdir -p "$scratch/runs"
cp "$here/orca_walk.py" "$scratch/" # a batch keeps the walk it started with
truncate -s 256M "$scratch/card.img"
device=$(losetup --find --show "$scratch/card.img")
mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$device" >/dev/null
mount "$device" "$card"
mounted=1
# The program starts in a folder of the card, which holds the five files (written before the throttle: it
# holds writes only), so that every dialog starts there and takes a short typed name.
walk=$card/walk
mkdir "$walk"
for i in 1 2 3 4 5; do head -c $(((i + 2) << 20)) /dev/urandom >"$walk/file$i.bin"; done
sync
chown -R "$uid:$gid" "$scratch" "$walk"
chmod 755 "$scratch"
throttled=$(lsblk -dno MAJ:MIN "$device" | tr -d ' ')
echo "$throttled $rate" >"$throttle"
echo "card: $device at $card, writes held to $((rate >> 10)) KiB/s;" \
  "files: $(du -ch "$walk"/*.bin | tail -n 1 | cut -f1)"

results=${ORCA_WALK_RESULTS:-$scratch/results.json}
: >"$results"
chown "$uid:$gid" "$results"
first=${ORCA_WALK_FIRST:-1}
for run in $(seq "$first" $((first + runs - 1))); do
  rm -f "$walk/out.dat" "$walk/list.txt"
  dir=$scratch/runs/$run
  # A process namespace of its own: Orca's --replace ends every other Orca of the user that it can see.
  unshare --pid --fork --mount-proc --kill-child setpriv --reuid="$uid" --regid="$gid" --clear-groups \
    env HOME="$scratch" PATH="$PATH" /usr/bin/python3 "$scratch/orca_walk.py" --tool "$tool" --dir "$dir" \
    --program "$program" --files "$walk" --out out.dat --list list.txt --run "$run" --json "$results" &
  walker=$!
  wait "$walker" || echo "run $run broke off (status $?)"
  walker=
  if [ -n "${ORCA_WALK_KEEP:-}" ]; then
    mkdir -p "$ORCA_WALK_KEEP/$run"
    cp "$dir/orca-debug.txt" "$dir/program.log" "$ORCA_WALK_KEEP/$run/" 2>/dev/null || true
  fi
  rm -rf "$dir"
  echo
done
/usr/bin/python3 "$here/orca_walk.py" summary "$results"
