#!/usr/bin/env python3
"""Turns the result files of scripts/bench into Markdown tables and puts each one into
docs/performance.md between its markers <!-- bench:NAME --> and <!-- /bench:NAME -->, keeping
all other text as it is. scripts/bench records raw samples only (clock stamps, CPU tick counts,
one line per start); the differences, medians, minimums and CPU shares are taken here.

    write_tables.py RESULTS_DIR DOC
"""
import json
import os
import re
import statistics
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


def integer(values, key):
    try:
        return int(values[key])
    except (KeyError, ValueError):
        return None


def difference(values, key):
    """KEY_end - KEY_start of two raw counts or clock stamps, None if one is missing."""
    start, end = integer(values, key + "_start"), integer(values, key + "_end")
    return None if start is None or end is None else end - start


def read_samples(path):
    """The lines of a sample file, each a list of integers; None if the file does not exist."""
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return [[int(field) for field in line.split()] for line in f if line.strip()]


def median(values):
    """The middle one of the sorted values, the lower one of an even count (so always one of the
    samples); None if there are none."""
    return statistics.median_low(values) if values else None


def cpu_share(ticks, clock_ticks, elapsed_ms, digits):
    """CPU time in clock ticks as a share of one core over elapsed_ms of wall time, kept to DIGITS
    decimals (the percentages in the tables are taken from that)."""
    if ticks is None or not clock_ticks or not elapsed_ms:
        return None
    return round(ticks / clock_ticks / (elapsed_ms / 1000), digits)


def clock_ticks(results):
    return integer(read_keys(os.path.join(results, "machine.txt")), "clk_tck")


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
    # A run of one benchmark only (scripts/bench --only) leaves the machine of the whole run.
    if not m:
        return None
    rows = [[k, m.get(k, "-")] for k in ("date", "nproc", "cpu", "build_type", "build_dir", "qt", "kernel")]
    return table(["what", "value"], rows)


BUILDS = (("before", "before"), ("after", "after"))


def relay_figures(r, hz):
    cpu = cpu_share(difference(r, "zantor_ticks"), hz, difference(r, "clock_ms"), 5)
    return {
        "games": fmt(number(r, "games_per_minute")),
        "outcome": f"{r.get('games_completed', '-')} / {r.get('games_aborted', '-')} / {r.get('games_unfinished', '-')}",
        "records": f"{r.get('records_checked', '-')} / {r.get('records_wrong', '-')} / {r.get('records_lost', '-')}",
        "moves": r.get("moves_relayed", "-"),
        "p50": number(r, "relay_p50_ms"), "p99": number(r, "relay_p99_ms"), "max": number(r, "relay_max_ms"),
        "cpu": fmt(cpu * 100 if cpu is not None else None, 2) + " %",
    }


def relay(results):
    """One row per figure, the reference build and this one side by side, each ratio to the same
    reference (half a poll or one poll)."""
    rows, commands = [], []
    hz = clock_ticks(results)
    for name, label in (("think", "think 0-300 ms"), ("instant", "instant answer")):
        runs = {b: read_keys(os.path.join(results, f"load-{name}-{b}.txt")) for b, _ in BUILDS}
        runs = {b: r for b, r in runs.items() if r}
        if not runs:
            continue
        figures = {b: relay_figures(r, hz) for b, r in runs.items()}
        commands.append("`" + runs.get("after", next(iter(runs.values()))).get("command", "bench_zantor_load") + "`")

        def cell(b, key, unit=""):
            if b not in figures:
                return "-"
            v = figures[b][key]
            return (fmt(v) + unit) if isinstance(v, float) or v is None else v

        def rat(b, key, reference):
            return ratio(figures[b][key], reference) if b in figures else "-"

        for key, what in (("games", "games completed per minute (5 games at a time)"),
                          ("outcome", "games completed / aborted / unfinished"),
                          ("records", "records checked / wrong / lost"), ("moves", "moves relayed")):
            rows.append([label, what, cell("before", key), cell("after", key),
                         "- / 0 / 0" if key == "records" else "-", "-", "-"])
        for key, what, reference, ref_text in (
                ("p50", "relay p50 (Move sent to OpponentMove received)", 50, "50 ms (half a poll)"),
                ("p99", "relay p99", 100, "100 ms (one poll)"),
                ("max", "relay max", 100, "100 ms (one poll)")):
            rows.append([label, what, cell("before", key, " ms"), cell("after", key, " ms"), ref_text,
                         rat("before", key, reference), rat("after", key, reference)])
        rows.append([label, "Zantor CPU, share of one core", cell("before", "cpu"), cell("after", "cpu"), "-", "-", "-"])
    if not rows:
        return None
    return "Commands (both builds at the same time, each Zantor with its own load host): " + "; ".join(commands) + \
        "\n\n" + table(["clients", "figure", "before: coarse timers", "after: precise timers", "reference",
                          "ratio before", "ratio after"], rows)


