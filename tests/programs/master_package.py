#!/usr/bin/env python3
"""What master_package.sh samples and judges, on the monotonic clock that every namespace shares.

  master_package.py sample RUN ADDRESS
      Every 0.2 s, one line to RUN/samples: the time, the hosts (containers) that hold ADDRESS,
      those where zantor-server runs, and those whose network is cut. RUN/hosts holds a line
      "NAME PID" for each container that runs (PID: its systemd, as this namespace sees it), RUN/cut
      the names of the cut ones; both are read at each sample. Ends when RUN/stop exists.
  master_package.py probe RUN ADDRESS DIRECTORY
      On a host of the LAN (as root), every 0.2 s, one line to RUN/probes: the time, whether
      ADDRESS answered an ICMP echo after this host's ARP entry for it was flushed, the MAC address that answered
      the ARP request, and the address that DIRECTORY (the Directory Service) gives GameServer.
  master_package.py now
      Prints the time on the same clock.
  master_package.py judge RUN
      Reads RUN/samples and RUN/events (lines "TIME restore HOST"), prints each time that two hosts
      that can reach each other held the address or ran Zantor, and fails when one lasted longer
      than 2 s, or 7 s after a cut network came back.
  master_package.py figures RUN LABEL START MASTER MAC MASTER_ADDRESS VICTIM
      From the fault at START: when VICTIM (the Master the fault struck) first held neither the
      address nor Zantor, and from when on to the last sample MASTER ran Zantor, the Directory
      Service gave its address, and the service address answered with MAC. Prints "LABEL
      released=S server=S directory=S address=S" (seconds after START, "none" when never).
  master_package.py journal-delays JSON_FILE
      From one host's journal (journalctl -o json), the delay from each "state: Master" line of
      the node to vorremund-master.target's start and from each line that leaves Master to its
      stop, within each run of the node; prints "start MS" and "stop MS" lines.
"""

import json
import os
import socket
import struct
import subprocess
import sys
import time

PERIOD_S = 0.2
DIRECTORY_PORT = 8008
ANSWER_PORT = 8002
RECORD_LENGTH = 50
HANDOVER_WINDOW_S = 2.0
RESTORE_WINDOW_S = 7.0
ICMP_ECHO_REQUEST = 8
ICMP_ECHO_REPLY = 0
# Three ARP requests go out in this time, should the first be lost.
ECHO_TIMEOUT_S = 1.0


def read_lines(path):
    try:
        with open(path) as f:
            return [line.split() for line in f if line.strip()]
    except FileNotFoundError:
        return []


def holds_address(pid, address):
    """The address is one of the namespace's own: fib_trie lists it as a /32 host LOCAL leaf."""
    try:
        with open(f"/proc/{pid}/net/fib_trie") as f:
            lines = f.read().splitlines()
    except OSError:
        return False
    for i, line in enumerate(lines[:-1]):
        if line.strip().endswith("-- " + address) and "/32 host LOCAL" in lines[i + 1]:
            return True
    return False


def net_namespace(pid):
    try:
        return os.readlink(f"/proc/{pid}/ns/net")
    except OSError:
        return None


def zantor_namespaces():
    found = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as f:
                if f.read().strip() != "zantor-server":
                    continue
        except OSError:
            continue
        namespace = net_namespace(entry)
        if namespace:
            found.add(namespace)
    return found


def sample(run, address):
    with open(os.path.join(run, "samples"), "a", buffering=1) as out:
        while not os.path.exists(os.path.join(run, "stop")):
            started = time.monotonic()
            hosts = {name: pid for name, pid in read_lines(os.path.join(run, "hosts"))}
            cut = {row[0] for row in read_lines(os.path.join(run, "cut"))}
            zantor = zantor_namespaces()
            holders, servers = [], []
            for name, pid in sorted(hosts.items()):
                namespace = net_namespace(pid)
                if namespace is None:
                    continue
                if holds_address(pid, address):
                    holders.append(name)
                if namespace in zantor:
                    servers.append(name)
            out.write(f"{started:.3f} addr={','.join(holders)} zantor={','.join(servers)} "
                      f"cut={','.join(sorted(cut))}\n")
            time.sleep(max(0.0, PERIOD_S - (time.monotonic() - started)))


