#!/usr/bin/python3
"""What the logged-in relay costs while nothing arrives.

Usage: idle_relay.py <Parlomat.exe> [seconds] [settle seconds] [--open n]

Lays out a throw-away installation beside the given program (its copy name comes from the
installation's first folder, and tests ending their own copies under /tmp must not end this one),
starts the WhatsApp Web stand-in, starts the relay under its copy name, logs it in and waits for its
connected notice. After the settling time it measures, over the given number of seconds, the
processor time of the relay and of every process below it (the browser's helpers), from
/proc/<pid>/stat, as a percentage of one core; then their resident (VmRSS) and proportional (Pss)
memory. Needs a display: run it under xvfb-run.

With --open n, the logged-in relay's database gains n messages the page took (each to a customer of
its own) that the phone has not received yet: the relay keeps following each one's delivery while it
rests.

Prints one line: idle_relay seconds=.. processes=.. cpu_percent=.. relay_cpu_percent=.. rss_kib=..
pss_kib=.. relay_pss_kib=.. logged_in=0|1 chromium_processes=.. open=.. (relay_cpu_percent and relay_pss_kib:
the relay process alone, without the browser's processes; chromium_processes: those of the system's
Chromium among them)
"""

import os
import shutil
import signal
import sqlite3
import statistics
import sys
import tempfile
import time

from relay_bench import call, end, install, start, start_standin

TICKS = os.sysconf("SC_CLK_TCK")
CHROMIUM = os.path.realpath("/usr/lib/chromium/chromium")


def fail(text):
    print(f"idle_relay: {text}", file=sys.stderr)
    sys.exit(1)


def stat_of(pid):
    """(parent pid, user+system ticks, start time) or None when the process is gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            text = f.read()
    except OSError:
        return None
    # The command name may hold blanks and parentheses; the fields follow the last ")".
    fields = text[text.rindex(b")") + 2 :].split()
    return int(fields[1]), int(fields[11]) + int(fields[12]), int(fields[19])


def tree(root):
    """{pid: (ticks, start time)} of `root` and every process below it."""
    parents, stats = {}, {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            s = stat_of(int(entry))
            if s:
                parents.setdefault(s[0], []).append(int(entry))
                stats[int(entry)] = s
    found, todo = {}, [root]
    while todo:
        pid = todo.pop()
        if pid in stats:
            found[pid] = stats[pid][1:]
            todo.extend(parents.get(pid, []))
    return found


SAMPLES = 10


def summed(processes):
    """(RSS, PSS) in KiB summed over `processes`; those that ended count nothing."""
    rss = pss = 0
    for pid in processes:
        r, p = memory_kib(pid)
        rss += r
        pss += p
    return rss, pss


def memory_kib(pid):
    values = {"VmRSS:": 0, "Pss:": 0}
    for name in (f"/proc/{pid}/status", f"/proc/{pid}/smaps_rollup"):
        try:
            with open(name) as f:
                for line in f:
                    key = line.split(":", 1)[0] + ":"
                    if key in values:
                        values[key] = int(line.split()[1])
        except OSError:
            pass
    return values["VmRSS:"], values["Pss:"]




def open_messages_in(folder, count):
    """Records `count` messages as the relay records those the page took and that the phone has not
    yet received: the relay follows each one's delivery from then on."""
    now_ms = int(time.time() * 1000)
    rows = []
    for n in range(count):
        number = f"5511{70000000 + n:08d}"
        rows.append((f"true_{number}@c.us_BENCH{n:06d}", f"{number}@c.us", number,
                     f"Feliz aniversario, cliente {n}!", f"ANIVER11{70000000 + n:08d}.ini", "ANIVER", now_ms))
    with sqlite3.connect(folder + "dbprocessamento.sdb", timeout=30) as db:
        db.executemany(
            "INSERT INTO mensagens (id, contato, numero, corpo, arquivo, assunto, tomada, status)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, 1)", rows)


def main():
    args = [a for a in sys.argv[1:]]
    open_messages = 0
    if "--open" in args:
        at = args.index("--open")
        open_messages = int(args[at + 1])
        del args[at : at + 2]
    if not args or not os.path.isfile(args[0]):
        fail("usage: idle_relay.py <Parlomat.exe> [seconds] [settle seconds] [--open n]")
    program = os.path.abspath(args[0])
    seconds = float(args[1]) if len(args) > 1 else 30.0
    settle = float(args[2]) if len(args) > 2 else 15.0
    if not os.environ.get("DISPLAY"):
        fail("no display; run it under xvfb-run")

    work = tempfile.mkdtemp(prefix="idle-relay-", dir=os.path.dirname(program))
    log_path = os.path.join(work, "relay.log")
    server, base = start_standin(work)
    relay = None
    ok = False
    try:
        if not base:
            fail("the stand-in did not say its port")
        folder, relay_path = install(program, work, base)
        relay = start(relay_path, folder, log_path)

        if not call(base, "control/state?until=qr&timeout=90000")["waited"]:
            fail(f"the relay never showed the QR code (log: {log_path})")
        call(base, "control/login", "POST")
        if not call(base, "control/state?until=loggedIn&timeout=90000")["waited"]:
            fail(f"the relay did not log in (log: {log_path})")
        # The connected notice goes to the account itself; after it the intake ticks.
        if not call(base, "control/sent?kind=text&min=1&timeout=90000")["waited"]:
            fail(f"the relay sent no connected notice (log: {log_path})")
        if open_messages:
            open_messages_in(folder, open_messages)
        time.sleep(settle)
        if relay.poll() is not None:
            fail(f"the relay ended (status {relay.returncode}, log: {log_path})")

        before = tree(relay.pid)
        began = time.monotonic()
        # Memory is the median of readings spread over the window: a page's heap rises and falls
        # with its collections, and one reading may catch either.
        readings = []
        for n in range(SAMPLES):
            time.sleep(seconds / SAMPLES)
            readings.append(summed(tree(relay.pid)) + (memory_kib(relay.pid)[1],))
        after = tree(relay.pid)
        elapsed = time.monotonic() - began

        def percent(ticks):
            return 100.0 * ticks / TICKS / elapsed

        ticks = {}
        for pid, (used, started) in after.items():
            earlier = before.get(pid)
            # A process that began during the window counts with all its time.
            ticks[pid] = used - earlier[0] if earlier and earlier[1] == started else used
        rss, pss, relay_pss = (statistics.median(r[i] for r in readings) for i in range(3))
        logged_in = call(base, "control/state")["loggedIn"]
        chromium = 0
        for pid in after:
            try:
                chromium += os.path.realpath(f"/proc/{pid}/exe") == CHROMIUM
            except OSError:
                pass
        print(
            f"idle_relay seconds={elapsed:.1f} processes={len(after)} cpu_percent={percent(sum(ticks.values())):.3f} "
            f"relay_cpu_percent={percent(ticks.get(relay.pid, 0)):.3f} "
            f"rss_kib={rss:.0f} pss_kib={pss:.0f} relay_pss_kib={relay_pss:.0f} "
            f"logged_in={1 if logged_in else 0} chromium_processes={chromium} open={open_messages}"
        )
        ok = True
    finally:
        if relay:
            end(relay, 60)
        end(server, 10)
        if ok:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(f"idle_relay: the installation is kept in {work}", file=sys.stderr)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