def tick(results):
    path = os.path.join(results, "poll_tick.json")
    if not os.path.exists(path):
        return None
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
    if not r:
        return None
    hz, elapsed_ms = clock_ticks(results), difference(r, "clock_ms")
    rows = []
    for key, label in (("zantor10", "Zantor, enabled, ten connected idle clients (table full)"),
                       ("zantor9", "Zantor, enabled, nine connected idle clients"),
                       ("zantor0", "Zantor, enabled, no client"),
                       ("vorremund", "Vorremund alone (becomes Master, heartbeat every 5 s)"),
                       ("quillet", "Quillet, no Directory Service (asks again every 3 s)"),
                       ("kestrune", "Kestrune (no timers)")):
        row = [label]
        for build, _ in BUILDS:
            ticks = difference(r, f"{key}_{build}_ticks")
            share = cpu_share(ticks, hz, elapsed_ms, 6)
            row += ["-" if ticks is None else ticks, fmt(share * 100 if share is not None else None, 3) + " %"]
        rows.append(row)
    cmd = r.get("command", "scripts/bench")
    seconds = fmt(elapsed_ms / 1000 if elapsed_ms is not None else None, 1)
    return f"Command: `{cmd}`; {seconds} s\n\n" + table(
        ["program", "before: CPU ticks", "before: share of one core", "after: CPU ticks", "after: share of one core"], rows)


def startup(results):
    r = read_keys(os.path.join(results, "startup.txt"))
    if not r:
        return None

    def figures(key):
        """Median and fastest start in ms (each start kept to 0.1 ms) and median VmHWM in kB."""
        stamps = read_samples(os.path.join(results, f"startup-{key}.us")) or []
        starts = [round((mapped - fork) / 1000, 1) for fork, mapped in stamps]
        peaks = [kb for kb, in read_samples(os.path.join(results, f"startup-{key}.kb")) or []]
        return median(starts), min(starts, default=None), median(peaks)

    floor_ms, floor_min, floor_kb = figures("empty")
    rows = [["empty Qt dialog", fmt(floor_ms, 1) + " ms", "1.00x", "-", fmt(floor_min, 1) + " ms", "-",
             fmt(floor_kb / 1024 if floor_kb else None, 1) + " MiB", "1.00x", "-"]]
    for program in ("Zantor", "Quillet", "Vorremund", "Kestrune"):
        same_ms, same_min, same_kb = figures(f"same_{program}")
        for key, label in ((f"same_{program}", f"same widgets as {program} (floor)"),
                           (f"{program}_before", f"{program}, before"), (f"{program}_after", f"{program}, after")):
            ms, least, kb = figures(key)
            if ms is None and kb is None:
                continue
            rows.append([label, fmt(ms, 1) + " ms", ratio(ms, floor_ms), ratio(ms, same_ms),
                         fmt(least, 1) + " ms", ratio(least, same_min),
                         fmt(kb / 1024 if kb else None, 1) + " MiB", ratio(kb, floor_kb), ratio(kb, same_kb)])
    # Each run in whole milliseconds (truncated), then their median.
    launch = median([(end - start) // 1000 for start, end in
                     read_samples(os.path.join(results, "startup-launch.us")) or []])
    note = (f"Median of {r.get('runs', '-')} starts each, all programs and floors started in turns. Host launch "
            f"overhead (the simulated host's `ip netns exec`/`unshare`/`mount` wrapper running `true`): "
            f"{fmt(launch, 0)} ms, included in every row.")
    cmd = r.get("command", "scripts/bench")
    return f"Command: `{cmd}`\n\n" + table(
        ["program", "start to window mapped (median)", "ratio to empty dialog", "ratio to same widgets",
         "fastest start", "ratio to same widgets", "peak RSS (VmHWM)", "ratio to empty dialog", "ratio to same widgets"], rows) + "\n\n" + note


