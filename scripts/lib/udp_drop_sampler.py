#!/usr/bin/env python3
"""Samples, every 100 ms, where a group of election nodes loses datagrams and what the machine
is doing meanwhile, for scripts/lib/election_scale.sh.

  udp_drop_sampler.py OUT STOP_FILE LIMIT_S WATCHER_PID NODE_PID...

Each line of OUT is one sample:
  ms  node_rcvbuf_errors  watcher_rcvbuf_errors  cpu_total  cpu_busy  cpu_softirq  node_run_wait_ns  nodes
- ms: epoch milliseconds;
- the RcvbufErrors of the Udp counters summed over the nodes' network namespaces (read through
  /proc/PID/net/snmp, so no process is started per host), and the watcher's own;
- the machine's processor time from /proc/stat in clock ticks: all, busy (user, nice, system,
  irq, softirq) and softirq alone;
- the time the nodes spent runnable but waiting for a processor (/proc/PID/schedstat), summed
  over the nodes still running, and how many those are.
Stops when STOP_FILE exists or after LIMIT_S seconds.
"""
import os
import sys
import time


def udp_rcvbuf_errors(pid):
    try:
        with open(f"/proc/{pid}/net/snmp") as f:
            udp = [line.split() for line in f if line.startswith("Udp:")]
    except OSError:
        return None
    if len(udp) < 2:
        return None
    return int(udp[1][udp[0].index("RcvbufErrors")])


def run_wait_ns(pid):
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[1])
    except (OSError, IndexError, ValueError):
        return None


def processor():
    with open("/proc/stat") as f:
        fields = [int(v) for v in f.readline().split()[1:]]
    user, nice, system, idle, iowait, irq, softirq, steal = (fields + [0] * 8)[:8]
    busy = user + nice + system + irq + softirq
    return busy + idle + iowait + steal, busy, softirq


def main(argv):
    if len(argv) < 5:
        sys.stderr.write(__doc__)
        return 2
    out, stop, limit, watcher = argv[1], argv[2], float(argv[3]), argv[4]
    nodes = argv[5:]
    deadline = time.monotonic() + limit
    with open(out, "a") as log:
        while not os.path.exists(stop) and time.monotonic() < deadline:
            now = int(time.time() * 1000)
            errors = [e for e in (udp_rcvbuf_errors(p) for p in nodes) if e is not None]
            waits = [w for w in (run_wait_ns(p) for p in nodes) if w is not None]
            total, busy, softirq = processor()
            watcher_errors = udp_rcvbuf_errors(watcher)
            log.write(f"{now} {sum(errors)} {watcher_errors if watcher_errors is not None else '-'} "
                      f"{total} {busy} {softirq} {sum(waits)} {len(waits)}\n")
            log.flush()
            time.sleep(0.1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
