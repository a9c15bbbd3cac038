#!/usr/bin/env python3
"""marovane-server behind a real nginx on loopback, with the proxy settings the
package ships (marovane-proxy.conf, which the shipped site includes): each
client's own address reaches the rate limits through X-Forwarded-For, a
header forged by a client is not believed, neither through nginx nor straight
to the server, and nginx's own limits on bodies, headers and slow clients hold.

The clients are told apart by the loopback address they send from (127.0.0.2,
127.0.0.3, ...); nginx connects to the server from 127.0.0.1, the address the
server trusts, as on a real machine.

Exits 77 (skipped) only where nginx is not installed."""

import argparse
import http.client
import os
import pwd
import re
import socket
import subprocess
import sys
import time
import unittest

import test_server as base

NGINX = "/usr/sbin/nginx"
PACKAGING = None


def free_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


class Nginx:
    """nginx on 127.0.0.1 in front of the server on `upstream_port`, its
    server block made of the shipped proxy settings alone."""

    def __init__(self, folder, upstream_port):
        self.folder = folder
        self.port = free_port()
        self.error_log = os.path.join(folder, "error.log")
        # Workers of a master run as root would be `nobody`, who cannot write
        # the temporary folder; elsewhere the directive is left out.
        user = "user %s;" % pwd.getpwuid(os.geteuid()).pw_name if os.geteuid() == 0 else ""
        temp = "\n".join("  %s_temp_path %s;" % (kind, os.path.join(folder, kind))
                         for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        config = os.path.join(folder, "nginx.conf")
        with open(config, "w") as f:
            f.write("""%(user)s
worker_processes 1;
daemon off;
pid %(folder)s/nginx.pid;
error_log %(log)s info;
events { worker_connections 256; }
http {
  access_log off;
%(temp)s
  upstream marovane { server 127.0.0.1:%(upstream)d; }
  server {
    listen 127.0.0.1:%(port)d;
    include %(proxy)s;
  }
}
""" % {"user": user, "folder": folder, "log": self.error_log, "temp": temp, "upstream": upstream_port,
       "port": self.port, "proxy": os.path.join(PACKAGING, "marovane-proxy.conf")})
        self.proc = subprocess.Popen([NGINX, "-c", config, "-p", folder], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True)
        deadline = time.time() + 30
        while True:
            if self.proc.poll() is not None:
                raise AssertionError("nginx did not start: %s" % self.proc.stderr.read())
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=5).close()
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.05)

    def log(self):
        with open(self.error_log, errors="replace") as f:
            return f.read()

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stderr.close()