def headless(results):
    """This build's headless Zantor and Vorremund beside their windows, from the start-up and idle
    runs: start to the first line (window: to the window mapped), peak memory, idle CPU."""
    r = read_keys(os.path.join(results, "startup.txt"))
    idle_r = read_keys(os.path.join(results, "idle.txt"))
    if not r and not idle_r:
        return None
    hz, elapsed_ms = clock_ticks(results), difference(idle_r, "clock_ms")

    def figures(key):
        stamps = read_samples(os.path.join(results, f"startup-{key}.us")) or []
        starts = [round((ready - fork) / 1000, 1) for fork, ready in stamps]
        peaks = [kb for kb, in read_samples(os.path.join(results, f"startup-{key}.kb")) or []]
        return median(starts), min(starts, default=None), median(peaks)

    def idle_cells(key):
        ticks = difference(idle_r, f"{key}_ticks")
        share = cpu_share(ticks, hz, elapsed_ms, 6)
        return ["-", "-"] if ticks is None else [ticks, fmt(share * 100 if share is not None else None, 3) + " %"]

    rows = []
    for program, idle_keys in (("Zantor", (("zantor10_after", "zantor10headless_after", "ten idle clients"),
                                           ("zantor0_after", "zantor0headless_after", "no client"))),
                               ("Vorremund", (("vorremund_after", "vorremundheadless_after", "alone"),))):
        window_ms, window_least, window_kb = figures(f"{program}_after")
        ms, least, kb = figures(f"{program}_headless")
        rows.append([f"{program}: start (window: to mapped; headless: to first line), median",
                     fmt(window_ms, 1) + " ms", fmt(ms, 1) + " ms", ratio(ms, window_ms)])
        rows.append([f"{program}: fastest start", fmt(window_least, 1) + " ms", fmt(least, 1) + " ms",
                     ratio(least, window_least)])
        rows.append([f"{program}: peak RSS (VmHWM)", fmt(window_kb / 1024 if window_kb else None, 1) + " MiB",
                     fmt(kb / 1024 if kb else None, 1) + " MiB", ratio(kb, window_kb)])
        for window_key, headless_key, label in idle_keys:
            window_ticks, window_share = idle_cells(window_key)
            ticks, share = idle_cells(headless_key)
            rows.append([f"{program}: idle CPU, {label} (ticks; share of one core)",
                         f"{window_ticks}; {window_share}", f"{ticks}; {share}", "-"])
    runs = r.get("runs", "-")
    seconds = fmt(elapsed_ms / 1000 if elapsed_ms is not None else None, 1)
    return (f"Command: `scripts/bench` (start-up: {runs} starts each, in turns with the windows; idle: "
            f"{seconds} s, at the same time as the windows)\n\n" +
            table(["figure", "window", "headless", "headless / window"], rows))


# The daemons' targets against their floor: peak memory at most 1.3 times the floor's and under
# 6 MiB, start-up at most 1.5 times the floor's.
DAEMON_RSS_FLOOR_RATIO = 1.3
DAEMON_RSS_LIMIT_KB = 6 * 1024
DAEMON_START_FLOOR_RATIO = 1.5
DAEMON_ROWS = (("floor", "floor: UDP socket, sd_notify, one line", "this"),
               ("zantor_server", "zantor-server", "this"),
               ("zantor_handover", "Zantor --headless (hands over to zantor-server)", "this"),
               ("zantor_today", "Zantor --headless", "1.0.0"),
               ("vorremund_node", "vorremund-node", "this"),
               ("vorremund_handover", "Vorremund --headless (hands over to vorremund-node)", "this"),
               ("vorremund_today", "Vorremund --headless", "1.0.0"),
               ("directory_service", "directory-service", "this"),
               ("directory_today", "directory-service", "1.0.0"))
DAEMON_TARGETS = ("zantor_server", "vorremund_node", "directory_service")
INSTALLED_SETS = (("server", "lan-noughts-crosses-server alone"),
                  ("both", "lan-noughts-crosses and lan-noughts-crosses-server"),
                  ("today", "lan-noughts-crosses 1.0.0 (the single package)"))


def daemon_figures(results, key):
    """Median and least start (exec to first line, ms), median VmHWM and median whole-life peak
    (KiB) of one program's daemon-KEY.txt lines "US VMHWM_KB MAXRSS_KB STATUS"; None if absent."""
    samples = read_samples(os.path.join(results, f"daemon-{key}.txt"))
    if not samples:
        return None
    starts = [round(us / 1000, 2) for us, _, _, _ in samples]
    return {"start": median(starts), "least": min(starts), "rss": median([kb for _, kb, _, _ in samples]),
            "maxrss": median([kb for _, _, kb, _ in samples]),
            "statuses": sorted({status for _, _, _, status in samples})}


