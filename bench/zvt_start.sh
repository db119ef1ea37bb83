#!/usr/bin/env bash
# From the POS's start request to the Authorization 06 01 reaching a ZVT terminal (the stand-in
# terminal on loopback), beside the queue's own 1500 ms wait.
#
#   bench/zvt_start.sh [runs]      (needs python3 and the release build; BENCH_PORT, default 3161)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
app=${APP:-build-release/launcher/varnolt-store-app}
simulator=${SIMULATOR:-build-release/tools/zvt_terminal_simulator/zvt-terminal-simulator}
for program in "$app" "$simulator"; do
    [ -x "$program" ] || { echo "missing $program: cmake --preset release && cmake --build --preset release" >&2; exit 1; }
done
QT_LOGGING_RULES="*.debug=false" python3 bench/zvt_start.py "$runs" "$app" "$simulator"
