#!/usr/bin/python3
"""How long the relay takes from its start to the QR code, and to "Conectado" with a kept login.

Usage: start_times.py <Parlomat.exe> [runs]   (default 1)

Lays out a throw-away installation beside the given program (as idle_relay.py does), starts the
WhatsApp Web stand-in and then, per run:
- a first start on a fresh profile: the time until the page shows its QR code (the stand-in's page
  view "qr"); the stand-in then scans it and the time until the relay's connected notice reaches the
  stand-in is taken too;
- the relay is ended in order (SIGTERM) and started again on the same profile: the time until the
  page is logged in without a QR code, and until the connected notice of this start arrives.
Needs a display: run it under xvfb-run.

Prints one line per run: start_times run=.. qr_ms=.. first_connected_ms=.. kept_loggedin_ms=..
kept_connected_ms=..
(a kept login that showed a QR code would never log in: nobody scans it the second time)
"""

import os
import shutil
import signal
import sys
import tempfile
import time

from relay_bench import call, end, install, start, start_standin


def fail(text):
    print(f"start_times: {text}", file=sys.stderr)
    sys.exit(1)


def sent_texts(base):
    return call(base, "control/sent?kind=text").get("count", 0)


def main():
    if len(sys.argv) < 2 or not os.path.isfile(sys.argv[1]):
        fail("usage: start_times.py <Parlomat.exe> [runs]")
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    if not os.environ.get("DISPLAY"):
        fail("no display; run it under xvfb-run")

    work = tempfile.mkdtemp(prefix="start-times-", dir=os.path.dirname(program))
    server, base = start_standin(work)
    relay = None
    ok = False
    try:
        if not base:
            fail("the stand-in did not say its port")
        for run in range(1, runs + 1):
            run_dir = os.path.join(work, f"run{run}")
            folder, relay_path = install(program, run_dir, base)
            log_path = os.path.join(run_dir, "relay.log")

            notices = sent_texts(base)
            began = time.monotonic()
            relay = start(relay_path, folder, log_path)
            if not call(base, "control/state?until=qr&timeout=120000")["waited"]:
                fail(f"no QR code (log: {log_path})")
            qr_ms = (time.monotonic() - began) * 1000
            call(base, "control/login", "POST")
            if not call(base, f"control/sent?kind=text&min={notices + 1}&timeout=120000")["waited"]:
                fail(f"no connected notice after the scan (log: {log_path})")
            first_connected_ms = (time.monotonic() - began) * 1000
            end(relay, 60)
            relay = None

            notices = sent_texts(base)
            began = time.monotonic()
            relay = start(relay_path, folder, log_path)
            if not call(base, "control/state?until=loggedIn&timeout=120000")["waited"]:
                fail(f"the kept login did not come back (log: {log_path})")
            kept_loggedin_ms = (time.monotonic() - began) * 1000
            if not call(base, f"control/sent?kind=text&min={notices + 1}&timeout=120000")["waited"]:
                fail(f"no connected notice with the kept login (log: {log_path})")
            kept_connected_ms = (time.monotonic() - began) * 1000
            end(relay, 60)
            relay = None
            # Unlink the session so that the next run begins with a QR code again.
            call(base, "control/logout", "POST")
            print(
                f"start_times run={run} qr_ms={qr_ms:.0f} first_connected_ms={first_connected_ms:.0f} "
                f"kept_loggedin_ms={kept_loggedin_ms:.0f} kept_connected_ms={kept_connected_ms:.0f}",
                flush=True,
            )
        ok = True
    finally:
        if relay:
            end(relay, 60)
        end(server, 10)
        if ok:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(f"start_times: the installation is kept in {work}", file=sys.stderr)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
