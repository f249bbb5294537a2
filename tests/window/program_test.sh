#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program as it starts and ends: without a display, or with one that does not answer, it says so and
# exits with status 1; --help and --version print (status 1 where standard output takes nothing), other
# arguments are refused; a pipe whose reader leaves cannot kill it (SIGPIPE is ignored); SIGTERM, SIGINT and
# SIGHUP close its window and it exits normally.
set -euo pipefail
exe=${1:?usage: program_test.sh <executable>}
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# Started with no display at all, also when the X platform is asked for by name; an empty DISPLAY names none.
for platform in "" xcb "wayland;xcb" "empty DISPLAY"; do
  status=0
  display=()
  [ "$platform" = "empty DISPLAY" ] && display=(DISPLAY= WAYLAND_DISPLAY=) && platform=
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY "${display[@]}" QT_QPA_PLATFORM="$platform" "$exe" 2>&1 >/dev/null) ||
    status=$?
  [ "$status" -eq 1 ] || fail "no display, QT_QPA_PLATFORM='$platform': status $status, expected 1"
  grep -Fq "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)" <<<"$err" ||
    fail "no display, QT_QPA_PLATFORM='$platform': stderr was: $err"
done

# A display that is named but does not answer, X or Wayland: the same one line, naming it, status 1, no abort.
# The X display is a socket path in a folder that does not exist, so no server can answer it.
for setting in "DISPLAY=unix:/nonexistent/quorbel/x11:0" "WAYLAND_DISPLAY=/nonexistent/quorbel/wayland-0"; do
  name=${setting%%=*}
  value=${setting#*=}
  for platform in "" xcb wayland; do
    status=0
    err=$(cd "${TMPDIR:-/tmp}" && env -u DISPLAY -u WAYLAND_DISPLAY "$setting" QT_QPA_PLATFORM="$platform" \
      "$exe" 2>&1 >/dev/null) || status=$?
    [ "$status" -eq 1 ] || fail "$setting, QT_QPA_PLATFORM='$platform': status $status, expected 1"
    [ "$err" = "${exe##*/}: no display found (could not open $name \"$value\")" ] ||
      fail "$setting, QT_QPA_PLATFORM='$platform': stderr was: $err"
  done
done

# --help and --version print and end with status 0; anything else is a usage error, status 2.
for option in --help --version; do
  status=0
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$exe" "$option" 2>/dev/null) || status=$?
  [ "$status" -eq 0 ] || fail "$option: status $status, expected 0"
  grep -Fq "${exe##*/}" <<<"$out" || fail "$option: standard output was: $out"
done
grep -Fq -- "--version" <<<"$(env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --help)" || fail "--help names no --version"
# What they print must arrive: a closed or full standard output is told, status 1.
for option in --help --version; do
  for output in closed /dev/full; do
    status=0
    if [ "$output" = closed ]; then
      err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$exe" "$option" 2>&1 >&-) || status=$?
      reason="It was closed when the program started."
    else
      err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$exe" "$option" 2>&1 >/dev/full) || status=$?
      reason="No space left on device."
    fi
    [ "$status" -eq 1 ] || fail "$option to a $output standard output: status $status, expected 1"
    [ "$err" = "${exe##*/}: Could not write standard output: $reason" ] ||
      fail "$option to a $output standard output: stderr was: $err"
  done
done
# Every other argument is a usage error, status 2: the argument named as the command line names it, its bytes
# kept and escaped (no terminal colours, no title set, no replacement characters), then the pointer to --help.
name=${exe##*/}
while IFS='|' read -r argument message; do
  argument=$(printf '%b' "$argument")
  status=0
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$exe" "$argument" 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 2 ] || fail "$message: status $status, expected 2"
  [ "$err" = "$name: $message"$'\n'"Try '$name --help' for more information." ] || fail "$message: stderr was: $err"
done <<'END'
--bogus|Unknown option "--bogus"
some-file|Unexpected argument "some-file": the program takes no files on its command line
--x\033[31m|Unknown option "--x\033[31m"
a\033]0;pwned\ab|Unexpected argument "a\033]0;pwned\ab": the program takes no files on its command line
\377\376|Unexpected argument "\377\376": the program takes no files on its command line
-platform|-platform needs a value
--help=1|--help takes no value
END

# Whether signal number $2 has bit set in the mask named $3 (SigIgn, SigCgt) of process $1.
has_signal() {
  local mask
  mask=$(awk -v field="$3:" '$1 == field { print $2 }' "/proc/$1/status")
  (((16#$mask >> ($2 - 1)) & 1))
}

# Each signal that asks to end, sent to the running program (on a platform that needs no display, which
# starts without one).
set -m # background jobs keep the default action of SIGINT
for name in TERM INT HUP; do
  number=$(kill -l "$name")
  env --default-signal -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$exe" &
  pid=$!
  for _ in $(seq 300); do
    if has_signal "$pid" "$number" SigCgt 2>/dev/null; then break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! kill -0 "$pid" 2>/dev/null; then
    fail "SIG$name: the program ended before it was ready"
    continue
  fi
  has_signal "$pid" "$number" SigCgt || fail "SIG$name: not handled within 30 seconds"
  has_signal "$pid" 13 SigIgn || fail "SIGPIPE is not ignored"
  kill -s "$name" "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "SIG$name: status $status, expected 0"
done

[ "$failed" -eq 0 ] && echo "no display, a display that does not answer, the arguments, SIGPIPE and the signals that ask to end behave"
exit "$failed"