def installed(results, name):
    """(packages, total KiB, the list) that apt installed for one set, None if not measured."""
    path = os.path.join(results, f"installed-{name}.txt")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        rows = [line.split() for line in f if line.strip()]
    return len(rows), sum(int(size) for _, size in rows), [package for package, _ in rows]


def daemons(results):
    """The Qt-free daemons against the 1.0.0 --headless of the windowed programs and against the
    floor program, and the installed size of the packages on the minimal Debian root."""
    r = read_keys(os.path.join(results, "daemons.txt"))
    if not r:
        return None
    floor = daemon_figures(results, "floor")
    rows = []
    for key, label, build in DAEMON_ROWS:
        f = daemon_figures(results, key)
        if f is None:
            continue
        build_name = f"{r.get('commit', 'this')}" if build == "this" else f"1.0.0 ({r.get('today_commit', '-')})"
        rows.append([label, build_name, fmt(f["start"], 2) + " ms", fmt(f["least"], 2) + " ms",
                     ratio(f["start"], floor and floor["start"]), fmt(f["rss"] / 1024, 1) + " MiB",
                     ratio(f["rss"], floor and floor["rss"]), fmt(f["maxrss"] / 1024, 1) + " MiB",
                     ",".join(str(s) for s in f["statuses"])])
    out = (f"Command: `{r.get('command', 'scripts/bench')}`\n\n" +
           table(["program", "build", "exec to first line, median", "fastest", "/ floor", "peak RSS (VmHWM)",
                  "/ floor", "peak over its life, exec included", "exit status on SIGTERM"], rows))
    if floor:
        verdicts = []
        for key in DAEMON_TARGETS:
            f = daemon_figures(results, key)
            if f is None:
                continue
            rss_ok = f["rss"] <= DAEMON_RSS_FLOOR_RATIO * floor["rss"] and f["rss"] < DAEMON_RSS_LIMIT_KB
            start_ok = f["start"] <= DAEMON_START_FLOOR_RATIO * floor["start"]
            label = next(text for k, text, _ in DAEMON_ROWS if k == key)
            verdicts.append([f"{label}: targets", ("met" if rss_ok else "missed") + f" ({ratio(f['rss'], floor['rss'])}, "
                             f"{fmt(f['rss'] / 1024, 1)} MiB)",
                             ("met" if start_ok else "missed") + f" ({ratio(f['start'], floor['start'])})"])
        out += "\n\n" + table(["daemon", f"peak RSS <= {DAEMON_RSS_FLOOR_RATIO}x floor and < 6 MiB",
                                 f"start <= {DAEMON_START_FLOOR_RATIO}x floor"], verdicts)
    sizes = []
    for name, label in INSTALLED_SETS:
        got = installed(results, name)
        if got is None:
            continue
        count, kb, _ = got
        sizes.append([label, count, fmt(kb / 1024, 1) + " MiB"])
    if sizes:
        out += "\n\n" + table(["installed on the minimal Debian 12 root", "packages apt installs",
                                 "installed size (Installed-Size)"], sizes)
    return out


def eventlist(results):
    path = os.path.join(results, "event_list.json")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        data = json.load(f)
    rows = []
    for b in data.get("benchmarks", []):
        lines = int(b["name"].split("/")[1])
        for prefix, label in (("", "Zantor's event list"), ("bare_", "bare QPlainTextEdit, same settings")):
            first, last = b.get(prefix + "first1000_us_per_line"), b.get(prefix + "last1000_us_per_line")
            rows.append([f"{lines:,}", label, fmt(first, 1) + " µs", fmt(last, 1) + " µs", ratio(last, first),
                         fmt(b.get(prefix + "us_per_line"), 1) + " µs",
                         fmt(b.get(prefix + "heap_bytes_per_line"), 0) + " B"])
    cmd = read_keys(os.path.join(results, "event_list.txt")).get("command", "bench_event_list")
    return f"Command: `{cmd}` (the two lists take the same lines in turns of 1,000)\n\n" + table(
        ["lines", "list", "first 1000: per line", "last 1000: per line", "last / first", "mean per line",
         "heap per line"], rows)


