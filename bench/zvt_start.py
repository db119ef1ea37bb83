#!/usr/bin/env python3
"""From the POS's start request to the Authorization 06 01 on the wire, for a ZVT terminal.

Called by bench/zvt_start.sh:

    zvt_start.py RUNS APP SIMULATOR

The stand-in terminal prints every APDU it receives as soon as it reads it; the time from just
before the POST of transaction_start to the line "ECR -> PT 06 01" is the app's start latency:
the queue's own wait (the queue runs the next request 1500 ms after it was accepted), the
registration 06 00 on a connection of its own, and the connection for the payment. The queue's
1500 ms is reported beside it.
"""

import os
import queue
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_runs  # noqa: E402

QUEUE_WAIT_MS = 1500


def lines_of(process):
    """A queue that receives each stdout line of `process` with its arrival time."""
    out = queue.Queue()

    def pump():
        for raw in iter(process.stdout.readline, b""):
            out.put((time.monotonic_ns(), raw.decode(errors="replace")))

    threading.Thread(target=pump, daemon=True).start()
    return out


def main():
    runs, app, simulator = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    terminal_port = app_runs.PORT + 1
    sim = subprocess.Popen([simulator, "--port", str(terminal_port)], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
    traffic = lines_of(sim)
    home = app_runs.fresh_home()
    documents = os.path.join(home, "Documents")
    os.makedirs(documents, exist_ok=True)
    with open(os.path.join(documents, "ec_terminals.json"), "w") as f:
        f.write('{"all":[{"terminalId":"Z1","name":"Theke","com":"LAN","ip":"127.0.0.1","port":%d,'
                '"kasseNr":1,"kasseDruck":true,"driver":"zvt","password":"123456"}]}' % terminal_port)
    started = time.monotonic_ns()
    process = app_runs.start(app, home, "offscreen")
    samples = []
    try:
        app_runs.wait_for_server(process, started)
        for i in range(runs + 1):
            while not traffic.empty():
                traffic.get_nowait()
            sent = time.monotonic_ns()
            status, answer = app_runs.post("/Z1/transaction_start",
                                           {"id": "B%d" % i, "price": 1250, "type": "payment"})
            if status != 200 or answer.get("status") != "success":
                raise RuntimeError("start refused: %s" % answer)
            while True:
                at, line = traffic.get(timeout=30)
                if "ECR -> PT 06 01" in line:
                    break
            if i > 0:  # the first run warms the connection and the file
                samples.append((at - sent) / 1e6)
            while app_runs.post("/Z1/transaction_status", {"id": "B%d" % i, "type": "payment"})[1].get(
                    "status") == "pending":
                time.sleep(0.05)
    finally:
        app_runs.stop(process)
        app_runs.stop(sim)
    median = statistics.median(samples)
    print("%d runs, release build, stand-in terminal on loopback" % runs)
    print("| measure | median | min - max |")
    print("| start request -> 06 01 on the wire | %.0f ms | %.0f - %.0f ms |" % (median, min(samples), max(samples)))
    print("| the queue's own wait before a run | %d ms | |" % QUEUE_WAIT_MS)
    print("| beyond the queue's wait (registration, connections) | %.0f ms | |" % (median - QUEUE_WAIT_MS))


if __name__ == "__main__":
    main()
