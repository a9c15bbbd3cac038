#!/usr/bin/env python3
"""marovane-server with a small open files limit while hundreds of slow
clients hold connections to it: some send their header a byte every few
seconds, some their body, and each one the server drops comes back at once.
Meanwhile other clients' reads are answered, the rate limits tell clients
apart, and requests too large are refused before they are sent whole.

Plain sockets, from several loopback addresses (127.0.0.x) as several
clients."""

import resource
import select
import socket
import sys
import threading
import time

import test_server as base

# The server's descriptors: far fewer than the slow connections.
OPEN_FILES = 150
SLOW_HEADERS = 240
SLOW_BODIES = 80
# Seconds between two bytes of one slow connection.
DRIP = 3.0
# The server gives a request 10 s to come whole; an answer that waits for the
# slow connections to run out of that time is one the slow clients held up.
ANSWER_WITHIN = 6.0


class SlowClients:
    """Connections that each send a request a byte at a time, from addresses
    127.0.3.1 to 127.0.3.50; each one the server closes is opened again with
    the next round of bytes."""

    HEADER = b"GET /api/v1/ranking HTTP/1.1\r\nHost: x\r\n" + b"X-Slow: " + b"s" * 4000
    BODY_HEAD = (b"POST /api/v1/names HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                 b"Content-Length: 4000\r\n\r\n")

    def __init__(self, port, headers, bodies):
        self.port = port
        self.kinds = ["header"] * headers + ["body"] * bodies
        self.conns = [None] * len(self.kinds)
        self.sent = [0] * len(self.kinds)
        self.dropped = 0
        self.opened = 0
        self.stopping = threading.Event()
        self.ready = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def open(self, index):
        sock = socket.socket()
        sock.bind(("127.0.3.%d" % (index % 50 + 1), 0))
        sock.settimeout(10)
        sock.connect(("127.0.0.1", self.port))
        sock.setblocking(False)
        if self.kinds[index] == "body":
            # The whole header at once, then the body a byte at a time.
            sock.sendall(self.BODY_HEAD)
        self.conns[index] = sock
        self.sent[index] = 0
        self.opened += 1

    def drip(self, index):
        if self.conns[index] is None:
            self.open(index)
            return
        text = self.HEADER if self.kinds[index] == "header" else b"{" * 4000
        try:
            self.conns[index].send(text[self.sent[index]:self.sent[index] + 1])
            self.sent[index] = (self.sent[index] + 1) % len(text)
        except OSError:
            self.closed(index)

    def closed(self, index):
        self.conns[index].close()
        self.conns[index] = None
        self.dropped += 1

    def run(self):
        for index in range(len(self.kinds)):
            self.open(index)
        self.ready.set()
        while not self.stopping.is_set():
            started = time.monotonic()
            for index in range(len(self.kinds)):
                self.drip(index)
            # Closed by the server (an answer or the end): opened again on
            # the next round.
            while time.monotonic() - started < DRIP and not self.stopping.is_set():
                readable, _, _ = select.select([c for c in self.conns if c], [], [], 0.2)
                for sock in readable:
                    index = self.conns.index(sock)
                    try:
                        sock.recv(65536)
                    except OSError:
                        pass
                    self.closed(index)

    def stop(self):
        self.stopping.set()
        self.thread.join()
        for sock in self.conns:
            if sock:
                sock.close()


def exchange(port, source, request, more=b""):
    """Sends `request` from `source`, then `more` while it can, and returns
    the head of the answer (status line and headers); "" if none came within
    ANSWER_WITHIN seconds."""
    with socket.socket() as sock:
        sock.bind((source, 0))
        sock.settimeout(ANSWER_WITHIN)
        try:
            sock.connect(("127.0.0.1", port))
            sock.sendall(request)
        except socket.timeout:
            return ""
        if more:
            sock.setblocking(False)
            try:
                sock.send(more)
            except (BlockingIOError, BrokenPipeError, ConnectionResetError):
                pass
            sock.settimeout(ANSWER_WITHIN)
        reply = b""
        while b"\r\n\r\n" not in reply:
            try:
                chunk = sock.recv(65536)
            except ConnectionResetError:
                break
            except socket.timeout:
                return ""
            if not chunk:
                break
            reply += chunk
        return reply.split(b"\r\n\r\n")[0].decode("latin-1")


def read(port, source, path="/api/v1/ranking"):
    return exchange(port, source, b"GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" % path.encode())


def status(head):
    return int(head.split(" ", 2)[1]) if head.startswith("HTTP/1.1 ") else None


def header(head, name):
    for line in head.split("\r\n")[1:]:
        key, _, value = line.partition(":")
        if key.strip().lower() == name.lower():
            return value.strip()
    return None


class Held(base.Case):
    def test_answers_while_slow_clients_hold_connections(self):
        limit = OPEN_FILES
        server = self.start("--read-rate", "6", "--read-burst", "3", "--threads", "2",
                            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit)))
        self.assertEqual(status(read(server.port, "127.0.0.9", "/api/v1/health")), 200)
        slow = SlowClients(server.port, SLOW_HEADERS, SLOW_BODIES)
        try:
            self.assertTrue(slow.ready.wait(120), "slow connections not opened")
            # Some bytes of each, so the server holds every one it could take.
            time.sleep(2 * DRIP)
            # Ordinary reads.
            for number in range(3):
                with self.subTest(read=number):
                    head = read(server.port, "127.0.0.2")
                    self.assertEqual(status(head), 200, head)
            # One client over its bucket, another answered.
            answered = [status(read(server.port, "127.0.0.3")) for _ in range(3)]
            self.assertEqual(answered, [200, 200, 200])
            head = read(server.port, "127.0.0.3")
            self.assertEqual(status(head), 429, head)
            self.assertGreaterEqual(int(header(head, "Retry-After")), 1)
            self.assertEqual(status(read(server.port, "127.0.0.4")), 200)
            # Too large: refused on what has come, the rest never read.
            too_large = [
                ("a header past 8 KB, unfinished",
                 b"GET /api/v1/ranking HTTP/1.1\r\nHost: x\r\nX-Big: " + b"b" * 9000, b"", 431),
                ("a body of 20 MB announced",
                 b"POST /api/v1/names HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                 b"Content-Length: 20971520\r\n\r\n{\"name\": \"", b"a" * 65536, 413),
                ("a chunked body past 16 KB, unfinished",
                 b"POST /api/v1/names HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                 b"Transfer-Encoding: chunked\r\n\r\n" + b"8000\r\n" + b"a" * 0x8000 + b"\r\n", b"", 413),
            ]
            for what, request, more, expected in too_large:
                with self.subTest(what):
                    head = exchange(server.port, "127.0.0.5", request, more)
                    self.assertEqual(status(head), expected, head)
            # The slow clients were there all along, and the server dropped
            # none for good: each one closed came back.
            self.assertTrue(slow.thread.is_alive())
        finally:
            slow.stop()
        self.assertEqual(status(read(server.port, "127.0.0.6", "/api/v1/health")), 200)
        self.assertEqual(server.stop(), 0)
        print("slow connections opened %d, closed by the server %d" % (slow.opened, slow.dropped), file=sys.stderr)


if __name__ == "__main__":
    base.main()
