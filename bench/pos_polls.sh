#!/usr/bin/env bash
# POS status polls of a finished transaction (the POS's hot path; a poll that changes nothing
# writes the store only while its last write has failed) with wrk against the running app, beside nginx answering the same POST
# on loopback and beside Qt HttpServer alone (bench/qt_http_minimal: the same answer, nothing
# else), with 10 and with 1999 stored transactions. Prints requests/s, p99, how long the
# app kept writing its file after the load stopped, and whether the file is valid JSON.
#
#   bench/pos_polls.sh [seconds]      (needs wrk, nginx-light, python3 and a release build)
set -euo pipefail
cd "$(dirname "$0")/.."
duration=${1:-10}
app=${APP:-build-release/launcher/varnolt-store-app}
[ -x "$app" ] || { echo "build the release preset first: cmake --preset release && cmake --build --preset release" >&2; exit 1; }
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

answer='{"id":"P1999","status":"success","transactionId":20261215104512,"message":"","kasseDruck":true,"canPrint":true,"drucktext":"Kundenbeleg","drucktext2":"Haendlerbeleg","haendlerbeleg":"Haendlerbeleg"}'
cat > "$work/nginx.conf" <<NGINX
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $work/body;
    server {
        listen 127.0.0.1:3070;
        location / { default_type application/json; return 200 '$answer'; }
    }
}
NGINX
nginx -c "$work/nginx.conf" &
qt_minimal=${QT_MINIMAL:-build-release/bench/qt_http_minimal}
"$qt_minimal" 3071 "$answer" &

cat > "$work/poll.lua" <<'LUA'
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '{"id":"P' .. os.getenv("POLL_ID") .. '","type":"payment"}'
LUA

run_wrk() { # url -> "requests/s p99"
    POLL_ID=$poll_id wrk -t2 -c20 -d"${duration}s" --latency -s "$work/poll.lua" "$1" >"$work/wrk.txt"
    local rps p99
    rps=$(awk '/Requests\/sec/ {print $2}' "$work/wrk.txt")
    p99=$(awk '$1=="99%" {print $2}' "$work/wrk.txt")
    echo "$rps $p99"
}

printf '%-26s %12s %10s %14s %10s\n' "run" "requests/s" "p99" "writes after" "file"
for count in 10 1999; do
    home="$work/home-$count"
    mkdir -p "$home/Documents"
    python3 - "$home/Documents" "$count" <<'PY'
import json, sys
folder, count = sys.argv[1], int(sys.argv[2])
terminal = {"terminalId": "T1", "name": "Kasse 1", "com": "LAN", "ip": "192.0.2.10", "port": 20007, "kasseNr": 1, "kasseDruck": True}
json.dump({"all": [terminal]}, open(folder + "/ec_terminals.json", "w"))
receipt = "Kundenbeleg\nQuellmark Unternehmensberatung\nMastercard-TESTZAHLUNG\nTID: 20261215104512\nBetrag: 12.50\nZahlung erfolgt\n"
items = []
for i in range(count):
    items.append({"transactionId": "t-%05d" % i, "timeCreated": "2026-12-15T10:%02d:%02d.000" % (i // 60 % 60, i % 60),
                  "startRequest": {"id": "P%d" % i, "terminalId": "T1", "price": 1250, "type": "payment", "cashPoint": 1, "transactionId": 0},
                  "terminal": {k: v for k, v in terminal.items()}, "cashGuardDevice": None,
                  "finalStatusResponse": {"id": "P%d" % i, "status": "success", "transactionId": 20261215104512, "message": "",
                                          "kasseDruck": True, "canPrint": True, "drucktext": receipt, "drucktext2": receipt, "haendlerbeleg": receipt}})
json.dump({"all": items}, open(folder + "/transactions.json", "w"))
PY
    poll_id=$((count - 1))
    HOME=$home QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="*.debug=false" "$app" >"$work/app-$count.log" 2>&1 &
    app_pid=$!
    for _ in $(seq 1 100); do
        curl -s -X POST http://127.0.0.1:3060/x/server_status >/dev/null && break
        sleep 0.1
    done
    read -r rps p99 < <(run_wrk http://127.0.0.1:3060/T1/transaction_status)
    # How long the app goes on writing its file once the load has stopped.
    file="$home/Documents/transactions.json"
    stop=$(date +%s.%N); last=$(stat -c %.9Y "$file")
    quiet_since=$(date +%s.%N)
    for _ in $(seq 1 300); do
        now_m=$(stat -c %.9Y "$file")
        if [ "$now_m" != "$last" ]; then last=$now_m; quiet_since=$(date +%s.%N); fi
        if (( $(echo "$(date +%s.%N) - $quiet_since > 2" | bc) )); then break; fi
        sleep 0.1
    done
    after=$(echo "$last - $stop" | bc | awk '{ if ($1 < 0) print "0.0 s"; else printf "%.1f s", $1 }')
    kill "$app_pid"; wait "$app_pid" 2>/dev/null || true
    valid=$(python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print('valid' if isinstance(d.get('all'), list) else 'broken')" "$file" 2>/dev/null || echo broken)
    printf '%-26s %12s %10s %14s %10s\n' "app, $count stored" "$rps" "$p99" "$after" "$valid"
    read -r rps p99 < <(run_wrk http://127.0.0.1:3070/T1/transaction_status)
    printf '%-26s %12s %10s %14s %10s\n' "nginx (same run)" "$rps" "$p99" "-" "-"
    read -r rps p99 < <(run_wrk http://127.0.0.1:3071/T1/transaction_status)
    printf '%-26s %12s %10s %14s %10s\n' "Qt HttpServer alone" "$rps" "$p99" "-" "-"
done
