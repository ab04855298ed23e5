#!/usr/bin/env python3
"""The payloads of a packet capture, one line each, without addresses, ports or timing.

    wire_payloads.py udp CAPTURE NAMES
    wire_payloads.py tcp CAPTURE NAMES
    wire_payloads.py election CAPTURE NAMES SPLIT

NAMES is "ADDRESS=NAME,..." and puts a host's name where its address would be. For udp each
distinct (sender, payload) is printed once, in the order of its first datagram: how often a
request is repeated depends on timing, what it holds does not. For tcp each direction of each
connection is put back together by sequence number and cut into 196-byte records; the lines of
one direction come together, the directions sorted by their names:
    udp server 5245474953...
    tcp player1>server 01000000...
For election each datagram to port 8005 falls in stage 1 when it was captured before SPLIT
(seconds since the epoch, as the capture's clock) and in stage 2 from then on; each stage prints,
senders sorted by their names, each sender's payloads in the order sent with a payload repeated
back to back printed once: how many triggers and heartbeats a node sends depends on timing, what
it sends and in which order does not.
    election 1 rank1 01000000
A capture whose frames are not Ethernet/IPv4 is an error (status 1).
"""
import struct
import sys

RECORD_SIZE = 196
ELECTION_PORT = 8005
ETHERNET = 1
PCAP_MAGIC = 0xA1B2C3D4
PCAP_MAGIC_NS = 0xA1B23C4D


def frames(path):
    with open(path, "rb") as capture:
        data = capture.read()
    if len(data) < 24:
        return
    magic, = struct.unpack_from("<I", data, 0)
    if magic not in (PCAP_MAGIC, PCAP_MAGIC_NS):
        raise SystemExit(f"{path}: not a little-endian pcap file")
    link, = struct.unpack_from("<I", data, 20)
    if link != ETHERNET:
        raise SystemExit(f"{path}: link type {link}, not Ethernet")
    offset = 24
    while offset + 16 <= len(data):
        captured, = struct.unpack_from("<I", data, offset + 8)
        yield data[offset + 16:offset + 16 + captured]
        offset += 16 + captured


def stamped_frames(path):
    """(seconds since the epoch, frame) for each frame of a capture."""
    with open(path, "rb") as capture:
        data = capture.read()
    fraction = 1e-9 if len(data) >= 4 and struct.unpack_from("<I", data, 0)[0] == PCAP_MAGIC_NS else 1e-6
    offset = 24
    for frame in frames(path):
        seconds, part = struct.unpack_from("<II", data, offset)
        yield seconds + part * fraction, frame
        offset += 16 + len(frame)


def ipv4(frame):
    """(protocol, source, destination, transport bytes) or None."""
    if len(frame) < 34 or frame[12:14] != b"\x08\x00":
        return None
    ip = frame[14:]
    header = (ip[0] & 0x0F) * 4
    total, = struct.unpack_from(">H", ip, 2)
    source = ".".join(str(b) for b in ip[12:16])
    destination = ".".join(str(b) for b in ip[16:20])
    return ip[9], source, destination, ip[header:total]


def udp_lines(path, names):
    seen = set()
    for frame in frames(path):
        packet = ipv4(frame)
        if not packet or packet[0] != 17:
            continue
        _, source, _, transport = packet
        line = f"udp {names.get(source, source)} {transport[8:].hex()}"
        if line not in seen:
            seen.add(line)
            yield line


def tcp_lines(path, names):
    # flow -> {"start": first sequence number of data, "bytes": {offset: byte}}
    flows = {}
    for frame in frames(path):
        packet = ipv4(frame)
        if not packet or packet[0] != 6:
            continue
        _, source, destination, transport = packet
        sport, dport, seq = struct.unpack_from(">HHI", transport, 0)
        flags = transport[13]
        payload = transport[(transport[12] >> 4) * 4:]
        key = (source, sport, destination, dport)
        flow = flows.setdefault(key, {"start": None, "bytes": {}})
        if flags & 0x02:  # SYN: data starts one after it
            flow["start"] = (seq + 1) & 0xFFFFFFFF
            continue
        if not payload or flow["start"] is None:
            continue
        base = (seq - flow["start"]) & 0xFFFFFFFF
        for i, byte in enumerate(payload):
            flow["bytes"].setdefault(base + i, byte)
    labelled = []
    for (source, _, destination, _), flow in flows.items():
        stream = bytearray()
        while len(stream) in flow["bytes"]:
            stream.append(flow["bytes"][len(stream)])
        label = f"{names.get(source, source)}>{names.get(destination, destination)}"
        labelled.append((label, bytes(stream)))
    for label, stream in sorted(labelled, key=lambda item: item[0]):
        for start in range(0, len(stream), RECORD_SIZE):
            yield f"tcp {label} {stream[start:start + RECORD_SIZE].hex()}"


def election_lines(path, names, split):
    # stage -> sender -> payloads, repeats back to back kept once
    stages = {1: {}, 2: {}}
    for stamp, frame in stamped_frames(path):
        packet = ipv4(frame)
        if not packet or packet[0] != 17:
            continue
        _, source, _, transport = packet
        if struct.unpack_from(">H", transport, 2)[0] != ELECTION_PORT:
            continue
        sent = stages[1 if stamp < split else 2].setdefault(names.get(source, source), [])
        payload = transport[8:].hex()
        if not sent or sent[-1] != payload:
            sent.append(payload)
    for stage, senders in stages.items():
        for sender in sorted(senders):
            for payload in senders[sender]:
                yield f"election {stage} {sender} {payload}"


def main(argv):
    readers = {"udp": udp_lines, "tcp": tcp_lines}
    if not ((len(argv) == 4 and argv[1] in readers) or (len(argv) == 5 and argv[1] == "election")):
        sys.stderr.write(__doc__)
        return 2
    names = dict(pair.split("=", 1) for pair in argv[3].split(",") if pair)
    if argv[1] == "election":
        lines = election_lines(argv[2], names, float(argv[4]))
    else:
        lines = readers[argv[1]](argv[2], names)
    for line in lines:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
