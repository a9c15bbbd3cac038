#!/usr/bin/env python3
"""marovane-server stopped while entries arrive: with SIGTERM it answers every
request already begun and refuses new connections before it exits; killed
(SIGKILL) at any moment and started again on the same store, it has kept every
entry it answered, whole, and nothing half written."""

import contextlib
import hashlib
import http.client
import json
import os
import random
import signal
import socket
import sqlite3
import threading
import time

import test_server as base

FLAGS = ("--write-rate", "0", "--read-rate", "0", "--threads", "2")


class Burst:
    """Clients entering names one after another, each on a new connection,
    until the server no longer takes them. Every request's outcome is kept:
    ("answered", status, answer, when), ("refused", None, None, when) for a
    connection refused, ("dropped", None, None, when) for one closed without
    an answer."""

    def __init__(self, server, prefix, clients=6, each=200):
        self.server = server
        self.outcomes = {}
        self.lock = threading.Lock()
        self.threads = [threading.Thread(target=self.client, args=("%s-%d-" % (prefix, i), each))
                        for i in range(clients)]
        for thread in self.threads:
            thread.start()

    def client(self, prefix, each):
        for number in range(each):
            name = prefix + str(number)
            try:
                status, _, answer = self.server.enter(name)
                outcome = ("answered", status, answer, time.monotonic())
            except ConnectionRefusedError:
                outcome = ("refused", None, None, time.monotonic())
            except (ConnectionError, http.client.HTTPException, OSError):
                outcome = ("dropped", None, None, time.monotonic())
            with self.lock:
                self.outcomes[name] = outcome
            if outcome[0] != "answered":
                return

    def answered(self):
        with self.lock:
            return sum(1 for outcome in self.outcomes.values() if outcome[0] == "answered")

    def join(self):
        for thread in self.threads:
            thread.join(timeout=120)
        return dict(self.outcomes)


def exported(db):
    """Every entry in the store by name, as the keeper's export gives them."""
    proc = base.keeper(db, "export")
    if proc.returncode != 0:
        raise AssertionError("export failed: " + proc.stderr)
    lines = [json.loads(line) for line in proc.stdout.splitlines()]
    return {line["name"]: line for line in lines[1:]}


class StoreChecks:
    def assertStoreWhole(self):
        """The SQLite file is sound and its counts are those of its entries."""
        with contextlib.closing(sqlite3.connect(self.db)) as db:
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
            self.assertEqual(db.execute("PRAGMA foreign_key_check").fetchall(), [])
            counts = self.counts(db.execute)
        self.assertCounts(*counts)

    @staticmethod
    def counts(run):
        strengths = run("SELECT strength, visible FROM strength_counts WHERE visible <> 0 ORDER BY strength")
        hundreds = run("SELECT hundred, visible FROM hundred_counts WHERE visible <> 0 ORDER BY hundred")
        by_strength = run("SELECT strength, COUNT(*) FROM entries WHERE NOT hidden GROUP BY strength "
                          "ORDER BY strength")
        by_hundred = run("SELECT strength / 100, COUNT(*) FROM entries WHERE NOT hidden GROUP BY strength / 100 "
                         "ORDER BY strength / 100")
        return [[(int(a), int(b)) for a, b in rows] for rows in (strengths, hundreds, by_strength, by_hundred)]

    def assertCounts(self, strengths, hundreds, by_strength, by_hundred):
        self.assertEqual(strengths, by_strength, "visible entries per strength")
        self.assertEqual(hundreds, by_hundred, "visible entries per hundred")


