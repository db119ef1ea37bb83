#!/usr/bin/env bash
# Start-up time of the app beside an empty Qt Widgets window, in one run: from process start to
# the POS server answering server_status (offscreen, empty and with 1999 stored transactions),
# and to the window's first frame, offscreen and under Xvfb. Median and spread over RUNS runs,
# each with a fresh HOME.
#
#   bench/startup.sh [runs]      (needs xvfb, python3 and the release build; BENCH_PORT, default 3161)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
app=${APP:-build-release/launcher/varnolt-store-app}
minimal=${MINIMAL:-build-release/bench/minimal_window}
for program in "$app" "$minimal"; do
    [ -x "$program" ] || { echo "missing $program: cmake --preset release && cmake --build --preset release" >&2; exit 1; }
done
xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/app_runs.py startup "$runs" "$app" "$minimal"
