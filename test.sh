#!/usr/bin/env bash
# Builds Brindlo and runs every test. Tests that need a display run under Xvfb when there is none.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-dependencies.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure -j4
else
  ctest --test-dir build --output-on-failure -j4
fi
