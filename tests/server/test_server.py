#!/usr/bin/env python3
"""marovane-server as a real process on a loopback port, with its own store in
a temporary folder: the API's answers to good and bad requests, strengths held
against marovane-sim, the ranking against a reference worked out here, an entry
across a restart, the rate limits, reports and the keeper's tools."""

import argparse
import concurrent.futures
import http.client
import json
import os
import resource
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

SERVER = None
SIM = None


class Server:
    """One marovane-server process on 127.0.0.1, port 0."""

    def __init__(self, db, *flags, site=None, preexec_fn=None):
        args = [SERVER, "--listen", "127.0.0.1:0", "--db", db, *flags]
        if site:
            args += ["--site", site]
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                     preexec_fn=preexec_fn)
        line = self.proc.stdout.readline()
        if not line.startswith("listening on http://127.0.0.1:"):
            self.proc.kill()
            raise AssertionError("no address from the server: %r %r" % (line, self.proc.stderr.read()))
        self.port = int(line.rsplit(":", 1)[1].rstrip("/\n"))

    def cpu_seconds(self):
        """The time the process has run, in user and system mode together."""
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.errors = self.proc.stderr.read()
        self.proc.stdout.close()
        self.proc.stderr.close()
        return self.proc.returncode

    def call(self, method, path, body=None, headers=None, raw=None):
        """(status, headers, JSON or None). `body` is sent as JSON, `raw` as it is."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        sent = dict(headers or {})
        data = raw
        if body is not None:
            data = json.dumps(body, ensure_ascii=False).encode()
        if data is not None:
            sent.setdefault("Content-Type", "application/json")
        conn.request(method, path, body=data, headers=sent)
        response = conn.getresponse()
        payload = response.read()
        conn.close()
        answer = None
        if payload and response.getheader("Content-Type", "").startswith("application/json"):
            answer = json.loads(payload)
        return response.status, response, answer

    def enter(self, name, by=None):
        body = {"name": name}
        if by is not None:
            body["by"] = by
        return self.call("POST", "/api/v1/names", body)


def quoted(name):
    return urllib.parse.quote(name, safe="")


def keeper(db, *args, stdin=None):
    return subprocess.run([SERVER, *args, "--db", db], input=stdin, capture_output=True, text=True, timeout=300)


def sim_strengths(names):
    out = subprocess.run([SIM, "strength", *names, "--json"], capture_output=True, text=True, check=True).stdout
    return {item["name"]: item for item in json.loads(out)["names"]}


class Case(unittest.TestCase):
    STORE_KIND = "sqlite"  # what /api/v1/health names the store under test

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.db = os.path.join(self.folder.name, "ranking.sqlite3")
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            if server.proc.poll() is None:
                server.stop()
        self.folder.cleanup()

    def start(self, *flags, **named):
        server = Server(self.db, *flags, **named)
        self.servers.append(server)
        return server

    def assertError(self, answer, status, expected_status, code=None):
        self.assertEqual(status, expected_status, answer)
        self.assertIsInstance(answer, dict)
        self.assertEqual(set(answer), {"error", "message"})
        if code:
            self.assertEqual(answer["error"], code)
        self.assertTrue(answer["message"])
        self.assertNotIn("/", answer["message"].replace("application/json", ""))


class Requests(Case):
    def test_bad_requests_are_refused_with_their_status(self):
        words = os.path.join(self.folder.name, "words.txt")
        with open(words, "w", encoding="utf-8") as f:
            f.write("# refused words\nBadWord\n")
        self.assertEqual(keeper(self.db, "words", words).returncode, 0)
        server = self.start("--write-rate", "0", "--read-rate", "0")
        status, _, answer = server.enter("good")
        self.assertEqual(status, 201, answer)
        key = answer["key"]
        bad_posts = [
            # (body bytes, content type, status, code)
            (b'{"name": "x"', "application/json", 400, "bad_json"),
            (b'{"name": 1e999}', "application/json", 400, "bad_json"),
            (b'{"name": "x", "by": -1e400}', "application/json", 400, "bad_json"),
            (b"", "application/json", 400, "empty_body"),
            (b'{"name": 5}', "application/json", 422, "wrong_type"),
            (b'["x"]', "application/json", 422, "wrong_type"),
            (b'{"name": "x", "by": 7}', "application/json", 422, "wrong_type"),
            (b'{}', "application/json", 422, "missing_field"),
            (b'{"name": "x", "colour": "red"}', "application/json", 422, "unknown_field"),
            (b'{"name": ""}', "application/json", 422, "empty_name"),
            (json.dumps({"name": "\u3042" * 257}).encode(), "application/json", 422, "name_too_long"),
            (json.dumps({"name": "\U0001F600" * 129}).encode(), "application/json", 422, "name_too_long"),
            (b'{"name": "a\\ud800b"}', "application/json", 422, "lone_surrogate"),
            (b'{"name": "a\\udc00"}', "application/json", 422, "lone_surrogate"),
            (b'{"name": "a\\nb"}', "application/json", 422, "control_character"),
            (b'{"name": "a\\r\\nb"}', "application/json", 422, "control_character"),
            (b'{"name": "a\\tb"}', "application/json", 422, "control_character"),
            (b'{"name": "a\\u0085b"}', "application/json", 422, "control_character"),
            (b'{"name": "a\\u2028b"}', "application/json", 422, "control_character"),
            (b'{"name": "my badword"}', "application/json", 422, "listed_word"),
            (b'{"name": "x", "by": "BADWORD fan"}', "application/json", 422, "listed_word"),
            (json.dumps({"name": "x", "by": "\u3042" * 21}).encode(), "application/json", 422, "nickname_too_long"),
            (b'{"name": "x"}', "text/plain", 415, "unsupported_media_type"),
            (b'{"name": "x"}', "application/json; charset=latin-1", 415, "unsupported_media_type"),
        ]
        for raw, content_type, expected, code in bad_posts:
            with self.subTest(body=raw[:40], type=content_type):
                status, _, answer = server.call("POST", "/api/v1/names", raw=raw, headers={"Content-Type": content_type})
                self.assertError(answer, status, expected, code)
        others = [
            ("PUT", "/api/v1/names", 405, "POST"),
            ("GET", "/api/v1/names", 405, "POST"),
            ("DELETE", "/api/v1/ranking", 405, "GET"),
            ("POST", "/api/v1/health", 405, "GET"),
            ("PATCH", "/api/v1/names/good", 405, "GET, DELETE"),
            ("GET", "/api/v1/reports", 405, "POST"),
        ]
        for method, path, expected, allow in others:
            with self.subTest(method=method, path=path):
                status, response, answer = server.call(method, path)
                self.assertError(answer, status, expected, "method_not_allowed")
                self.assertEqual(response.getheader("Allow"), allow)
        gets = [
            ("/api/v1/names/missing", 404, "not_found"),
            ("/api/v1/names/%ZZ", 400, "bad_encoding"),
            ("/api/v1/names/%ED%A0%80", 400, "bad_encoding"),
            ("/api/v1/names/%FF", 400, "bad_encoding"),
            ("/api/v1/ranking?count=101", 400, "bad_count"),
            ("/api/v1/ranking?count=0", 400, "bad_count"),
            ("/api/v1/ranking?count=abc", 400, "bad_count"),
            ("/api/v1/ranking?from=0", 400, "bad_from"),
            ("/api/v1/ranking?from=-1", 400, "bad_from"),
            ("/api/v1/nothing", 404, "not_found"),
            ("/api/v2/health", 404, "not_found"),
            ("/index.html", 404, "not_found"),  # no site given
        ]
        for path, expected, code in gets:
            with self.subTest(path=path):
                status, _, answer = server.call("GET", path)
                self.assertError(answer, status, expected, code)
        # Deleting with a wrong key, with none, or another scheme changes nothing.
        for headers, expected, code in [
            ({"Authorization": "Bearer " + "A" * 43}, 403, "wrong_key"),
            ({"Authorization": "Bearer " + key[:-1]}, 403, "wrong_key"),
            ({"Authorization": "Basic " + key}, 401, "key_required"),
            ({}, 401, "key_required"),
        ]:
            with self.subTest(headers=headers):
                status, _, answer = server.call("DELETE", "/api/v1/names/good", headers=headers)
                self.assertError(answer, status, expected, code)
        self.assertEqual(server.call("GET", "/api/v1/names/good")[0], 200)
        # Reports of a name not entered, or with a bad reason.
        for body, expected, code in [
            ({"name": "missing", "reason": "x"}, 404, "not_found"),
            ({"name": "good", "reason": "a\x07"}, 422, "control_character"),
            ({"name": "good", "reason": "r" * 501}, 422, "reason_too_long"),
            ({"name": "good", "why": "x"}, 422, "unknown_field"),
        ]:
            with self.subTest(report=body):
                status, _, answer = server.call("POST", "/api/v1/reports", body)
                self.assertError(answer, status, expected, code)
        self.assertEqual(server.call("GET", "/api/v1/health")[2], {"rules": "1", "store": self.STORE_KIND, "names": 1})

    def test_oversized_body_and_header_are_cut_off(self):
        server = self.start("--write-rate", "0")
        # 20 MB announced: answered 413 after a few bytes, never read whole.
        with socket.create_connection(("127.0.0.1", server.port), timeout=30) as sock:
            sock.sendall(b"POST /api/v1/names HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                         b"Content-Length: 20971520\r\n\r\n{\"name\": \"")
            sock.sendall(b"a" * 65536)
            reply = b""
            while b"\r\n\r\n" not in reply:
                chunk = sock.recv(4096)
                if not chunk:
                    break
                reply += chunk
        self.assertTrue(reply.startswith(b"HTTP/1.1 413"), reply[:80])
        # Chunked, with no length given: cut off at the same limit.
        with socket.create_connection(("127.0.0.1", server.port), timeout=30) as sock:
            sock.sendall(b"POST /api/v1/names HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                         b"Transfer-Encoding: chunked\r\n\r\n")
            try:
                for _ in range(400):
                    sock.sendall(b"10000\r\n" + b"a" * 65536 + b"\r\n")
            except (BrokenPipeError, ConnectionResetError):
                pass
            reply = sock.recv(4096)
        self.assertTrue(reply.startswith(b"HTTP/1.1 413"), reply[:80])
        status, _, answer = server.call("GET", "/api/v1/health", headers={"X-Big": "x" * 20000})
        self.assertEqual(status, 431)
        self.assertEqual(answer["error"], "header_too_large")


class Ranking(Case):
    NAMES = ["はなこ", "ABCD", "ｱ", "ア", "Marovane", "\U0001F600", "\U0001F601", "?", "a" * 256,
             "\U0001F600" * 128, "たろう", "x y", "Ω"]

    def test_strengths_ranks_and_restart(self):
        server = self.start("--write-rate", "0", "--read-rate", "0")
        expected = sim_strengths(self.NAMES)
        entered = {}
        for number, name in enumerate(self.NAMES, start=1):
            status, response, answer = server.enter(name, by="発見者" if number % 2 else None)
            self.assertEqual(status, 201, answer)
            with self.subTest(name=name):
                for field in ("strength", "low", "high"):
                    self.assertEqual(answer[field], expected[name][field])
                self.assertEqual(answer["name"], name)
                self.assertEqual(answer["number"], number)
                self.assertEqual(answer["total"], number)
                self.assertEqual(answer["by"], "発見者" if number % 2 else None)
                self.assertRegex(answer["entered"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
                self.assertRegex(answer["key"], r"^[A-Za-z0-9_-]{43}$")
                self.assertEqual(response.getheader("Location"), "/api/v1/names/" + quoted(name))
            entered[name] = answer
        # Entering again: the first finder's entry as stored, no key, figures
        # sent by the client ignored.
        status, _, again = server.call("POST", "/api/v1/names",
                                       {"name": "はなこ", "by": "someone", "strength": 10000, "number": 99})
        self.assertEqual(status, 200)
        self.assertNotIn("key", again)
        self.assertEqual({k: again[k] for k in ("number", "strength", "by", "entered")},
                         {k: entered["はなこ"][k] for k in ("number", "strength", "by", "entered")})

        # The reference: strength descending, then number ascending.
        reference = sorted(entered.values(), key=lambda e: (-e["strength"], e["number"]))
        status, _, page = server.call("GET", "/api/v1/ranking")
        self.assertEqual(status, 200)
        self.assertEqual(page["total"], len(self.NAMES))
        self.assertEqual([e["name"] for e in page["entries"]], [e["name"] for e in reference])
        self.assertEqual([e["rank"] for e in page["entries"]], list(range(1, len(self.NAMES) + 1)))
        self.assertEqual(set(page["entries"][0]), {"rank", "name", "strength", "low", "high", "number", "entered", "by"})
        # Equal strengths exist among these names (the same abilities), and
        # the earlier entry ranks first.
        strengths = [e["strength"] for e in reference]
        self.assertLess(len(set(strengths)), len(strengths), "the names should hold a tie")
        for start, count in [(1, 1), (3, 4), (len(self.NAMES), 5), (len(self.NAMES) + 1, 5), (2, 100)]:
            with self.subTest(start=start, count=count):
                status, _, part = server.call("GET", "/api/v1/ranking?from=%d&count=%d" % (start, count))
                self.assertEqual([(e["rank"], e["name"]) for e in part["entries"]],
                                 [(r, e["name"]) for r, e in enumerate(reference, start=1)][start - 1:start - 1 + count])
        for rank, entry in enumerate(reference, start=1):
            status, _, found = server.call("GET", "/api/v1/names/" + quoted(entry["name"]))
            self.assertEqual((status, found["rank"], found["total"]), (200, rank, len(self.NAMES)))

        # Across a restart: everything as it was, and numbers go on.
        self.assertEqual(server.stop(), 0)
        server = self.start("--write-rate", "0", "--read-rate", "0")
        status, _, found = server.call("GET", "/api/v1/names/" + quoted("はなこ"))
        self.assertEqual(status, 200)
        self.assertEqual({k: found[k] for k in ("number", "strength", "low", "high", "entered", "by")},
                         {k: entered["はなこ"][k] for k in ("number", "strength", "low", "high", "entered", "by")})
        last = self.NAMES[-1]
        status, _, _ = server.call("DELETE", "/api/v1/names/" + quoted(last),
                                   headers={"Authorization": "Bearer " + entered[last]["key"]})
        self.assertEqual(status, 204)
        self.assertEqual(server.call("GET", "/api/v1/names/" + quoted(last))[0], 404)
        status, _, answer = server.enter(last)
        self.assertEqual((status, answer["number"]), (201, len(self.NAMES) + 1))

        # The 王座戦 of the top names, as marovane-sim plays that league.
        deadline = time.time() + 120
        while True:
            status, response, throne = server.call("GET", "/api/v1/throne?from=2&count=3")
            if status == 200 and throne["standings"] and len(throne["standings"]) == len(self.NAMES):
                break
            self.assertIn(status, (200, 503), throne)
            self.assertLess(time.time(), deadline, "no 王座戦")
            time.sleep(1)
        status, _, page = server.call("GET", "/api/v1/ranking")
        top = [e["name"] for e in page["entries"]]
        league = json.loads(subprocess.run([SIM, "league", *top, "-k", "10", "--json"], capture_output=True,
                                           text=True, check=True).stdout)
        self.assertEqual(throne["link"], league["link"])
        self.assertEqual(throne["standings"], league["standings"])
        self.assertEqual(throne["matchCount"], len(league["matches"]))
        self.assertEqual([{k: m[k] for k in ("p1", "p2", "winner", "votes", "link")} for m in throne["matches"]],
                         league["matches"][1:4])

        # Export, and import into a new store: the same entries, figures
        # worked out again.
        exported = keeper(self.db, "export")
        self.assertEqual(exported.returncode, 0, exported.stderr)
        lines = [json.loads(line) for line in exported.stdout.splitlines()]
        self.assertEqual(lines[0]["lastNumber"], len(self.NAMES) + 1)
        forged = [dict(line, strength=10000) if "name" in line else line for line in lines]
        other = os.path.join(self.folder.name, "other.sqlite3")
        imported = keeper(other, "import", stdin="\n".join(json.dumps(line) for line in forged) + "\n")
        self.assertEqual(imported.returncode, 0, imported.stderr)
        again = keeper(other, "export")
        self.assertEqual(again.stdout, exported.stdout)
        self.assertNotEqual(keeper(other, "import", stdin=exported.stdout).returncode, 0)


    def test_entries_sent_at_once_are_each_answered_and_kept(self):
        # Entries that arrive together are written together: each distinct
        # name gets one 201 with its own number and the others the same entry
        # as 200, and every answered entry is in the file once the server has
        # stopped.
        server = self.start("--write-rate", "0", "--read-rate", "0")
        names = ["同時-%d" % i for i in range(48)]
        sent = names + names[:16]  # a third of them twice, at the same time
        with concurrent.futures.ThreadPoolExecutor(max_workers=16) as pool:
            answers = list(pool.map(server.enter, sent))
        created = {}
        for name, (status, _, answer) in zip(sent, answers):
            self.assertIn(status, (200, 201), answer)
            self.assertEqual(answer["name"], name)
            if status == 201:
                self.assertNotIn(name, created, "two 201s for one name")
                created[name] = answer
        self.assertEqual(set(created), set(names))
        self.assertEqual(sorted(a["number"] for a in created.values()), list(range(1, len(names) + 1)))
        for name, (status, _, answer) in zip(sent, answers):
            self.assertEqual(answer["number"], created[name]["number"])
        reference = sorted(created.values(), key=lambda e: (-e["strength"], e["number"]))
        status, _, page = server.call("GET", "/api/v1/ranking")
        self.assertEqual([e["name"] for e in page["entries"]], [e["name"] for e in reference])
        self.assertEqual(server.stop(), 0)
        exported = keeper(self.db, "export")
        self.assertEqual(exported.returncode, 0, exported.stderr)
        stored = {line["name"]: line["number"] for line in map(json.loads, exported.stdout.splitlines()) if "name" in line}
        self.assertEqual(stored, {name: answer["number"] for name, answer in created.items()})


class Keeping(Case):
    def test_rate_limits_answer_429_and_recover(self):
        server = self.start("--write-rate", "30", "--write-burst", "2", "--read-rate", "60", "--read-burst", "3")
        self.assertEqual(server.enter("rate")[0], 201)
        self.assertEqual(server.enter("rate")[0], 200)
        status, response, answer = server.enter("rate")
        self.assertError(answer, status, 429, "too_many_requests")
        wait = int(response.getheader("Retry-After"))
        self.assertTrue(1 <= wait <= 2, wait)
        # Reads have their own bucket.
        for _ in range(3):
            self.assertEqual(server.call("GET", "/api/v1/ranking")[0], 200)
        status, response, _ = server.call("GET", "/api/v1/health")
        self.assertEqual(status, 429)
        time.sleep(wait)
        self.assertEqual(server.enter("rate")[0], 200)

    def test_reports_hide_and_the_keepers_tools(self):
        server = self.start("--write-rate", "0", "--read-rate", "0", "--hide-after", "2",
                            "--trust-proxy", "127.0.0.1")
        for name in ["one", "two", "three"]:
            self.assertEqual(server.enter(name)[0], 201)
        status, _, before = server.call("GET", "/api/v1/names/two")

        def report(client):
            return server.call("POST", "/api/v1/reports", {"name": "two", "reason": "rude\nreally"},
                               headers={"X-Forwarded-For": "198.51.100.9, " + client})[0]

        # The same client twice counts once; two clients hide it.
        self.assertEqual(report("203.0.113.1"), 202)
        self.assertEqual(report("203.0.113.1"), 202)
        self.assertEqual(server.call("GET", "/api/v1/names/two")[0], 200)
        # Two addresses of one IPv6 /64 are one client.
        self.assertEqual(report("2001:db8:1:2::1"), 202)
        self.assertEqual(report("2001:db8:1:2:ffff::9"), 202)
        self.assertEqual(server.call("GET", "/api/v1/names/two")[0], 404)
        self.assertEqual(report("203.0.113.2"), 202)
        status, _, answer = server.call("GET", "/api/v1/names/two")
        self.assertEqual(status, 404)
        status, _, page = server.call("GET", "/api/v1/ranking")
        self.assertEqual((page["total"], [e["name"] for e in page["entries"]].count("two")), (2, 0))
        self.assertEqual(server.enter("two")[0], 409)
        listed = [json.loads(line) for line in keeper(self.db, "reports").stdout.splitlines()]
        self.assertEqual(len(listed), 1)
        self.assertEqual((listed[0]["name"], listed[0]["reporters"], listed[0]["hidden"]), ("two", 3, True))
        self.assertNotIn("203.0.113", json.dumps(listed))

        # Shown by the keeper: back in place, and reports no longer hide it.
        self.assertEqual(keeper(self.db, "show", "two").returncode, 0)
        status, _, shown = server.call("GET", "/api/v1/names/two")
        self.assertEqual((status, shown["rank"], shown["total"]), (200, before["rank"], 3))
        self.assertEqual(report("203.0.113.3"), 202)
        self.assertEqual(report("203.0.113.4"), 202)
        self.assertEqual(server.call("GET", "/api/v1/names/two")[0], 200)
        self.assertEqual(keeper(self.db, "hide", "two").returncode, 0)
        self.assertEqual(server.call("GET", "/api/v1/names/two")[0], 404)
        self.assertEqual(server.call("GET", "/api/v1/health")[2]["names"], 2)
        self.assertEqual(keeper(self.db, "delete", "one").returncode, 0)
        self.assertEqual(server.call("GET", "/api/v1/names/one")[0], 404)
        self.assertNotEqual(keeper(self.db, "delete", "one").returncode, 0)
        self.assertEqual(server.call("GET", "/api/v1/ranking")[2]["total"], 1)

    def test_forwarded_for_is_believed_only_from_the_trusted_proxy(self):
        server = self.start("--write-rate", "0", "--read-rate", "0", "--hide-after", "2")
        self.assertEqual(server.enter("named")[0], 201)
        for client in ["203.0.113.1", "203.0.113.2", "203.0.113.3"]:
            status = server.call("POST", "/api/v1/reports", {"name": "named", "reason": ""},
                                 headers={"X-Forwarded-For": client})[0]
            self.assertEqual(status, 202)
        self.assertEqual(server.call("GET", "/api/v1/names/named")[0], 200)

    def test_a_store_of_newer_rules_is_refused_untouched(self):
        with sqlite3.connect(self.db) as db:
            db.execute("CREATE TABLE meta (key TEXT PRIMARY KEY, value BLOB NOT NULL)")
            db.execute("INSERT INTO meta VALUES ('rules', '2'), ('schema', '1')")
        db.close()
        with open(self.db, "rb") as f:
            before = f.read()
        proc = subprocess.run([SERVER, "--listen", "127.0.0.1:0", "--db", self.db], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(proc.returncode, 1)
        self.assertIn("rules 2", proc.stderr)
        self.assertEqual(proc.stdout, "")
        with open(self.db, "rb") as f:
            self.assertEqual(f.read(), before)

    def test_site_files_with_types_and_caching(self):
        site = os.path.join(self.folder.name, "site")
        os.makedirs(os.path.join(site, "music"))
        files = {"index.html": b"<!doctype html>", "game.0123abcd.wasm": b"\0asm", "page.js": b"1;",
                 "music/bgm1.opus": b"Opus"}
        for name, data in files.items():
            with open(os.path.join(site, name), "wb") as f:
                f.write(data)
        with open(os.path.join(self.folder.name, "secret"), "wb") as f:
            f.write(b"secret")
        server = self.start(site=site)
        for path, body, content_type, cache in [
            ("/", b"<!doctype html>", "text/html; charset=utf-8", "no-cache"),
            ("/game.0123abcd.wasm", b"\0asm", "application/wasm", "public, max-age=31536000, immutable"),
            ("/page.js?x=1", b"1;", "text/javascript; charset=utf-8", "no-cache"),
            ("/music/bgm1.opus", b"Opus", "audio/ogg", "no-cache"),
        ]:
            with self.subTest(path=path):
                conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
                conn.request("GET", path)
                response = conn.getresponse()
                self.assertEqual((response.status, response.read()), (200, body))
                self.assertEqual(response.getheader("Content-Type"), content_type)
                self.assertEqual(response.getheader("Cache-Control"), cache)
                conn.request("GET", path, headers={"If-None-Match": response.getheader("ETag")})
                again = conn.getresponse()
                again.read()
                self.assertEqual(again.status, 304)
                conn.close()
        for path in ["/../secret", "/%2e%2e/secret", "/music/../../secret", "/.hidden", "/nothing.js"]:
            with self.subTest(path=path):
                status, _, answer = server.call("GET", path)
                self.assertEqual(status, 404)
        self.assertEqual(server.call("POST", "/index.html", raw=b"x")[0], 405)


class Descriptors(Case):
    LIMIT = 64

    def test_out_of_file_descriptors_waits_instead_of_spinning(self):
        # Soft and hard limit alike, so the server cannot raise it.
        limit = self.LIMIT
        server = self.start("--write-rate", "0", "--read-rate", "0", "--threads", "2",
                            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit)))
        self.assertEqual(server.call("GET", "/api/v1/health")[0], 200)
        idle = []
        try:
            # More idle connections than the server has descriptors: the rest
            # wait in the listen queue.
            for _ in range(self.LIMIT + 16):
                idle.append(socket.create_connection(("127.0.0.1", server.port), timeout=30))
            time.sleep(0.5)
            before = server.cpu_seconds()
            time.sleep(2)
            spent = server.cpu_seconds() - before
            # Retrying accept() at once would take a whole core or more (2 s
            # and up); waiting between tries takes next to nothing.
            self.assertLess(spent, 0.25, "%.2f s of CPU time" % spent)
        finally:
            for sock in idle:
                sock.close()
        status, _, answer = server.call("GET", "/api/v1/health")
        self.assertEqual(status, 200, answer)
        self.assertEqual(server.stop(), 0)
        # Said once when it began, not on every try (some 40 in those 2 s);
        # closing so many at once may starve it briefly again.
        self.assertIn(server.errors.count("out of file descriptors"), range(1, 4), server.errors)


def main():
    """Runs the calling script's tests against the server and marovane-sim
    named on its command line."""
    global SERVER, SIM
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--sim", required=True)
    options, rest = parser.parse_known_args()
    SERVER, SIM = os.path.abspath(options.server), os.path.abspath(options.sim)
    unittest.main(module="__main__", argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
