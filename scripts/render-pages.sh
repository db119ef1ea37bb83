#!/usr/bin/env bash
# Renders every page of the window to PNG files (English and German) without a display.
# Usage: scripts/render-pages.sh [output folder, default build/pages]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/pages}"
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
nice -n 10 cmake --build build --target render_pages -j1
QT_QPA_PLATFORM=offscreen ./build/tools/render_pages/render_pages "$out"
