#!/usr/bin/env bash
# Resident memory (VmRSS, VmHWM, RssAnon from /proc/<pid>/status) of the app beside an empty Qt
# Widgets window: idle after start with an empty store (offscreen and under Xvfb), and with 1999
# stored transactions, after POLLS status polls of a finished transaction and after the 2000th
# transaction (one simulated card payment, about 12 s) and POLLS more polls.
#
#   bench/memory.sh [polls]      (needs xvfb, python3 and the release build; BENCH_PORT, default 3161)
set -euo pipefail
cd "$(dirname "$0")/.."
polls=${1:-3000}
app=${APP:-build-release/launcher/varnolt-store-app}
minimal=${MINIMAL:-build-release/bench/minimal_window}
for program in "$app" "$minimal"; do
    [ -x "$program" ] || { echo "missing $program: cmake --preset release && cmake --build --preset release" >&2; exit 1; }
done
xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/app_runs.py memory "$polls" "$app" "$minimal"