def resolve(directory):
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        receiver.bind(("0.0.0.0", ANSWER_PORT))
        receiver.settimeout(0.15)
        sender.sendto(b"RESOLVE:GameServer".ljust(RECORD_LENGTH, b"\0"), (directory, DIRECTORY_PORT))
        data = receiver.recv(64)
        if len(data) < 8 or data[:4] == bytes(4):
            return "none"
        return socket.inet_ntoa(data[:4]) + ":" + str(struct.unpack("<I", data[4:8])[0])
    except OSError:
        return "none"
    finally:
        sender.close()
        receiver.close()


def neighbour_mac(address):
    shown = subprocess.run(["ip", "neigh", "show", address, "dev", "eth0"], capture_output=True, text=True).stdout
    words = shown.split()
    return words[words.index("lladdr") + 1] if "lladdr" in words else "none"


def checksum(data):
    total = sum(struct.unpack(f"!{len(data) // 2}H", data))
    total = (total >> 16) + (total & 0xFFFF)
    total += total >> 16
    return ~total & 0xFFFF


def echo(address, sequence=[0]):
    """One ICMP echo request (a raw socket: the probe runs as root); True when its reply came
    within ECHO_TIMEOUT_S. The kernel resolves the address by ARP first."""
    sequence[0] = (sequence[0] + 1) & 0xFFFF
    identifier = os.getpid() & 0xFFFF
    header = struct.pack("!BBHHH", ICMP_ECHO_REQUEST, 0, 0, identifier, sequence[0])
    payload = b"master-package"
    request = struct.pack("!BBHHH", ICMP_ECHO_REQUEST, 0, checksum(header + payload), identifier,
                          sequence[0]) + payload
    with socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP) as sock:
        sock.settimeout(ECHO_TIMEOUT_S)
        sock.sendto(request, (address, 0))
        deadline = time.monotonic() + ECHO_TIMEOUT_S
        while time.monotonic() < deadline:
            try:
                packet, source = sock.recvfrom(1024)
            except (socket.timeout, OSError):
                return False
            header_length = (packet[0] & 0x0F) * 4
            kind, _, _, got_identifier, got_sequence = struct.unpack(
                "!BBHHH", packet[header_length:header_length + 8])
            if (source[0] == address and kind == ICMP_ECHO_REPLY and got_identifier == identifier
                    and got_sequence == sequence[0]):
                return True
    return False


def probe(run, address, directory):
    with open(os.path.join(run, "probes"), "a", buffering=1) as out:
        while not os.path.exists(os.path.join(run, "stop")):
            started = time.monotonic()
            subprocess.run(["ip", "neigh", "flush", "to", address, "dev", "eth0"], capture_output=True)
            answered = echo(address)
            mac = neighbour_mac(address) if answered else "none"
            out.write(f"{started:.3f} ping={'ok' if answered else 'no'} mac={mac} "
                      f"resolve={resolve(directory)}\n")
            time.sleep(max(0.0, PERIOD_S - (time.monotonic() - started)))


def fields(line):
    words = line.split()
    row = {"t": float(words[0])}
    for word in words[1:]:
        key, _, value = word.partition("=")
        row[key] = value
    return row


def read_rows(path):
    with open(path) as f:
        return [fields(line) for line in f if line.strip()]


def names(value):
    return set(filter(None, value.split(",")))


