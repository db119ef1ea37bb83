#!/usr/bin/env python3
"""Start-up time and resident memory of the app beside an empty Qt Widgets window.

Called by bench/startup.sh and bench/memory.sh (under xvfb-run, so DISPLAY is an Xvfb server):

    app_runs.py startup RUNS APP MINIMAL
    app_runs.py memory POLLS APP MINIMAL

Every app run gets a fresh HOME holding only the preferences file with the benchmark's HTTP port
(BENCH_PORT, default 3161, so that no other app on 3060 answers in its place) and, where a row
says so, a terminal and stored finished transactions like bench/pos_polls.sh seeds them.
"""

import http.client
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

PORT = int(os.environ.get("BENCH_PORT", "3161"))
WORK = tempfile.mkdtemp(prefix="vn-bench-")
TERMINAL = {"terminalId": "T1", "name": "Kasse 1", "com": "LAN", "ip": "192.0.2.10", "port": 20007,
            "kasseNr": 1, "kasseDruck": True}
RECEIPT = ("Kundenbeleg\nQuellmark Unternehmensberatung\nMastercard-TESTZAHLUNG\nTID: 20261215104512\n"
           "Betrag: 12.50\nZahlung erfolgt\n")
_homes = 0


def fresh_home(stored=None):
    """A new HOME; with `stored` set, a terminal and that many finished transactions."""
    global _homes
    _homes += 1
    home = os.path.join(WORK, "home-%d" % _homes)
    config = os.path.join(home, ".config", "Varnolt", "VarnoltStoreApp")
    os.makedirs(config)
    with open(os.path.join(config, "preferences.json"), "w") as f:
        json.dump({"http_port": PORT}, f)
    if stored is not None:
        documents = os.path.join(home, "Documents")
        os.makedirs(documents)
        with open(os.path.join(documents, "ec_terminals.json"), "w") as f:
            json.dump({"all": [TERMINAL]}, f)
        items = []
        for i in range(stored):
            final = {"id": "P%d" % i, "status": "success", "transactionId": 20261215104512, "message": "",
                     "kasseDruck": True, "canPrint": True, "drucktext": RECEIPT, "drucktext2": RECEIPT,
                     "haendlerbeleg": RECEIPT}
            items.append({"transactionId": "t-%05d" % i,
                          "timeCreated": "2026-12-15T%02d:%02d:%02d.000" % (i // 3600, i // 60 % 60, i % 60),
                          "startRequest": {"id": "P%d" % i, "terminalId": "T1", "price": 1250, "type": "payment",
                                           "cashPoint": 1, "transactionId": 0},
                          "terminal": dict(TERMINAL), "cashGuardDevice": None, "finalStatusResponse": final})
        with open(os.path.join(documents, "transactions.json"), "w") as f:
            json.dump({"all": items}, f)
    return home


def environment(home, platform):
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "QT_QPA_PLATFORM"}
    env["HOME"] = home
    env["QT_LOGGING_RULES"] = "*.debug=false"
    if platform == "offscreen":
        env["QT_QPA_PLATFORM"] = "offscreen"
    return env


def start(program, home, platform, *args, stdout=subprocess.DEVNULL):
    log = open(os.path.join(WORK, "run.log"), "ab")
    return subprocess.Popen([program, *args], env=environment(home, platform), stdout=stdout, stderr=log)


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def post(path, body, connection=None, timeout=5):
    """POSTs JSON to the app; returns (status, parsed answer or text)."""
    own = connection is None
    conn = connection or http.client.HTTPConnection("127.0.0.1", PORT, timeout=timeout)
    try:
        conn.request("POST", path, body=json.dumps(body), headers={"Content-Type": "application/json"})
        answer = conn.getresponse()
        data = answer.read().decode()
        try:
            return answer.status, json.loads(data)
        except ValueError:
            return answer.status, data
    finally:
        if own:
            conn.close()


def wait_for_server(process, started_ns, limit_s=30):
    """Nanoseconds from `started_ns` until server_status is answered; polls every millisecond."""
    while time.monotonic_ns() - started_ns < limit_s * 1e9:
        if process.poll() is not None:
            raise RuntimeError("the app ended before its server answered (see %s/run.log)" % WORK)
        try:
            status, _ = post("/x/server_status", {}, timeout=2)
            if status == 200:
                return time.monotonic_ns() - started_ns
        except OSError:
            pass
        time.sleep(0.001)
    raise RuntimeError("no answer from 127.0.0.1:%d within %d s" % (PORT, limit_s))


def first_frame(program, home, platform):
    """Nanoseconds from process start to the printed first frame (same steady clock)."""
    started = time.monotonic_ns()
    process = start(program, home, platform, "--bench-first-frame", stdout=subprocess.PIPE)
    line = process.stdout.readline().decode().split()
    stop(process)
    if len(line) != 2 or line[0] != "first-frame":
        raise RuntimeError("%s printed no first frame (see %s/run.log)" % (program, WORK))
    return int(line[1]) - started


def server_answer(app, home):
    started = time.monotonic_ns()
    process = start(app, home, "offscreen")
    try:
        return wait_for_server(process, started)
    finally:
        stop(process)


def port_is_free():
    try:
        post("/x/server_status", {}, timeout=1)
        return False
    except OSError:
        return True


