#!/usr/bin/env python3
"""Turns the result files of scripts/bench into Markdown tables and puts each one into
docs/performance.md between its markers <!-- bench:NAME --> and <!-- /bench:NAME -->, keeping
all other text as it is.

    write_tables.py RESULTS_DIR DOC
"""
import json
import os
import re
import sys


def read_keys(path):
    values = {}
    if not os.path.exists(path):
        return values
    with open(path) as f:
        for line in f:
            if "=" in line:
                key, _, value = line.strip().partition("=")
                values[key] = value
    return values


def number(values, key, default=None):
    try:
        return float(values[key])
    except (KeyError, ValueError):
        return default


def median(path):
    """The median of the numbers in a file, one a line (the lower one of an even count)."""
    if not os.path.exists(path):
        return None
    with open(path) as f:
        values = sorted(float(line) for line in f if line.strip())
    return values[(len(values) + 1) // 2 - 1] if values else None


def cpu_share(ticks, clock_ticks, elapsed_ms):
    """CPU time in clock ticks as a share of one core over elapsed_ms of wall time."""
    if ticks is None or not clock_ticks or not elapsed_ms:
        return None
    return ticks / clock_ticks / (elapsed_ms / 1000)


def fmt(value, digits=1):
    return "-" if value is None else f"{value:.{digits}f}"


def ratio(value, reference):
    if value is None or not reference:
        return "-"
    return f"{value / reference:.2f}x"


def table(header, rows):
    out = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    out += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(out)


def machine(results):
    m = read_keys(os.path.join(results, "machine.txt"))
    rows = [[k, m.get(k, "-")] for k in ("date", "nproc", "cpu", "build_type", "build_dir", "qt", "kernel")]
    return table(["what", "value"], rows)


def relay_rows(r, label, clock_ticks):
    p50, p99, mx = number(r, "relay_p50_ms"), number(r, "relay_p99_ms"), number(r, "relay_max_ms")
    cpu = cpu_share(number(r, "zantor_ticks"), clock_ticks, number(r, "elapsed_ms"))
    return [
        [label, "games completed per minute (5 games at a time)", fmt(number(r, "games_per_minute")), "-", "-"],
        [label, "games completed / aborted / unfinished",
         f"{r.get('games_completed', '-')} / {r.get('games_aborted', '-')} / {r.get('games_unfinished', '-')}", "-", "-"],
        [label, "records checked / wrong / lost",
         f"{r.get('records_checked', '-')} / {r.get('records_wrong', '-')} / {r.get('records_lost', '-')}", "- / 0 / 0", "-"],
        [label, "moves relayed", r.get("moves_relayed", "-"), "-", "-"],
        [label, "relay p50 (Move sent to OpponentMove received)", fmt(p50) + " ms", "50 ms (half a poll)", ratio(p50, 50)],
        [label, "relay p99", fmt(p99) + " ms", "100 ms (one poll)", ratio(p99, 100)],
        [label, "relay max", fmt(mx) + " ms", "100 ms (one poll)", ratio(mx, 100)],
        [label, "Zantor CPU, share of one core", fmt(cpu * 100 if cpu is not None else None, 2) + " %", "-", "-"],
    ]


def relay(results):
    rows, commands = [], []
    clock_ticks = number(read_keys(os.path.join(results, "machine.txt")), "clk_tck")
    for name, label in (("think", "think 0-250 ms"), ("instant", "instant answer")):
        r = read_keys(os.path.join(results, f"load-{name}.txt"))
        if r:
            rows += relay_rows(r, label, clock_ticks)
            commands.append("`" + r.get("command", "bench_zantor_load") + "`")
    if not rows:
        return "(not run)"
    return "Commands: " + "; ".join(commands) + "\n\n" + table(["clients", "figure", "value", "reference", "ratio"], rows)


def tick(results):
    path = os.path.join(results, "poll_tick.json")
    if not os.path.exists(path):
        return "(not run)"
    with open(path) as f:
        data = json.load(f)
    times = {}
    for b in data.get("benchmarks", []):
        name = b["name"].split("/")[0]
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b.get("time_unit", "us")]
        times[name] = b["real_time"] * scale
    idle, idle_floor = times.get("BM_PollTickIdle"), times.get("BM_ReceiveFloorWouldBlock")
    busy, busy_floor = times.get("BM_PollTickTenRecords"), times.get("BM_ReceiveFloorTenRecords")
    rows = [
        ["ten connections idle", fmt(idle, 2) + " µs", "ten receives that would block", fmt(idle_floor, 2) + " µs", ratio(idle, idle_floor)],
        ["ten connections, one record each", fmt(busy, 2) + " µs", "ten receives of 196 bytes", fmt(busy_floor, 2) + " µs", ratio(busy, busy_floor)],
    ]
    cmd = read_keys(os.path.join(results, "poll_tick.txt")).get("command", "bench_poll_tick")
    return f"Command: `{cmd}`\n\n" + table(["tick", "time per tick", "floor", "floor time", "ratio"], rows)


