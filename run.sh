#!/usr/bin/env bash
# Builds Brindlo and runs it. Needs a display (DISPLAY or WAYLAND_DISPLAY).
set -euo pipefail
cd "$(dirname "$0")"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display to show Brindlo on; set DISPLAY (or WAYLAND_DISPLAY), or run ./test.sh, which needs none" >&2
  exit 1
fi
scripts/install-dependencies.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target Brindlo
exec build/Brindlo.app/Contents/MacOS/Brindlo