def startup(runs, app, minimal):
    rows = [
        ("app: server_status answered, empty HOME", "offscreen", lambda: server_answer(app, fresh_home())),
        ("app: server_status answered, 1999 stored", "offscreen", lambda: server_answer(app, fresh_home(1999))),
        ("app: first frame, empty HOME", "offscreen", lambda: first_frame(app, fresh_home(), "offscreen")),
        ("minimal window: first frame", "offscreen", lambda: first_frame(minimal, fresh_home(), "offscreen")),
        ("app: first frame, empty HOME", "Xvfb", lambda: first_frame(app, fresh_home(), "xcb")),
        ("minimal window: first frame", "Xvfb", lambda: first_frame(minimal, fresh_home(), "xcb")),
    ]
    times = [[] for _ in rows]
    # One discarded round warms the file cache; then the rows take turns so that load from other
    # work on the machine falls on all of them alike.
    for round_ in range(runs + 1):
        for i, (_, _, measure) in enumerate(rows):
            ms = measure() / 1e6
            if round_ > 0:
                times[i].append(ms)
    print("%d runs each, fresh HOME per run, file cache warm (one discarded round first)" % runs)
    print("| %-42s | %-9s | %9s | %17s |" % ("measure", "platform", "median", "min – max"))
    for (name, platform, _), values in zip(rows, times):
        print("| %-42s | %-9s | %6.0f ms | %5.0f – %5.0f ms |" % (name, platform, statistics.median(values),
                                                                   min(values), max(values)))


def proc_status(pid):
    """VmRSS, VmHWM and RssAnon in MiB."""
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM", "RssAnon"):
                values[key] = int(rest.split()[0]) / 1024
    return values


def wait_quiet(path, quiet_s=2.0, limit_s=120):
    """Waits until `path` has not changed for `quiet_s` seconds (the app has stopped saving)."""
    last = os.stat(path).st_mtime_ns if os.path.exists(path) else 0
    quiet_since = time.monotonic()
    deadline = time.monotonic() + limit_s
    while time.monotonic() < deadline:
        now = os.stat(path).st_mtime_ns if os.path.exists(path) else 0
        if now != last:
            last, quiet_since = now, time.monotonic()
        if time.monotonic() - quiet_since >= quiet_s:
            return
        time.sleep(0.1)


def stored_count(home):
    with open(os.path.join(home, "Documents", "transactions.json")) as f:
        return len(json.load(f)["all"])


def status_polls(count, poll_id):
    """`count` status polls of a finished transaction on one kept-alive connection."""
    conn = http.client.HTTPConnection("127.0.0.1", PORT, timeout=10)
    for _ in range(count):
        status, answer = post("/T1/transaction_status", {"id": poll_id, "type": "payment"}, conn)
        if status != 200 or answer.get("status") == "pending":
            raise RuntimeError("poll of %s answered %s %s" % (poll_id, status, answer))
    conn.close()


def card_payment(poll_id):
    """One card payment as the POS runs it (simulated terminal); returns its final status."""
    status, answer = post("/T1/transaction_start", {"id": poll_id, "price": 1250, "type": "payment"})
    if status != 200:
        raise RuntimeError("transaction_start answered %s %s" % (status, answer))
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        time.sleep(0.5)
        status, answer = post("/T1/transaction_status", {"id": poll_id, "type": "payment"})
        if status == 200 and answer.get("status") != "pending":
            return answer.get("status")
    raise RuntimeError("the payment %s did not finish within 120 s" % poll_id)


def memory(polls, app, minimal):
    settle_s = 3
    rows = []

    def row(name, platform, process, note=""):
        rows.append((name, platform, proc_status(process.pid), note))

    for platform, label in (("offscreen", "offscreen"), ("xcb", "Xvfb")):
        process = start(minimal, fresh_home(), platform)
        time.sleep(settle_s)
        row("minimal window, idle", label, process)
        stop(process)

        home = fresh_home()
        started = time.monotonic_ns()
        process = start(app, home, platform)
        wait_for_server(process, started)
        time.sleep(settle_s)
        row("app, empty store, idle after start", label, process)
        stop(process)

    home = fresh_home(1999)
    store = os.path.join(home, "Documents", "transactions.json")
    started = time.monotonic_ns()
    process = start(app, home, "offscreen")
    wait_for_server(process, started)
    time.sleep(settle_s)
    row("app, 1999 stored, idle after start", "offscreen", process)
    status_polls(polls, "P1998")
    wait_quiet(store)
    row("app, 1999 stored, after %d status polls" % polls, "offscreen", process)
    result = card_payment("P1999")
    status_polls(polls, "P1999")
    wait_quiet(store)
    row("app, 2000th transaction + %d more polls" % polls, "offscreen", process,
        "payment %s; file then holds %d" % (result, stored_count(home)))
    stop(process)

    print("| %-42s | %-9s | %9s | %9s | %9s | %s" % ("state", "platform", "VmRSS", "VmHWM", "RssAnon", "note"))
    for name, platform, values, note in rows:
        print("| %-42s | %-9s | %5.1f MiB | %5.1f MiB | %5.1f MiB | %s" % (
            name, platform, values["VmRSS"], values["VmHWM"], values["RssAnon"], note))


def main():
    mode, number, app, minimal = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    if not port_is_free():
        sys.exit("something already answers on 127.0.0.1:%d; set BENCH_PORT to a free port" % PORT)
    try:
        (startup if mode == "startup" else memory)(number, app, minimal)
    except Exception:
        with open(os.path.join(WORK, "run.log"), errors="replace") as f:
            sys.stderr.write("".join(f.readlines()[-20:]))
        raise
    finally:
        shutil.rmtree(WORK, ignore_errors=True)


if __name__ == "__main__":
    main()
