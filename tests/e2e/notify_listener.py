#!/usr/bin/env python3
"""Stands in for systemd's notification socket: writes each STATUS= a program reports, one a
line, to OUT until stopped.   notify_listener.py SOCKET_PATH OUT"""
import socket
import sys


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM) as sock, open(argv[2], "a", buffering=1) as out:
        sock.bind(argv[1])
        while True:
            message = sock.recv(4096).decode("utf-8", "replace")
            for field in message.split("\n"):
                if field.startswith("STATUS="):
                    out.write(field[len("STATUS="):] + "\n")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
