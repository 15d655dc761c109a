#!/usr/bin/env bash
# Builds Brindlo and runs every test: the normal build with all its tests (those that need a
# display run under Xvfb when there is none), then the unit tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer (with the late answers in the real engine), and with ThreadSanitizer.
# CMAKE_BUILD_PARALLEL_LEVEL limits the build's jobs (all cores by default), CTEST_PARALLEL_LEVEL
# the tests run at a time (4 by default).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-dependencies.sh

tests_at_a_time="${CTEST_PARALLEL_LEVEL:-4}"

with_display() {
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  else
    "$@"
  fi
}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
with_display ctest --test-dir build --output-on-failure --parallel "${tests_at_a_time}"

for sanitizer in address thread; do
  echo "== unit tests with the ${sanitizer} sanitizer"
  cmake -S . -B "build-${sanitizer}" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRINDLO_SANITIZE="${sanitizer}" >/dev/null
  cmake --build "build-${sanitizer}"
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  TSAN_OPTIONS=halt_on_error=1 \
    with_display ctest --test-dir "build-${sanitizer}" --output-on-failure --parallel "${tests_at_a_time}"
done