class Stopping(base.Case):
    def test_sigterm_answers_every_request_begun_and_refuses_new_ones(self):
        server = self.start(*FLAGS)
        # A connection kept alive and idle, and one whose request is half sent.
        idle = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
        idle.request("GET", "/api/v1/health")
        kept = idle.getresponse()
        kept.read()
        self.assertEqual((kept.status, kept.getheader("Connection")), (200, None))
        half = socket.create_connection(("127.0.0.1", server.port), timeout=30)
        body = json.dumps({"name": "途中"}, ensure_ascii=False).encode()
        half.sendall(b"POST /api/v1/names HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n")

        burst = Burst(server, "stop")
        deadline = time.monotonic() + 60
        while burst.answered() < 10:
            self.assertLess(time.monotonic(), deadline, "the burst got no answers")
            time.sleep(0.01)
        server.proc.send_signal(signal.SIGTERM)
        signalled = time.monotonic()
        time.sleep(0.3)

        # Still there, for the half sent request; new connections refused.
        self.assertIsNone(server.proc.poll(), "exited without answering the request begun")
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", server.port), timeout=5).close()
        # The idle connection is closed by the server, not left to time out.
        idle.sock.settimeout(5)
        self.assertEqual(idle.sock.recv(1), b"")
        idle.close()
        # The half sent request is read to its end and answered, connection closed.
        half.sendall(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        reply = http.client.HTTPResponse(half)
        reply.begin()
        answer = json.loads(reply.read())
        self.assertEqual(reply.status, 201, answer)
        self.assertEqual(reply.getheader("Connection"), "close")
        half.close()

        self.assertEqual(server.proc.wait(timeout=25), 0)
        self.assertLess(time.monotonic() - signalled, 20)
        outcomes = burst.join()
        server.stop()

        answered = {name: o[2] for name, o in outcomes.items() if o[0] == "answered"}
        self.assertEqual({o[1] for o in outcomes.values() if o[0] == "answered"}, {201})
        # Entries being tested when the signal came were answered too.
        self.assertGreater(sum(1 for o in outcomes.values() if o[0] == "answered" and o[3] > signalled), 0,
                           "no request was in flight at the signal")
        # After the signal, only refused or closed connections; no request
        # read and left unanswered.
        self.assertTrue(all(o[0] != "dropped" or o[3] > signalled for o in outcomes.values()))
        answered["途中"] = answer
        stored = exported(self.db)
        # Exactly the answered entries are in the store: none written whose
        # answer was not sent.
        self.assertEqual(set(stored), set(answered))
        for name, given in answered.items():
            line = stored[name]
            self.assertEqual((line["number"], line["strength"]), (given["number"], given["strength"]), name)
            self.assertEqual(line["keyHash"], hashlib.sha256(given["key"].encode()).hexdigest(), name)

    def test_sigterm_with_nothing_in_flight_exits_at_once(self):
        server = self.start(*FLAGS)
        idle = socket.create_connection(("127.0.0.1", server.port), timeout=30)
        time.sleep(0.2)
        begun = time.monotonic()
        server.proc.send_signal(signal.SIGINT)
        self.assertEqual(server.proc.wait(timeout=25), 0)
        # An idle connection does not hold it for its read timeout (10 s).
        self.assertLess(time.monotonic() - begun, 5)
        self.assertEqual(idle.recv(1), b"")
        idle.close()
        server.stop()

    def test_a_second_signal_ends_it_at_once(self):
        server = self.start(*FLAGS)
        half = socket.create_connection(("127.0.0.1", server.port), timeout=30)
        half.sendall(b"POST /api/v1/names HTTP/1.1\r\nHost: x\r\n")
        time.sleep(0.2)
        server.proc.send_signal(signal.SIGTERM)
        time.sleep(0.3)
        self.assertIsNone(server.proc.poll(), "did not wait for the request begun")
        server.proc.send_signal(signal.SIGTERM)
        self.assertEqual(server.proc.wait(timeout=5), 128 + signal.SIGTERM)
        half.close()
        server.stop()


class Killed(StoreChecks, base.Case):
    ROUNDS = 6

    def test_killed_at_random_moments_keeps_every_answered_entry_whole(self):
        seed = int(os.environ.get("MAROVANE_KILL_SEED", time.time_ns() % 1000000))
        rng = random.Random(seed)
        note = "seed %d (MAROVANE_KILL_SEED)" % seed
        answered = {}
        for round_number in range(self.ROUNDS):
            server = self.start(*FLAGS)
            burst = Burst(server, "k%d" % round_number, clients=rng.randint(3, 8))
            time.sleep(rng.uniform(0.05, 0.8))
            server.proc.kill()
            server.proc.wait()
            server.stop()
            for name, outcome in burst.join().items():
                if outcome[0] == "answered":
                    self.assertEqual(outcome[1], 201, (note, outcome))
                    answered[name] = outcome[2]
        self.assertGreater(len(answered), self.ROUNDS, note)

        server = self.start(*FLAGS)
        stored = exported(self.db)
        for name, given in answered.items():
            self.assertIn(name, stored, note)
            line = stored[name]
            self.assertEqual({k: line[k] for k in ("number", "strength", "low", "high")},
                             {k: given[k] for k in ("number", "strength", "low", "high")}, (note, name))
            self.assertEqual(line["keyHash"], hashlib.sha256(given["key"].encode()).hexdigest(), (note, name))
        self.assertEqual(len({line["number"] for line in stored.values()}), len(stored))
        self.assertStoreWhole()
        # The keys given still delete their entries; the ranking counts on.
        sample = rng.sample(sorted(answered), min(5, len(answered)))
        for name in sample:
            status, _, found = server.call("GET", "/api/v1/names/" + base.quoted(name))
            self.assertEqual((status, found["number"]), (200, answered[name]["number"]), (note, name))
            status, _, _ = server.call("DELETE", "/api/v1/names/" + base.quoted(name),
                                       headers={"Authorization": "Bearer " + answered[name]["key"]})
            self.assertEqual(status, 204, (note, name))
        status, _, health = server.call("GET", "/api/v1/health")
        self.assertEqual(health["names"], len(stored) - len(sample), note)
        status, _, answer = server.enter("最後")
        self.assertEqual((status, answer["total"]), (201, len(stored) - len(sample) + 1), note)
        self.assertEqual(server.stop(), 0)
        self.assertStoreWhole()


if __name__ == "__main__":
    base.main()