def election(results):
    path = os.path.join(results, "election.md")
    if not os.path.exists(path):
        return None
    cmd = read_keys(os.path.join(results, "election.txt")).get("command", "bench_election_sim")
    with open(path) as f:
        return f"Command: `{cmd}`\n\n" + f.read().strip()


def scale(results):
    """Real headless Vorremund groups (scripts/lib/election_scale.sh): one row per group size."""
    keys = read_keys(os.path.join(results, "scale.txt"))
    if not keys:
        return None
    ticks = integer(keys, "clock_ticks")
    rows = []
    for run in keys.get("runs", "").split():
        p = f"scale_{run}_"
        size = keys.get(p + "nodes", run) + (" (reference build)" if run.endswith("_before") else "")
        hosts = [k[len(p + "rss_kb_"):] for k in keys if k.startswith(p + "rss_kb_")]

        def per_host(name):
            return [integer(keys, p + name + "_" + h) for h in hosts if integer(keys, p + name + "_" + h) is not None]

        def seconds(start, end):
            a, b = integer(keys, p + start), integer(keys, p + end)
            return None if a is None or b is None else (b - a) / 1000

        before = {k[len(p + "rcvbuf_before_"):]: int(v) for k, v in keys.items() if k.startswith(p + "rcvbuf_before_")}
        after = {k[len(p + "rcvbuf_after_"):]: int(v) for k, v in keys.items() if k.startswith(p + "rcvbuf_after_")}
        drops = sum(after[h] - before.get(h, 0) for h in after) if after else None
        watcher_after = integer(keys, p + "rcvbuf_watcher")
        watcher_drops = None if watcher_after is None else watcher_after - (integer(keys, p + "rcvbuf_watcher_before") or 0)
        rss, pss, cpu = per_host("rss_kb"), per_host("pss_kb"), per_host("cpu_ticks")
        run_s = seconds("released_ms", "settled_ms")

        def mib(values, pick):
            return "-" if not values else fmt(pick(values) / 1024, 1)

        def cpu_s(value):
            return "-" if value is None or not ticks else fmt(value / ticks, 2)

        agreed = f"{'yes' if keys.get(p + 'agreed') == '1' else 'no'} / " \
                 f"{'yes' if keys.get(p + 'failover_agreed') == '1' else 'no'}"
        rows.append([size, fmt(seconds("first_start_ms", "last_start_ms"), 2), fmt(seconds("last_start_ms", "master_ms")),
                     fmt(seconds("kill_ms", "failover_ms")), agreed, keys.get(p + "node_peak", "-"),
                     keys.get(p + "group_peak", "-"), "-" if drops is None else drops,
                     "-" if watcher_drops is None else watcher_drops, keys.get(p + "queue_full_nodes", "-"),
                     f"{mib(rss, median)} / {mib(rss, max)}", mib(pss, median),
                     f"{cpu_s(median(cpu))} / {cpu_s(max(cpu) if cpu else None)} over {fmt(run_s, 0)} s"])
    return f"Kernel receive buffer: rmem_default {keys.get('rmem_default', '-')} bytes, not changed by the node.\n\n" + \
        table(["nodes", "let go within s", "Master s after the last start", "failover s",
               "one sole Master seen (start / failover)", "most from one node in 1 s", "group peak in 1 s",
               "RcvbufErrors, all hosts", "RcvbufErrors, watcher", "nodes that said \"Receive queue full\"",
               "node RSS MiB (median / max)", "node PSS MiB (median)", "node CPU s (median / max)"], rows) + \
        "\n\n" + scale_samples(results, keys)


def read_drop_samples(path):
    """The samples of scripts/lib/udp_drop_sampler.py, one dict each."""
    samples = []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                fields = line.split()
                if len(fields) != 11:
                    continue
                per_cpu = [tuple(int(v) for v in cpu.split("/")) for cpu in fields[10].split(",") if "/" in cpu]
                samples.append({"start": int(fields[0]), "mid": (int(fields[0]) + int(fields[1])) / 2,
                                "drops": int(fields[2]), "watcher": None if fields[3] == "-" else int(fields[3]),
                                "wait": int(fields[4]), "nodes": int(fields[5]), "total": int(fields[6]),
                                "busy": int(fields[7]), "softirq": int(fields[8]), "steal": int(fields[9]),
                                "per_cpu": per_cpu})
    return samples


