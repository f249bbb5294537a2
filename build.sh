#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The two commands of the quick start:
#   ./build.sh run    install what building and running need, build, open the window
#   ./build.sh test   install that and the test tools, check the formatting, build a release build and run
#                     every test, then again under AddressSanitizer and UndefinedBehaviorSanitizer, and the
#                     tests that cross threads under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

configure() { # build-dir, extra cmake arguments...
  local dir=$1
  shift
  # The project's own builds treat warnings as errors; a build configured by hand does not.
  cmake -S "$root" -B "$root/$dir" -G Ninja -Wno-dev -DQUORBEL_WERROR=ON "$@" >/dev/null
}

build() { # build-dir, extra cmake --build arguments...
  local dir=$1
  shift
  cmake --build "$root/$dir" --parallel "$jobs" "$@"
}

# Runs a build folder's suite, names each skipped test with its reason, and ends with its count line; the
# counts are added up in $counts for the closing line of `test`.
counts=(0 0 0)
run_suite() { # build-dir, extra ctest arguments...
  local dir=$1
  shift
  local output=$root/$dir/Testing/suite-output.txt status=0 summary passed skipped failed
  mkdir -p "${output%/*}"
  ctest --test-dir "$root/$dir" --output-on-failure --parallel "$jobs" --timeout 300 "$@" | tee "$output" ||
    status=$?
  echo "== $dir: summary"
  if summary=$("$root/scripts/test-summary" "$root/$dir" "$output"); then
    echo "$summary"
    read -r passed _ failed _ skipped _ <<<"${summary##*$'\n'}"
    counts=($((counts[0] + passed)) $((counts[1] + skipped)) $((counts[2] + failed)))
  else
    echo "$summary"
    status=1
  fi
  return "$status"
}

check_format() {
  echo "== formatting of the tracked sources (clang-format)"
  local files
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -d '' files < <(git -C "$root" ls-files -z -- '*.cpp' '*.h')
  else # an unpacked copy without git: the source folders
    mapfile -d '' files < <(cd "$root" && find src tests bench -name '*.cpp' -print0 -o -name '*.h' -print0)
  fi
  (cd "$root" && clang-format --dry-run --Werror "${files[@]}") || {
    echo "error: run clang-format -i on the files above" >&2
    exit 1
  }
  check_licence_lines
}

# Every source, CMake file, script and manual page starts with the line that names the licence.
check_licence_lines() {
  git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1 || return 0
  local missing
  missing=$(cd "$root" && git ls-files -- '*.cpp' '*.h' '*.sh' '*.cmake' '*CMakeLists.txt' '*.1.in' \
    build.sh .ci/run 'scripts/*' | xargs grep -L 'SPDX-License-Identifier: MIT' || true)
  if [ -n "$missing" ]; then
    echo "error: these files lack the line 'SPDX-License-Identifier: MIT' at their top:" >&2
    echo "$missing" >&2
    exit 1
  fi
}

# The tests whose code crosses threads (the writer's core, and the hand-over between the window's thread and
# the writer's), under ThreadSanitizer.
run_thread_sanitizer() {
  echo "== the tests that cross threads, under ThreadSanitizer"
  configure build-tsan -DCMAKE_BUILD_TYPE=Debug -DQUORBEL_THREAD_SANITIZE=ON -DQUORBEL_BUILD_TESTS=ON
  build build-tsan --target datafile_tests tst_background_run
  # Only the two targets are built there: the other tests the folder lists are left out.
  TSAN_OPTIONS=halt_on_error=1:suppressions="$root/tests/tsan.supp" run_suite build-tsan --timeout 600 -E '^(window|cli|packaging)[.]|_NOT_BUILT$'
  TSAN_OPTIONS=halt_on_error=1:suppressions="$root/tests/tsan.supp" run_suite build-tsan -R '^window[.]tst_background_run$'
}

case "${1:-}" in
run)
  "$root/scripts/install-deps" run
  # The tests need the test tools, which run does not install. Everything the install rules name is built (both
  # programs, their manual pages, the icon), so that `cmake --install build` works next.
  configure build -DCMAKE_BUILD_TYPE=Release -DQUORBEL_BUILD_TESTS=OFF -DQUORBEL_BUILD_BENCH=OFF
  build build
  # CMake names the program and writes its path into the build folder.
  exe=$(<"$root/build/window-program")
  echo "== starting $exe"
  exec "$exe"
  ;;
test)
  "$root/scripts/install-deps" test
  check_format
  echo "== release build and the suite"
  configure build -DCMAKE_BUILD_TYPE=Release -DQUORBEL_BUILD_TESTS=ON -DQUORBEL_BUILD_BENCH=OFF
  build build
  run_suite build
  echo "== the suite again, under AddressSanitizer and UndefinedBehaviorSanitizer"
  # The benchmarks are compiled here, so that they keep building; they are never run as tests.
  configure build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORBEL_SANITIZE=ON -DQUORBEL_BUILD_TESTS=ON \
    -DQUORBEL_BUILD_BENCH=ON
  build build-sanitize
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions="$root/tests/lsan.supp":print_suppressions=0 \
    run_suite build-sanitize
  run_thread_sanitizer
  echo "total: ${counts[0]} passed, ${counts[2]} failed, ${counts[1]} skipped"
  ;;
*)
  echo "usage: $0 run|test" >&2
  exit 2
  ;;
esac