def idle(results):
    r = read_keys(os.path.join(results, "idle.txt"))
    clock_ticks = number(read_keys(os.path.join(results, "machine.txt")), "clk_tck")
    elapsed_ms = number(r, "elapsed_ms")
    seconds = fmt(elapsed_ms / 1000 if elapsed_ms is not None else None)
    rows = []
    for key, label in (("zantor10", "Zantor, enabled, ten connected idle clients (table full)"),
                       ("zantor9", "Zantor, enabled, nine connected idle clients"),
                       ("zantor0", "Zantor, enabled, no client"),
                       ("vorremund", "Vorremund alone (becomes Master, heartbeat every 5 s)")):
        share = cpu_share(number(r, key + "_ticks"), clock_ticks, elapsed_ms)
        rows.append([label, r.get(key + "_ticks", "-"), seconds,
                     fmt(share * 100 if share is not None else None, 3) + " %"])
    cmd = r.get("command", "scripts/bench")
    return f"Command: `{cmd}`\n\n" + table(["program", "CPU ticks (utime+stime)", "seconds", "share of one core"], rows)


def startup(results):
    r = read_keys(os.path.join(results, "startup.txt"))

    def medians(key):
        return (median(os.path.join(results, f"startup-{key}.ms")),
                median(os.path.join(results, f"startup-{key}.kb")))

    floor_ms, floor_kb = medians("empty")
    rows = []
    for key, label in (("empty", "empty Qt dialog (floor)"), ("Zantor", "Zantor"), ("Quillet", "Quillet"),
                       ("Vorremund", "Vorremund"), ("Kestrune", "Kestrune")):
        ms, kb = medians(key)
        rows.append([label, fmt(ms, 0) + " ms", ratio(ms, floor_ms), fmt(kb / 1024 if kb else None, 1) + " MiB",
                     ratio(kb, floor_kb)])
    launch = median(os.path.join(results, "startup-launch.ms"))
    note = (f"Median of {r.get('runs', '-')} starts each. Host launch overhead (the simulated host's "
            f"`ip netns exec`/`unshare`/`mount` wrapper running `true`): {fmt(launch, 0)} ms, included in every row.")
    cmd = r.get("command", "scripts/bench")
    return f"Command: `{cmd}`\n\n" + table(["program", "start to window shown", "ratio", "peak RSS (VmHWM)", "ratio"], rows) + "\n\n" + note


def eventlist(results):
    path = os.path.join(results, "event_list.json")
    if not os.path.exists(path):
        return "(not run)"
    with open(path) as f:
        data = json.load(f)
    rows = []
    for b in data.get("benchmarks", []):
        lines = int(b["name"].split("/")[1])
        first, last = b.get("first1000_us_per_line"), b.get("last1000_us_per_line")
        rows.append([f"{lines:,}", fmt(first, 1) + " µs", fmt(last, 1) + " µs", ratio(last, first),
                     fmt(b.get("us_per_line"), 1) + " µs", fmt(b.get("bytes_per_line"), 0) + " B"])
    cmd = read_keys(os.path.join(results, "event_list.txt")).get("command", "bench_event_list")
    return f"Command: `{cmd}`\n\n" + table(
        ["lines", "first 1000: per line", "last 1000: per line", "last / first", "mean per line", "memory per line"], rows)


def election(results):
    path = os.path.join(results, "election.md")
    if not os.path.exists(path):
        return "(not run)"
    cmd = read_keys(os.path.join(results, "election.txt")).get("command", "bench_election_sim")
    with open(path) as f:
        return f"Command: `{cmd}`\n\n" + f.read().strip()


SECTIONS = {"machine": machine, "relay": relay, "tick": tick, "idle": idle, "startup": startup,
            "eventlist": eventlist, "election": election}


def main():
    results, doc = sys.argv[1], sys.argv[2]
    with open(doc) as f:
        text = f.read()
    for name, build in SECTIONS.items():
        start, end = "<!-- bench:%s -->" % name, "<!-- /bench:%s -->" % name
        pattern = re.compile(re.escape(start) + r".*?" + re.escape(end), re.S)
        if pattern.search(text):
            body = build(results)
            text = pattern.sub(lambda m: start + "\n" + body + "\n" + end, text)
    with open(doc, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
