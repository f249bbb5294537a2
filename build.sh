#!/usr/bin/env bash
# The two commands of the quick start:
#   ./build.sh run    install what is missing, build, open the window
#   ./build.sh test   install what is missing, build, run every test, then again
#                     under AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

configure() { # build-dir, extra cmake arguments...
  local dir=$1
  shift
  cmake -S "$root" -B "$root/$dir" -G Ninja -Wno-dev "$@" >/dev/null
}

build() { # build-dir, extra cmake --build arguments...
  local dir=$1
  shift
  cmake --build "$root/$dir" --parallel "$jobs" "$@"
}

run_suite() { # build-dir
  ctest --test-dir "$root/$1" --output-on-failure --parallel "$jobs" --timeout 300
}

case "${1:-}" in
run)
  "$root/scripts/install-deps"
  configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  build build --target quorbel-data-file-creator
  exec "$root/build/src/app/quorbel-data-file-creator"
  ;;
test)
  "$root/scripts/install-deps"
  configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  build build
  run_suite build
  echo "== the suite again, under AddressSanitizer and UndefinedBehaviorSanitizer"
  configure build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORBEL_SANITIZE=ON
  build build-sanitize
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions="$root/tests/lsan.supp":print_suppressions=0 \
    run_suite build-sanitize
  ;;
*)
  echo "usage: $0 run|test" >&2
  exit 2
  ;;
esac
