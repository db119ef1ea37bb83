#!/usr/bin/env bash
# The web POS in headless Chromium against the built app (build/, nothing is built here): the app
# runs with a temporary HOME on a free port, the display monitor listens on the customer display
# socket (127.0.0.1:4567), and tests/acceptance/browser/browser_pos_test.mjs drives the page.
# Needs: chromium (Debian), node and npm; playwright-core is installed from the npm registry into
# tests/acceptance/browser/node_modules on the first run (no browser is downloaded).
# Exit code 77 (skipped) when Chromium is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${VN_BUILD_DIR:-$root/build}
app=$build/launcher/varnolt-store-app
monitor=$build/tools/display_monitor/display_monitor
for binary in "$app" "$monitor"; do
    [ -x "$binary" ] || { echo "browser-test.sh: $binary is missing: build the project first" >&2; exit 1; }
done
if [ ! -x /usr/bin/chromium ]; then
    echo "SKIP: browser-test.sh needs Debian's chromium (apt-get install chromium)"
    exit 77
fi
if [ ! -d tests/acceptance/browser/node_modules/playwright-core ]; then
    (cd tests/acceptance/browser && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund >/dev/null)
fi
if (exec 3<>/dev/tcp/127.0.0.1/4567) 2>/dev/null; then
    echo "browser-test.sh: port 4567 (customer display) is taken by another program" >&2
    exit 1
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$work/.config/Varnolt/VarnoltStoreApp" "$work/Documents" "$work/run"
chmod 700 "$work/run"
printf '{"http_port": %s}\n' "$port" >"$work/.config/Varnolt/VarnoltStoreApp/preferences.json"
# One EC terminal "T1"; on this platform easyZVT's run is simulated (15 s, success first).
cat >"$work/Documents/ec_terminals.json" <<'JSON'
{"all":[{"terminalId":"T1","name":"Browser","com":"LAN","comSpeed":9600,"comStop":1,"ip":"127.0.0.1","port":20007,"typ":0,"kasseNr":1,"kasseDruck":false}]}
JSON

HOME=$work XDG_CONFIG_HOME=$work/.config XDG_DATA_HOME=$work/.local/share XDG_RUNTIME_DIR=$work/run \
    QT_QPA_PLATFORM=offscreen "$app" >"$work/app.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    grep -q "Fired up HTTP server" "$work/app.log" && break
    sleep 0.1
done
grep -q "Fired up HTTP server" "$work/app.log" || { echo "the app did not start:" >&2; cat "$work/app.log" >&2; exit 1; }

"$monitor" --raw >"$work/display.log" 2>&1 &
pids+=($!)

status=0
node tests/acceptance/browser/browser_pos_test.mjs --app-port "$port" --display-log "$work/display.log" || status=$?
if [ "$status" != 0 ] && [ "$status" != 77 ]; then
    echo "--- app log (last 40 lines)"; tail -40 "$work/app.log"
    echo "--- display monitor"; tail -5 "$work/display.log"
fi
exit $status