def call(port, path, source, headers=None, method="GET", body=None):
    """(status, response, payload) of one request to 127.0.0.1:`port` sent
    from the loopback address `source`."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60, source_address=(source, 0))
    conn.putrequest(method, path)
    for name, value in headers or []:
        conn.putheader(name, value)
    if body is not None:
        conn.putheader("Content-Type", "application/json")
        conn.putheader("Content-Length", str(len(body)))
    conn.endheaders(body)
    response = conn.getresponse()
    payload = response.read()
    conn.close()
    return response.status, response, payload


def served_by_nginx(response):
    """nginx's own answers are its HTML pages; the server's are JSON (nginx
    puts its name in the Server header of both)."""
    return (response.getheader("Content-Type") or "").startswith("text/html")


class Behind(base.Case):
    def setUp(self):
        super().setUp()
        self.nginx = None

    def tearDown(self):
        if self.nginx:
            self.nginx.stop()
        super().tearDown()

    def front(self, *flags):
        server = self.start("--trust-proxy", "127.0.0.1", *flags)
        self.nginx = Nginx(self.folder.name, server.port)
        return server

    def drain(self, port, source, headers=None):
        """Reads from `source` until the read bucket (a burst of 3) is empty:
        three answered, the fourth 429 with its Retry-After."""
        answered = [call(port, "/api/v1/health", source, headers)[0] for _ in range(3)]
        self.assertEqual(answered, [200, 200, 200], source)
        status, response, _ = call(port, "/api/v1/health", source, headers)
        self.assertEqual(status, 429, source)
        self.assertGreaterEqual(int(response.getheader("Retry-After")), 1)

    def test_each_client_is_limited_by_its_own_address(self):
        # 6 reads a minute: an emptied bucket stays empty for the whole test.
        server = self.front("--read-rate", "6", "--read-burst", "3", "--write-rate", "6", "--write-burst", "2")
        through = self.nginx.port
        # Two clients: one's 429 does not touch the other.
        self.drain(through, "127.0.0.2")
        self.assertEqual(call(through, "/api/v1/health", "127.0.0.3")[0], 200)
        self.assertEqual(call(through, "/api/v1/health", "127.0.0.2")[0], 429)
        # Forged X-Forwarded-For through nginx: the client stays itself, and
        # the address it names keeps its own bucket.
        forged = [
            [("X-Forwarded-For", "127.0.0.5")],
            [("X-Forwarded-For", "127.0.0.6, 127.0.0.5")],
            [("X-Forwarded-For", "127.0.0.6"), ("X-Forwarded-For", "127.0.0.5")],
            [("X-Forwarded-For", "not an address")],
        ]
        for number, headers in enumerate(forged):
            with self.subTest(headers=headers):
                source = "127.0.1.%d" % (number + 1)
                self.drain(through, source, headers)
                self.assertEqual(call(through, "/api/v1/health", source)[0], 429)
        for named in ["127.0.0.5", "127.0.0.6"]:
            self.assertEqual(call(through, "/api/v1/health", named)[0], 200, named)
        # Straight to the server from an address it does not trust: the
        # header is ignored the same way.
        self.drain(server.port, "127.0.0.7", [("X-Forwarded-For", "127.0.0.8")])
        self.assertEqual(call(server.port, "/api/v1/health", "127.0.0.7")[0], 429)
        self.assertEqual(call(through, "/api/v1/health", "127.0.0.7")[0], 429)
        self.assertEqual(call(through, "/api/v1/health", "127.0.0.8")[0], 200)
        # Entries have buckets of their own (a burst of 2 here): a client's
        # third is 429 while another client's first is entered.
        entries = [call(through, "/api/v1/names", "127.0.2.1", method="POST", body=b'{"name": "w"}')[0]
                   for _ in range(3)]
        entries.append(call(through, "/api/v1/names", "127.0.2.2", method="POST", body=b'{"name": "v"}')[0])
        self.assertEqual(entries, [201, 200, 429, 201])

    def test_a_forged_header_is_replaced_not_joined(self):
        self.front("--read-rate", "0")
        # Two lines of 6,000 bytes each pass nginx; joined and handed on they
        # would make a header over the server's 8 KB, answered 431.
        forged = [("X-Forwarded-For", "1" * 6000), ("X-Forwarded-For", "2" * 6000)]
        status, response, payload = call(self.nginx.port, "/api/v1/health", "127.0.0.2", forged)
        self.assertEqual(status, 200, payload[:200])
        self.assertFalse(served_by_nginx(response))

    def test_nginx_limits_of_bodies_and_headers(self):
        self.front("--read-rate", "0", "--write-rate", "0")
        port = self.nginx.port
        cases = [
            # (what, headers, body, status, answered by nginx)
            ("small entry", [], b'{"name": "small"}', 201, False),
            ("16,000 byte body: past nginx, within the server's 16 KB", [], b'{"name": "%s"}' % (b"a" * 16000),
             422, False),
            ("20 KB body: nginx's 16k, the server's own limit", [], b'{"name": "%s"}' % (b"a" * 20000), 413, True),
            ("66 KB body", [], b'{"name": "%s"}' % (b"a" * 66000), 413, True),
            ("a 7,000 byte header line", [("X-Note", "n" * 7000)], None, 200, False),
            ("two 5,000 byte lines: past nginx, over the server's 8 KB",
             [("X-One", "n" * 5000), ("X-Two", "n" * 5000)], None, 431, False),
            ("a 9,000 byte header line: nginx's 8k buffers", [("X-Note", "n" * 9000)], None, 400, True),
        ]
        for what, headers, body, status, by_nginx in cases:
            with self.subTest(what):
                method, path = ("POST", "/api/v1/names") if body is not None else ("GET", "/api/v1/health")
                got, response, payload = call(port, path, "127.0.0.2", headers, method, body)
                self.assertEqual(got, status, payload[:200])
                self.assertEqual(served_by_nginx(response), by_nginx, response.getheaders())
        # A body announced over the limit is refused on its header alone.
        with socket.create_connection(("127.0.0.1", port), timeout=30) as sock:
            sock.sendall(b"POST /api/v1/names HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                         b"Content-Length: 1000000\r\n\r\n")
            self.assertTrue(sock.recv(4096).startswith(b"HTTP/1.1 413"))

    def test_nginx_drops_clients_too_slow_with_their_request(self):
        self.front()
        port = self.nginx.port
        # One stops in its header, one in its body, each after a first part;
        # the site gives each 10 s (nginx's own default is 60 s).
        header = socket.create_connection(("127.0.0.1", port), timeout=30)
        body = socket.create_connection(("127.0.0.1", port), timeout=30)
        try:
            header.sendall(b"GET /api/v1/health HTTP/1.1\r\nHost: x\r\n")
            body.sendall(b"POST /api/v1/names HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                         b"Content-Length: 100\r\n\r\n{\"name\"")
            for sock in (header, body):
                # Closed with nothing said, well before a minute.
                self.assertEqual(sock.recv(4096), b"")
        finally:
            header.close()
            body.close()
        # nginx says so of the header (of a body it says nothing); the server
        # never saw either, nginx holding a request until it has it whole.
        self.assertRegex(self.nginx.log(), r"client timed out.*while reading client request headers")


class Shipped(unittest.TestCase):
    def test_the_shipped_site_hands_on_to_the_unit_with_these_settings(self):
        with open(os.path.join(PACKAGING, "marovane-nginx.conf")) as f:
            site = f.read()
        with open(os.path.join(PACKAGING, "marovane-server.service")) as f:
            unit = f.read()
        # The TLS server block takes the tested proxy settings whole.
        tls = site[site.index("listen 443 ssl"):]
        self.assertRegex(tls, r"\n\s*include snippets/marovane-proxy\.conf;")
        # Its upstream is where the unit listens, and the unit trusts the
        # address nginx connects from.
        upstream = re.search(r"upstream marovane \{\s*server ([0-9.:]+);\s*\}", site)
        self.assertIsNotNone(upstream)
        exec_start = re.search(r"^ExecStart=(.*)$", unit, re.M).group(1).split()
        self.assertEqual(exec_start[exec_start.index("--listen") + 1], upstream.group(1))
        self.assertEqual(exec_start[exec_start.index("--trust-proxy") + 1], upstream.group(1).rsplit(":", 1)[0])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--packaging", required=True)
    options, rest = parser.parse_known_args()
    if not os.access(NGINX, os.X_OK):
        print("nginx is not installed (%s); skipped" % NGINX)
        sys.exit(77)
    base.SERVER, base.SIM = os.path.abspath(options.server), os.path.abspath(options.sim)
    PACKAGING = os.path.abspath(options.packaging)
    unittest.main(argv=[sys.argv[0], *rest])
