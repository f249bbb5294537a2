#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A card that stops answering in the middle of a job, through the real program under Xvfb and openbox: an ext4
# file system on a loop device whose writes the kernel throttles to 5 MiB/s (the blkio controller's
# throttle.write_bps_device on the root group), frozen (fsfreeze -f) 1.5 s into an export made by the keyboard
# in Qt's own dialogs, as a card whose controller hangs; and a Check of a data file on it while its reads are
# throttled to 2 KiB/s (throttle.read_bps_device). Then a close (Alt+F4), SIGTERM, SIGINT, SIGHUP, or two
# SIGTERMs, and the card thawed (or its reads let go) a second later. Per stop it prints how long the window took
# to go, how long the program took to end once the card answered, whether the data file is intact, and for two
# SIGTERMs whether the main thread was gone while the card still held the job. It needs root; everything it sets
# up (loop device, mount, throttles, freeze) is undone at the end. It prints figures; it never judges them.
# With --no-cachestat LAUNCHER (bench/without_cachestat of a benchmark build), the window and create run through
# the launcher, with cachestat answered ENOSYS as on a kernel before 6.5.
# Usage: bench/frozen_card.sh [--no-cachestat LAUNCHER] WINDOW_PROGRAM CLI_PROGRAM [rounds]
set -euo pipefail
usage='usage: frozen_card.sh [--no-cachestat LAUNCHER] WINDOW_PROGRAM CLI_PROGRAM [rounds]'
arguments=("$@")
launch=()
if [ "${1:-}" = --no-cachestat ]; then
  launch=("$(realpath "${2:?$usage}")")
  shift 2
fi
window=$(realpath "${1:?$usage}")
cli=$(realpath "${2:?$usage}")
rounds=${3:-3}
rate=$((5 << 20))
throttle=/sys/fs/cgroup/blkio/blkio.throttle.write_bps_device
throttle_read=/sys/fs/cgroup/blkio/blkio.throttle.read_bps_device
slow_read=2048

if [ -z "${FROZEN_CARD_INSIDE_X:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "skipped: a loop device, its throttle and fsfreeze need root"; exit 0; }
  [ -w "$throttle" ] || { echo "skipped: $throttle cannot be written"; exit 0; }
  for tool in xdotool openbox xwininfo xprop fsfreeze losetup mkfs.ext4; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 0; }
  done
  FROZEN_CARD_INSIDE_X=1 exec "$(dirname "$0")/../tests/support/on_own_x_server.sh" 1280x800x24 "$0" "${arguments[@]}"
fi

scratch=$(mktemp -d /dev/shm/frozen_card.XXXXXX)
mount_point=$(mktemp -d /tmp/frozen_card.XXXXXX)
device='' mounted='' throttled='' wm='' pid=''
cleanup() {
  [ -n "$mounted" ] && fsfreeze -u "$mount_point" 2>/dev/null || true
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  [ -n "$throttled" ] && echo "$throttled 0" >"$throttle" 2>/dev/null || true
  [ -n "$throttled" ] && echo "$throttled 0" >"$throttle_read" 2>/dev/null || true
  [ -n "$mounted" ] && umount "$mount_point" 2>/dev/null || true
  [ -n "$device" ] && losetup -d "$device" 2>/dev/null || true
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
  rmdir "$mount_point" 2>/dev/null || true
}
trap cleanup EXIT

truncate -s 256M "$scratch/card.img"
device=$(losetup --find --show "$scratch/card.img")
mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$device" >/dev/null
mount "$device" "$mount_point"
mounted=1
throttled=$(lsblk -dno MAJ:MIN "$device" | tr -d ' ')
echo "$throttled $rate" >"$throttle"

# 40 MiB of input on the tmpfs, a small previous data file on the card.
head -c $((40 << 20)) /dev/urandom >"$scratch/input.bin"
head -c 1000 /dev/urandom >"$scratch/small.bin"
"$cli" create --quiet -o "$scratch/previous.dat" "$scratch/small.bin"
card=$mount_point/out.dat
cp "$scratch/previous.dat" "$scratch/out.dat.copy"
# The data file that Check compares with a list of one 4 MiB file, on the card before any throttle.
head -c $((4 << 20)) /dev/urandom >"$scratch/check.bin"
"$cli" create --quiet -o "$scratch/check.dat.copy" "$scratch/check.bin"
checked=$mount_point/check.dat
cp "$scratch/check.dat.copy" "$checked"
sync

export HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data XDG_CACHE_HOME=$scratch/cache
export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= NO_AT_BRIDGE=1
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

now() { date +%s.%N; }
since() { echo "$1 $2" | awk '{ printf "%.3f", $2 - $1 }'; }
keys() { xdotool key --clearmodifiers --delay 40 "$@"; }
clients() { xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*' || true; }
# Waits up to 20 s until the program shows count client windows; prints the newest.
wait_for_clients() {
  for _ in $(seq 200); do
    local list
    list=$(clients)
    if [ "$(wc -w <<<"$list")" -eq "$1" ]; then
      tail -n 1 <<<"$list"
      return 0
    fi
    sleep 0.1
  done
  echo "the program did not show $1 windows" >&2
  return 1
}
mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }
state_of() { # the state letter of thread $2 of process $1, or "gone"
  local stat
  stat=$(cat "/proc/$1/task/$2/stat" 2>/dev/null) || { echo gone; return; }
  stat=${stat##*) }
  echo "${stat%% *}"
}
ended() { local s; s=$(state_of "$pid" "$pid"); [ "$s" = gone ] || [ "$s" = Z ]; }

# Starts the program in the card's folder and adds input by the keyboard in Qt's own dialog; sets pid and main.
start_with() { # input
  (cd "$mount_point" && exec "${launch[@]}" "$window") 2>"$scratch/stderr" &
  pid=$!
  main=$(wait_for_clients 1)
  xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
  # The list has the focus at start; Tab reaches Add. Qt's own dialog takes a typed path in its name field.
  keys Tab space
  wait_for_clients 2 >/dev/null
  xdotool type --delay 10 "$1"
  keys Return
  wait_for_clients 1 >/dev/null
}

threads_of() { # the states of the program's threads, counted
  for t in /proc/$pid/task/*; do state_of "$pid" "${t##*/}"; done | sort | uniq -c | tr -s ' \n' ' '
}

# One export stopped on the frozen card, or one check stopped on a card that reads at 2 KiB/s; prints one line
# of figures.
trial() { # export|check, close|TERM|INT|HUP|TERM2
  local work=$1 how=$2 kept
  if [ "$work" = export ]; then
    kept=$card
    cp "$scratch/previous.dat" "$card"
    sync
    start_with "$scratch/input.bin"
    keys Tab space
    wait_for_clients 2 >/dev/null
    keys ctrl+a
    xdotool type --delay 10 "$card"
    keys Return
    wait_for_clients 3 >/dev/null # the question whether to replace it
    keys alt+y
    wait_for_clients 1 >/dev/null
    sleep 1.5
    fsfreeze -f "$mount_point"
  else
    kept=$checked
    start_with "$scratch/check.bin"
    echo "$throttled $slow_read" >"$throttle_read"
    keys ctrl+k
    wait_for_clients 2 >/dev/null
    xdotool type --delay 10 "$checked"
    keys Return
    wait_for_clients 1 >/dev/null
    sleep 1.5
  fi
  sleep 0.5
  local stalled start gone
  stalled=$(threads_of)
  start=$(now)
  case $how in
  close)
    xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
    start=$(now)
    xdotool key --clearmodifiers --delay 0 alt+F4
    ;;
  TERM2 | TERM) kill -TERM "$pid" ;;
  *) kill -s "$how" "$pid" ;;
  esac
  # A window that is still shown after 3 s is told so.
  local deadline=$(($(date +%s%N) + 3000000000))
  while mapped "$main" && [ "$(date +%s%N)" -lt "$deadline" ]; do :; done
  gone=$(now)
  mapped "$main" && gone=still
  local main_thread=-
  if [ "$how" = TERM2 ]; then
    kill -TERM "$pid"
    for _ in $(seq 100); do
      ended && break
      sleep 0.01
    done
    main_thread=$(state_of "$pid" "$pid")
  fi
  local held
  held=$(for t in /proc/$pid/task/*; do [ "${t##*/}" = "$pid" ] || state_of "$pid" "${t##*/}"; done | tr -d '\n')
  sleep 1
  local released end
  released=$(now)
  if [ "$work" = export ]; then
    fsfreeze -u "$mount_point"
  else
    echo "$throttled 0" >"$throttle_read"
  fi
  until ended; do :; done
  end=$(now)
  local status=0
  wait "$pid" || status=$?
  pid=''
  local intact=no
  cmp -s "$kept" "$scratch/${kept##*/}.copy" && intact=yes
  local left
  left=$(ls -A "$mount_point" | grep -v -e '^out.dat$' -e '^check.dat$' -e '^lost+found$' | tr '\n' ' ' || true)
  printf '%-6s %-6s window gone %ss after the stop; ended %ss after the card answered; status %s; data file intact: %s;' \
    "$work" "$how" "$([ "$gone" = still ] && echo " still shown 3" || since "$start" "$gone")" \
    "$(since "$released" "$end")" "$status" "$intact"
  printf ' threads while stalled: %s; other threads after the stop: %s; main thread after a second SIGTERM: %s' \
    "$stalled" "${held:-none}" "$main_thread"
  [ -n "$left" ] && printf '; left on the card: %s' "$left"
  echo
}