def judge(run):
    rows = read_rows(os.path.join(run, "samples"))
    restores = [float(row[0]) for row in read_lines(os.path.join(run, "events")) if row[1] == "restore"]
    failures = 0
    for kind in ("addr", "zantor"):
        start = None
        for index, row in enumerate(rows + [None]):
            reachable = names(row[kind]) - names(row["cut"]) if row else set()
            if len(reachable) >= 2 and start is None:
                start, who = row["t"], sorted(reachable)
            elif len(reachable) < 2 and start is not None:
                # Up to the last sample that saw both, plus the sample period it may have lasted.
                length = rows[index - 1]["t"] - start + PERIOD_S
                after_restore = any(0 <= start - t <= RESTORE_WINDOW_S for t in restores)
                allowed = RESTORE_WINDOW_S if after_restore else HANDOVER_WINDOW_S
                verdict = "ok" if length <= allowed else "FAIL"
                if verdict == "FAIL":
                    failures += 1
                what = "held the address" if kind == "addr" else "ran Zantor"
                print(f"{verdict}: {' and '.join(who)} both {what} for {length:.1f} s "
                      f"(allowed {allowed:.0f} s{' after a restore' if after_restore else ''})")
                start = None
    print(f"samples: {len(rows)} over {rows[-1]['t'] - rows[0]['t']:.0f} s" if rows else "samples: none")
    return 1 if failures else 0


def steady_since(rows, start, holds):
    """The time from which every row after START holds, or None."""
    since = None
    for row in rows:
        if row["t"] < start:
            continue
        if holds(row):
            if since is None:
                since = row["t"]
        else:
            since = None
    return since


def first_since(rows, start, holds):
    return next((row["t"] for row in rows if row["t"] >= start and holds(row)), None)


def figures(run, label, start, master, mac, master_address, victim):
    start = float(start)
    samples = read_rows(os.path.join(run, "samples"))
    probes = read_rows(os.path.join(run, "probes"))
    server = steady_since(samples, start, lambda row: master in names(row["zantor"]))
    released = first_since(samples, start,
                           lambda row: victim not in names(row["addr"]) | names(row["zantor"]))
    directory = steady_since(probes, start, lambda row: row["resolve"] == master_address + ":8000")
    address = steady_since(probes, start, lambda row: row["ping"] == "ok" and row["mac"] == mac)

    def seconds(t):
        return "none" if t is None else f"{t - start:.1f}"

    print(f"{label} released={seconds(released)} server={seconds(server)} directory={seconds(directory)} "
          f"address={seconds(address)}")


def journal_delays(path):
    node, target = [], []
    with open(path) as f:
        for line in f:
            entry = json.loads(line)
            # Milliseconds; one boot's journal at a time (the monotonic clock starts again).
            when = int(entry.get("__MONOTONIC_TIMESTAMP", "0")) / 1000.0
            message = entry.get("MESSAGE", "")
            if entry.get("SYSLOG_IDENTIFIER") == "vorremund" and str(message).startswith("state: "):
                node.append((when, message[len("state: "):], (entry.get("_BOOT_ID"), entry.get("_PID"))))
            elif entry.get("UNIT") == "vorremund-master.target" and entry.get("JOB_RESULT") == "done":
                target.append((when, entry.get("JOB_TYPE")))
    was_master, run = False, None
    for when, state, invocation in node:
        # A node that starts again (restarted, or the host booted) starts from Slave: what its run
        # before held went with that run (BindsTo=), without a line.
        if invocation != run:
            was_master, run = False, invocation
        is_master = state == "Master"
        if is_master != was_master:
            wanted = "start" if is_master else "stop"
            done = next((t for t, job in target if job == wanted and t >= when), None)
            print(f"{wanted} {'none' if done is None else f'{done - when:.0f}'}")
        was_master = is_master
    return 0


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "sample" and len(argv) == 4:
        sample(argv[2], argv[3])
    elif command == "probe" and len(argv) == 5:
        probe(argv[2], argv[3], argv[4])
    elif command == "now" and len(argv) == 2:
        print(f"{time.monotonic():.3f}")
    elif command == "judge" and len(argv) == 3:
        return judge(argv[2])
    elif command == "figures" and len(argv) == 9:
        figures(*argv[2:])
    elif command == "journal-delays" and len(argv) == 3:
        return journal_delays(argv[2])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
