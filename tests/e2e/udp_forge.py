#!/usr/bin/env python3
"""An attacker's datagrams on the simulated LAN (only for its namespaces).

    udp_forge.py send TO_ADDRESS TO_PORT HEX [FROM_ADDRESS:FROM_PORT]
        Sends the bytes HEX once. With FROM, the datagram carries that source address and port
        (a raw socket writes the IPv4 and UDP headers itself), as a host that forges its
        sender would send it.
    udp_forge.py pick CAPTURE FROM_ADDRESS SIZE [NTH]
        Prints "PORT HEX" of the NTH (default 1st) datagram of SIZE bytes that FROM_ADDRESS
        sent in the capture (wire_payloads.py reads it).
"""
import os
import socket
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire_payloads  # noqa: E402  (beside this file)


def send(to_address, to_port, payload, source):
    if source is None:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
            sock.sendto(payload, (to_address, to_port))
        return
    from_address, from_port = source
    udp = struct.pack(">HHHH", from_port, to_port, 8 + len(payload), 0) + payload
    # Total length and checksum are filled in by the kernel; UDP's checksum 0 means none.
    header = struct.pack(">BBHHHBBH4s4s", 0x45, 0, 0, 0, 0, 64, socket.IPPROTO_UDP, 0,
                         socket.inet_aton(from_address), socket.inet_aton(to_address))
    with socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW) as sock:
        sock.setsockopt(socket.IPPROTO_IP, socket.IP_HDRINCL, 1)
        sock.sendto(header + udp, (to_address, 0))


def pick(capture, from_address, size, nth):
    found = 0
    for frame in wire_payloads.frames(capture):
        packet = wire_payloads.ipv4(frame)
        if not packet or packet[0] != 17 or packet[1] != from_address:
            continue
        transport = packet[3]
        payload = transport[8:]
        if len(payload) != size:
            continue
        found += 1
        if found == nth:
            port, = struct.unpack_from(">H", transport, 0)
            print(f"{port} {payload.hex()}")
            return 0
    return 1


def in_first_process_network():
    """Whether this is the network of the process tree's first process (the machine's own, when
    started by hand): a forger belongs on a host of a simulated LAN, in a namespace of its own."""
    try:
        return os.readlink("/proc/self/ns/net") == os.readlink("/proc/1/ns/net")
    except OSError:
        return True


def main(argv):
    if len(argv) >= 5 and argv[1] == "send":
        if in_first_process_network():
            sys.stderr.write("udp_forge.py: refused: run it on a host of a simulated LAN\n")
            return 1
        source = None
        if len(argv) == 6:
            address, port = argv[5].rsplit(":", 1)
            source = (address, int(port))
        send(argv[2], int(argv[3]), bytes.fromhex(argv[4]), source)
        return 0
    if len(argv) in (5, 6) and argv[1] == "pick":
        return pick(argv[2], argv[3], int(argv[4]), int(argv[5]) if len(argv) == 6 else 1)
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
