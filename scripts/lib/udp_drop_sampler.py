#!/usr/bin/env python3
"""Samples, every 100 ms, where a group of election nodes loses datagrams and what the machine
is doing meanwhile, for scripts/lib/election_scale.sh.

  udp_drop_sampler.py OUT STOP_FILE LIMIT_S WATCHER_PID NODE_PID...

Each line of OUT is one sample:
  ms_start ms_end node_rcvbuf_errors watcher_rcvbuf_errors node_run_wait_ns nodes
  cpu_total cpu_busy cpu_softirq cpu_steal per_cpu
- ms_start, ms_end: epoch milliseconds before and after the sample was read (with many nodes on
  a loaded machine a sample takes a while);
- the RcvbufErrors of the Udp counters summed over the nodes' network namespaces (read through
  /proc/PID/net/snmp, so no process is started per host), and the watcher's own ('-' when it
  cannot be read);
- the time the nodes spent runnable but waiting for a processor (/proc/PID/schedstat), summed
  over the nodes still running, and how many those are;
- the machine's processor time from /proc/stat, read at ms_start, in clock ticks: all, busy
  (user, nice, system, irq, softirq), softirq alone and stolen by the hypervisor; per_cpu is
  BUSY/ALL for each processor, joined by commas.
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


def ticks(fields):
    """All and busy ticks of one /proc/stat cpu line's numbers."""
    user, nice, system, idle, iowait, irq, softirq, steal = (fields + [0] * 8)[:8]
    busy = user + nice + system + irq + softirq
    return busy + idle + iowait + steal, busy, softirq, steal


def processor():
    """The machine's line and one BUSY/ALL per processor."""
    machine, per_cpu = None, []
    with open("/proc/stat") as f:
        for line in f:
            name, *values = line.split()
            if name == "cpu":
                machine = ticks([int(v) for v in values])
            elif name.startswith("cpu"):
                total, busy, _, _ = ticks([int(v) for v in values])
                per_cpu.append(f"{busy}/{total}")
    return machine, ",".join(per_cpu)


def main(argv):
    if len(argv) < 5:
        sys.stderr.write(__doc__)
        return 2
    out, stop, limit, watcher = argv[1], argv[2], float(argv[3]), argv[4]
    nodes = argv[5:]
    deadline = time.monotonic() + limit
    with open(out, "a") as log:
        while not os.path.exists(stop) and time.monotonic() < deadline:
            start = int(time.time() * 1000)
            (total, busy, softirq, steal), per_cpu = processor()
            errors = [e for e in (udp_rcvbuf_errors(p) for p in nodes) if e is not None]
            waits = [w for w in (run_wait_ns(p) for p in nodes) if w is not None]
            watcher_errors = udp_rcvbuf_errors(watcher)
            end = int(time.time() * 1000)
            log.write(f"{start} {end} {sum(errors)} {watcher_errors if watcher_errors is not None else '-'} "
                      f"{sum(waits)} {len(waits)} {total} {busy} {softirq} {steal} {per_cpu}\n")
            log.flush()
            time.sleep(0.1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
