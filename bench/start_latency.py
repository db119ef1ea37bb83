#!/usr/bin/env python3
"""From the POS's start request to the device hearing of it. Called by bench/start_latency.sh:

    start_latency.py RUNS APP SIMULATOR

Card: the stand-in terminal prints every APDU it receives as soon as it reads it. Measured are
the time from just before the POST of transaction_start to "ECR -> PT 06 00" (the app's own
part: the request reaches a free terminal's lane and its registration goes out), and on to
"ECR -> PT 06 01" (the registration's own round trip and the payment's connection).

Cash: a stand-in CashGuard server in this script notes when the balance-due request arrives,
and then answers the payment as paid.
"""

import http.server
import json
import os
import queue
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_runs  # noqa: E402


def lines_of(process):
    """A queue that receives each stdout line of `process` with its arrival time."""
    out = queue.Queue()

    def pump():
        for raw in iter(process.stdout.readline, b""):
            out.put((time.monotonic_ns(), raw.decode(errors="replace")))

    threading.Thread(target=pump, daemon=True).start()
    return out


class Recycler(http.server.BaseHTTPRequestHandler):
    """The CashGuard Web API as far as a payment needs it; notes each balance due's arrival."""
    arrivals = queue.Queue()
    last = {"tID": "", "amount": 0}

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        endpoint = self.path.rstrip("/").split("/")[-1]
        if endpoint == "balanceDueCG":
            Recycler.arrivals.put(time.monotonic_ns())
            request = json.loads(body or b"{}")
            Recycler.last = {"tID": request.get("tID", ""), "amount": request.get("amount", 0)}
            answer = b"0"
        elif endpoint == "askStatusCG":
            answer = json.dumps({"webStatus": 0, "externalStatus": 1, "insertedAmount": abs(Recycler.last["amount"]),
                                 "changeDispensed": 0, "errorCode": 0, "tID": Recycler.last["tID"]}).encode()
        else:
            answer = b"true"
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    do_GET = do_POST


def wait_final(device, pos_id):
    while app_runs.post("/%s/transaction_status" % device, {"id": pos_id, "type": "payment"})[1].get(
            "status") == "pending":
        time.sleep(0.05)


def main():
    runs, app, simulator = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    terminal_port = app_runs.PORT + 1
    sim = subprocess.Popen([simulator, "--port", str(terminal_port)], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
    traffic = lines_of(sim)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Recycler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    home = app_runs.fresh_home()
    documents = os.path.join(home, "Documents")
    os.makedirs(documents, exist_ok=True)
    with open(os.path.join(documents, "ec_terminals.json"), "w") as f:
        f.write('{"all":[{"terminalId":"Z1","name":"Theke","com":"LAN","ip":"127.0.0.1","port":%d,'
                '"kasseNr":1,"kasseDruck":true,"driver":"zvt","password":"123456"}]}' % terminal_port)
    with open(os.path.join(documents, "cg_devices.json"), "w") as f:
        f.write('{"all":[{"id":"C1","name":"Lade","cId":"CG1"}]}')
    preferences = os.path.join(home, ".config", "Varnolt", "VarnoltStoreApp", "preferences.json")
    with open(preferences) as f:
        settings = json.load(f)
    settings["cashguard_config"] = json.dumps({"server": "127.0.0.1", "port": server.server_address[1],
                                               "path": "/CashGuardWebAPI", "username": "user"})
    with open(preferences, "w") as f:
        json.dump(settings, f)
    started = time.monotonic_ns()
    process = app_runs.start(app, home, "offscreen")
    registration, authorization, cash = [], [], []
    try:
        app_runs.wait_for_server(process, started)
        for i in range(runs + 1):
            while not traffic.empty():
                traffic.get_nowait()
            sent = time.monotonic_ns()
            status, answer = app_runs.post("/Z1/transaction_start", {"id": "B%d" % i, "price": 1250, "type": "payment"})
            if status != 200 or answer.get("status") != "success":
                raise RuntimeError("card start refused: %s" % answer)
            seen = {}
            while "06 01" not in seen:
                at, line = traffic.get(timeout=30)
                for command in ("06 00", "06 01"):
                    if "ECR -> PT " + command in line and command not in seen:
                        seen[command] = at
            wait_final("Z1", "B%d" % i)
            while not Recycler.arrivals.empty():
                Recycler.arrivals.get_nowait()
            sent_cash = time.monotonic_ns()
            status, answer = app_runs.post("/C1/transaction_start", {"id": "K%d" % i, "price": 2000, "type": "payment"})
            if status != 200 or answer.get("status") != "success":
                raise RuntimeError("cash start refused: %s" % answer)
            arrived = Recycler.arrivals.get(timeout=30)
            wait_final("C1", "K%d" % i)
            if i > 0:  # the first run warms the connections and the file
                registration.append((seen["06 00"] - sent) / 1e6)
                authorization.append((seen["06 01"] - seen["06 00"]) / 1e6)
                cash.append((arrived - sent_cash) / 1e6)
    finally:
        app_runs.stop(process)
        app_runs.stop(sim)
        server.shutdown()

    def row(name, samples):
        print("| %s | %.1f ms | %.1f - %.1f ms |" % (name, statistics.median(samples), min(samples), max(samples)))

    print("%d runs, %s, stand-ins on loopback" % (runs, app))
    print("| measure | median | min - max |")
    row("card: start request -> 06 00 (registration) on the wire", registration)
    row("card: 06 00 -> 06 01 (the registration's round trip, new connection)", authorization)
    row("card: start request -> 06 01 on the wire", [a + b for a, b in zip(registration, authorization)])
    row("cash: start request -> balance due at the server", cash)


if __name__ == "__main__":
    main()
