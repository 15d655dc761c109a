#!/usr/bin/env bash
# Builds Brindlo and runs every test: the normal build with all its tests (those that need a
# display run under Xvfb when there is none), then the unit tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer (with the late answers in the real engine), and with ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-dependencies.sh

with_display() {
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  else
    "$@"
  fi
}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
with_display ctest --test-dir build --output-on-failure -j4

for sanitizer in address thread; do
  echo "== unit tests with the ${sanitizer} sanitizer"
  cmake -S . -B "build-${sanitizer}" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRINDLO_SANITIZE="${sanitizer}" >/dev/null
  cmake --build "build-${sanitizer}"
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  TSAN_OPTIONS=halt_on_error=1 \
    with_display ctest --test-dir "build-${sanitizer}" --output-on-failure -j4
done