# One create over the previous data file on the frozen card, stopped by SIGTERM (or two, the second once it has
# said that it waits for the card), the card thawed 2.5 s after the stop; prints one line of figures.
create_trial() { # TERM|TERM2
  local how=$1
  cp "$scratch/previous.dat" "$card"
  sync
  "${launch[@]}" "$cli" create --quiet -o "$card" "$scratch/input.bin" 2>"$scratch/stderr" &
  pid=$!
  sleep 1.5
  fsfreeze -f "$mount_point"
  sleep 0.5
  local stalled start told=never
  stalled=$(threads_of)
  start=$(now)
  kill -TERM "$pid"
  local deadline=$(($(date +%s%N) + 2500000000))
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    if grep -q 'does not answer' "$scratch/stderr"; then
      told=$(since "$start" "$(now)")
      break
    fi
    sleep 0.01
  done
  local main_thread=-
  if [ "$how" = TERM2 ]; then
    kill -TERM "$pid"
    for _ in $(seq 100); do
      ended && break
      sleep 0.01
    done
    main_thread=$(state_of "$pid" "$pid")
  fi
  local held
  held=$(for t in /proc/$pid/task/*; do [ "${t##*/}" = "$pid" ] || state_of "$pid" "${t##*/}"; done | tr -d '\n')
  while [ "$(date +%s%N)" -lt "$deadline" ]; do sleep 0.01; done
  local released end
  released=$(now)
  fsfreeze -u "$mount_point"
  until ended; do :; done
  end=$(now)
  local status=0
  wait "$pid" || status=$?
  pid=''
  local intact=no
  cmp -s "$card" "$scratch/out.dat.copy" && intact=yes
  local left
  left=$(ls -A "$mount_point" | grep -v -e '^out.dat$' -e '^check.dat$' -e '^lost+found$' | tr '\n' ' ' || true)
  printf '%-6s %-6s told it waits %ss after the stop, %s time(s); ended %ss after the card answered; status %s; data file intact: %s;' \
    create "$how" "$told" "$(grep -c 'does not answer' "$scratch/stderr" || true)" "$(since "$released" "$end")" \
    "$status" "$intact"
  printf ' threads while stalled: %s; other threads after the stop: %s; main thread after a second SIGTERM: %s' \
    "$stalled" "${held:-none}" "$main_thread"
  [ -n "$left" ] && printf '; left on the card: %s' "$left"
  echo
  sed 's/^/    stderr: /' "$scratch/stderr"
}

echo "cachestat: $([ ${#launch[@]} -eq 0 ] && echo "as the kernel has it" || echo "answered ENOSYS")"
for round in $(seq "$rounds"); do
  for work in export check; do
    for how in close TERM INT HUP TERM2; do
      echo -n "round $round: "
      trial "$work" "$how"
    done
  done
  for how in TERM TERM2; do
    echo -n "round $round: "
    create_trial "$how"
  done
done