def drop_steps(samples, released):
    """What happened between each two samples: drops, the machine's shares and the nodes' wait."""
    steps = []
    for a, b in zip(samples, samples[1:]):
        ticks = b["total"] - a["total"]
        if ticks <= 0:
            continue
        busiest = max(((bb - ab) / (bt - at) for (ab, at), (bb, bt) in zip(a["per_cpu"], b["per_cpu"]) if bt > at),
                      default=None)
        seconds = max(0.001, (b["mid"] - a["mid"]) / 1000)
        # A node that ended takes its counters with it: only growth counts.
        steps.append({"at": (b["start"] - released) / 1000, "drops": max(0, b["drops"] - a["drops"]),
                      "watcher": max(0, (b["watcher"] or 0) - (a["watcher"] or 0)),
                      "busy": (b["busy"] - a["busy"]) / ticks, "softirq": (b["softirq"] - a["softirq"]) / ticks,
                      "steal": (b["steal"] - a["steal"]) / ticks, "busiest": busiest,
                      "wait": max(0, b["wait"] - a["wait"]) / max(1, b["nodes"]) / seconds / 1e6})
    return steps


def scale_samples(results, keys):
    """When the hosts' kernel queues overflowed and what the machine did in those steps."""
    rows = []
    for run in keys.get("runs", "").split():
        p = f"scale_{run}_"
        released = integer(keys, p + "released_ms")
        steps = drop_steps(read_drop_samples(os.path.join(results, f"scale_{run}_samples.txt")), released or 0)
        if not steps or released is None:
            continue
        lossy = [st for st in steps if st["drops"] or st["watcher"]]
        longest = max(steps, key=lambda st: st["wait"])

        def mean(group, name):
            values = [st[name] for st in group if st[name] is not None]
            return sum(values) / len(values) if values else None

        def percent(value):
            return "-" if value is None else f"{100 * value:.0f} %"

        def described(group):
            return [percent(mean(group, "busy")), percent(mean(group, "softirq")), percent(mean(group, "steal")),
                    percent(mean(group, "busiest")), fmt(mean(group, "wait"), 0)]

        size = keys.get(p + "nodes", run) + (" (reference build)" if run.endswith("_before") else "")
        if lossy:
            when = ", ".join(f"{st['at']:.1f}" for st in lossy)
            lost = f"{sum(st['drops'] for st in lossy):,} / {sum(st['watcher'] for st in lossy):,}"
            rows.append([size, when, lost] + described(lossy) + [f"{longest['at']:.1f}"] + described([longest]))
        else:
            rows.append([size, "none", "0 / 0"] + ["-"] * 5 + [f"{longest['at']:.1f}"] + described([longest]))
    if not rows:
        return ""
    return "Where the kernel queues overflowed, from samples about every 0.15 s (scripts/lib/udp_drop_sampler.py): " \
        "the steps in which the hosts' or the watcher's RcvbufErrors grew, and what the machine did in them, beside " \
        "the step in which the nodes waited longest for a processor. Processor shares are of the whole machine's " \
        "time, and of the busiest single processor's; the wait is the mean node's time runnable but not run, in " \
        "ms per s.\n\n" + \
        table(["nodes", "steps with drops (s after the release)", "dropped there (hosts / watcher)",
               "busy", "softirq", "stolen", "busiest processor", "node wait ms per s",
               "step of the longest wait (s)", "busy", "softirq", "stolen", "busiest processor",
               "node wait ms per s"], rows)


SECTIONS = {"machine": machine, "relay": relay, "tick": tick, "idle": idle, "startup": startup,
            "headless": headless, "daemons": daemons, "eventlist": eventlist, "election": election,
            "scale": scale}


def rewrite(results, text):
    """TEXT with the table of every marked section replaced by one made from RESULTS."""
    for name, build in SECTIONS.items():
        start, end = "<!-- bench:%s -->" % name, "<!-- /bench:%s -->" % name
        pattern = re.compile(re.escape(start) + r".*?" + re.escape(end), re.S)
        if pattern.search(text):
            body = build(results)
            # A benchmark that was skipped keeps its table from an earlier run.
            if body is None:
                continue
            text = pattern.sub(lambda m: start + "\n" + body + "\n" + end, text)
    return text


def main():
    results, doc = sys.argv[1], sys.argv[2]
    with open(doc) as f:
        text = f.read()
    text = rewrite(results, text)
    with open(doc, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
