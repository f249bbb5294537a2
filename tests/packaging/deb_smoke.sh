#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package, unpacks it into a scratch root, checks that its dependencies came from the linked
# shared libraries, and starts the unpacked executable on a private X server until its window is on screen.
# Usage: deb_smoke.sh BUILD_DIR EXECUTABLE_NAME WINDOW_CAPTION
set -euo pipefail
build=$1 exe_name=$2 caption=$3

scratch=$(mktemp -d)
xvfb_pid='' app_pid=''
cleanup() {
  local pid
  for pid in $app_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The package and CPack's staging folder go to the scratch folder; the build tree is only read.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log" >&2
  fail "cpack"
}
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libqt6widgets6; do
  grep -Eq "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib, so it did not come from shlibdeps"
done

dpkg-deb --extract "$deb" "$scratch/root"
exe=$scratch/root/usr/bin/$exe_name
[ -x "$exe" ] || fail "the package holds no executable usr/bin/$exe_name"

# Xvfb picks a free display itself and writes its number to the pipe, so parallel tests never race for one.
mkfifo "$scratch/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/displayfd" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
read -r -t 30 display_number <"$scratch/displayfd" || {
  cat "$scratch/xvfb.log" >&2
  fail "Xvfb did not start"
}
export DISPLAY=:$display_number
unset QT_QPA_PLATFORMTHEME WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

# In the sanitizer build: the X keyboard library copies atom names with strndup from buffers that hold no NUL,
# which AddressSanitizer's strict string checks misreport as an overflow; the program's own code stays checked.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0" "$exe" >"$scratch/app.log" 2>&1 &
app_pid=$!

# Bounded wait for the window: it counts only once it is mapped and viewable.
deadline=$((SECONDS + 60))
while :; do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    status=0
    wait "$app_pid" || status=$?
    app_pid=''
    cat "$scratch/app.log" >&2
    fail "$exe_name ended (status $status) before its window \"$caption\" appeared"
  fi
  window=$(xwininfo -root -tree | grep -F "\"$caption\":" | awk '{print $1}' | head -n 1 || true)
  if [ -n "$window" ] && xwininfo -id "$window" | grep -q 'Map State: IsViewable'; then
    break
  fi
  [ $SECONDS -lt $deadline ] || {
    xwininfo -root -tree >&2
    cat "$scratch/app.log" >&2
    fail "no viewable window \"$caption\" within 60 seconds"
  }
  sleep 0.1
done
echo "window \"$caption\" is on screen ($window)"

# A dock matches the running window to its menu entry by the window's class.
entries=("$scratch"/root/usr/share/applications/*.desktop)
wm_class=$(sed -n 's/^StartupWMClass=//p' "${entries[0]}")
window_line=$(xwininfo -root -tree | grep -F "$window \"$caption\":")
grep -qF " \"$wm_class\")" <<<"$window_line" ||
  fail "the window's class is not StartupWMClass=$wm_class of ${entries[0]##*/}: $window_line"
