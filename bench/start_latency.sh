#!/usr/bin/env bash
# From the POS's start request to the device hearing of it: the Registration 06 00 and the
# Authorization 06 01 reaching a ZVT terminal (the stand-in terminal on loopback), and the
# balance-due request reaching a CashGuard server (a small stand-in in the script).
#
#   bench/start_latency.sh [runs]   (needs python3 and a build; BENCH_PORT, default 3161)
#   APP=build/launcher/varnolt-store-app SIMULATOR=build/tools/... bench/start_latency.sh 10
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
app=${APP:-build-release/launcher/varnolt-store-app}
simulator=${SIMULATOR:-build-release/tools/zvt_terminal_simulator/zvt-terminal-simulator}
for program in "$app" "$simulator"; do
    [ -x "$program" ] || { echo "missing $program: cmake --preset release && cmake --build --preset release" >&2; exit 1; }
done
QT_LOGGING_RULES="*.debug=false" python3 bench/start_latency.py "$runs" "$app" "$simulator"
