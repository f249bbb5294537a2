#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the program under Xvfb and openbox with the GTK platform theme, as on a GNOME-like desktop, and
# works it by the keyboard as a user would: Add opens the desktop's file chooser (the window GTK marks with
# the role GtkFileChooserDialog, not Qt's own dialog), a file typed there is added, and Export opens the
# chooser again, whose chosen name receives the data file. Skips where the GTK theme is not installed.
set -euo pipefail
exe=${1:?usage: desktop_dialog_test.sh <executable> <gtk3 theme plugin> [screenshot folder]}
plugin=${2:?usage: desktop_dialog_test.sh <executable> <gtk3 theme plugin> [screenshot folder]}
shots=${3:-}
caption="Quorbel data file creator"

if [ -z "${QUORBEL_DESKTOP_INSIDE_X:-}" ]; then
  if [ ! -e "$plugin" ]; then
    echo "skipped: the GTK platform theme ($plugin, Debian package qt6-gtk-platformtheme) is not installed"
    exit 77
  fi
  if ! command -v xdotool >/dev/null; then
    echo "skipped: xdotool, which types into the dialogs, is not installed"
    exit 77
  fi
  QUORBEL_DESKTOP_INSIDE_X=1 exec "$(dirname "$0")/../support/on_own_x_server.sh" 1280x800x24 "$0" "$@"
fi

scratch=$(mktemp -d)
wm=
pid=
trap 'kill $pid $wm 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$scratch"' EXIT
printf 'data' >"$scratch/input.bin"
# GTK keeps its recent files and settings under these; none of the user's own are touched.
export HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data XDG_CACHE_HOME=$scratch/cache
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=gtk3
if [ -n "${ASAN_OPTIONS:-}" ]; then
  # See smoke_test.sh for the string checks; GTK keeps its caches for the life of the process.
  export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0:detect_leaks=0"
fi

# shellcheck source=tests/support/window_manager.sh
. "$(dirname "$0")/../support/window_manager.sh"
start_window_manager

# The first window of the client list that satisfies the test, waited for up to 30 seconds.
wait_for_window() { # description, test command taking the window id
  local what=$1 id end=$((SECONDS + 30))
  shift
  while ((SECONDS < end)); do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended while waiting for $what" >&2; exit 1; }
    for id in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*'); do
      if "$@" "$id"; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  echo "no $what within 30 seconds" >&2
  exit 1
}
is_main_window() { xprop -id "$1" WM_NAME 2>/dev/null | grep -Fq "\"$caption\""; }
is_gtk_chooser() { xprop -id "$1" WM_WINDOW_ROLE 2>/dev/null | grep -Fq '"GtkFileChooserDialog"'; }
is_message() { [ "$1" != "$main" ] && is_main_window "$1"; }
listed() { xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -Eq "(#|,) $1(,|$)"; }
# Waits up to 10 seconds until the window has the focus.
wait_for_focus() {
  for _ in $(seq 100); do
    xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | grep -Eq "# $1$" && return 0
    sleep 0.1
  done
  echo "window $1 did not get the focus" >&2
  exit 1
}
# Enter in a chooser until it closes: GTK drops an Enter that comes while it is still completing the typed
# name. Each try waits up to 3 seconds for the chooser to go.
confirm() {
  for _ in $(seq 5); do
    keys Return
    for _ in $(seq 30); do
      listed "$1" || return 0
      sleep 0.1
    done
  done
  echo "the chooser $1 did not take the typed name" >&2
  exit 1
}
shot() { [ -z "$shots" ] || import -window root "$shots/$1.png"; }
keys() { xdotool key --clearmodifiers --delay 50 "$@"; }

# Started in the scratch folder: both dialogs start in the working folder, where nothing was chosen before.
(cd "$scratch" && exec "$exe") &
pid=$!
main=$(wait_for_window "window \"$caption\"" is_main_window)
wait_for_focus "$main"

# The list has the focus at start; Tab passes the unavailable Delete and reaches Add.
keys Tab space
chooser=$(wait_for_window "desktop file chooser for Add" is_gtk_chooser)
echo "Add opened the desktop's file chooser ($chooser)"
wait_for_focus "$chooser"
shot add
# Its location field takes a typed name.
keys ctrl+l
xdotool type --delay 20 input.bin
confirm "$chooser"

# The focus is back on Add; Export is next.
wait_for_focus "$main"
keys Tab space
chooser=$(wait_for_window "desktop file chooser for Export" is_gtk_chooser)
echo "Export opened the desktop's file chooser ($chooser)"
wait_for_focus "$chooser"
# Its name field has the focus.
keys ctrl+a
xdotool type --delay 20 out.dat
shot export
confirm "$chooser"
message=$(wait_for_window "completion message" is_message)
shot completed
size=$(stat -c %s "$scratch/out.dat" 2>/dev/null || echo none)
if [ "$size" != 1024 ]; then
  echo "the data file chosen in the desktop's chooser is not the table sector and one data sector: $size" >&2
  exit 1
fi
echo "the export wrote the path chosen there ($size bytes), and said so ($message)"
