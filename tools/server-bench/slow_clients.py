#!/usr/bin/env python3
"""Holds N slow connections to a server on 127.0.0.1:PORT until SIGTERM: each
sends a request's header a byte every few seconds (from 127.0.3.1 to
127.0.3.50), and each one the server closes is opened again on the next round.
Prints "open" once all are open; on SIGTERM, how many were opened and how many
the server closed."""

import select
import signal
import socket
import sys
import time

HEADER = b"GET /api/v1/ranking HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"s" * 4000


def main():
    port, count = int(sys.argv[1]), int(sys.argv[2])
    drip = float(sys.argv[3]) if len(sys.argv) > 3 else 3.0
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    conns = [None] * count
    sent = [0] * count
    opened = closed = 0

    def open_one(index):
        nonlocal opened
        sock = socket.socket()
        sock.bind(("127.0.3.%d" % (index % 50 + 1), 0))
        sock.settimeout(10)
        sock.connect(("127.0.0.1", port))
        sock.setblocking(False)
        conns[index], sent[index] = sock, 0
        opened += 1

    def close_one(index):
        nonlocal closed
        conns[index].close()
        conns[index] = None
        closed += 1

    for index in range(count):
        open_one(index)
    print("open", flush=True)
    while not stopping:
        started = time.monotonic()
        for index in range(count):
            if conns[index] is None:
                open_one(index)
                continue
            try:
                conns[index].send(HEADER[sent[index]:sent[index] + 1])
                sent[index] = (sent[index] + 1) % len(HEADER)
            except OSError:
                close_one(index)
        while time.monotonic() - started < drip and not stopping:
            try:
                readable, _, _ = select.select([c for c in conns if c], [], [], 0.2)
            except InterruptedError:
                break
            for sock in readable:
                try:
                    sock.recv(65536)
                except OSError:
                    pass
                close_one(conns.index(sock))
    print("%d opened, %d closed by the server" % (opened, closed), flush=True)


if __name__ == "__main__":
    main()
