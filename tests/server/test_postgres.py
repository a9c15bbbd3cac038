#!/usr/bin/env python3
"""marovane-server on PostgreSQL: a real cluster made in a temporary folder and
started on a free loopback port for this run, stopped at its end.

The API's table of cases (test_server.py) is run again with each test on a
database of its own; then what only a shared database shows: two server
processes serving one ranking, the store's answers when the database goes away
and comes back, a ranking moved from SQLite into PostgreSQL, and a server
killed at random moments on its way.

Exits 77 (skipped) only where PostgreSQL's server programs are not installed."""

import argparse
import concurrent.futures
import glob
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

import test_server as base
import test_stopping as stopping

CLUSTER = None


def free_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def server_bin():
    """The newest installed PostgreSQL's programs, or None."""
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"),
                   key=lambda path: int(path.split("/")[-3]) if path.split("/")[-3].isdigit() else 0)
    return os.path.dirname(found[-1]) if found else None


class Cluster:
    """A PostgreSQL cluster of its own: data and socket in a temporary folder,
    TCP on 127.0.0.1 only. PostgreSQL will not run as root, so as root the
    cluster belongs to the unprivileged user nobody."""

    def __init__(self, bindir):
        self.bindir = bindir
        self.folder = tempfile.mkdtemp(prefix="marovane-pg-")
        os.chmod(self.folder, 0o755)
        self.data = os.path.join(self.folder, "data")
        self.socket = os.path.join(self.folder, "socket")
        self.log = os.path.join(self.folder, "socket", "server.log")
        self.port = free_port()
        self.as_user = []
        os.mkdir(self.socket)
        os.mkdir(self.data, 0o700)
        if os.geteuid() == 0:
            self.as_user = ["runuser", "-u", "nobody", "--"]
            shutil.chown(self.socket, "nobody")
            shutil.chown(self.data, "nobody")
        self.run_as("initdb", "-D", self.data, "-U", "marovane", "-A", "trust", "-E", "UTF8", "--no-locale",
                    "--no-sync")
        self.start()
        self.count = 0

    def run_as(self, program, *args):
        proc = subprocess.run([*self.as_user, os.path.join(self.bindir, program), *args], capture_output=True,
                              text=True, timeout=300)
        if proc.returncode != 0:
            raise AssertionError("%s failed: %s%s" % (program, proc.stdout, proc.stderr))

    def start(self):
        self.run_as("pg_ctl", "-D", self.data, "-l", self.log, "-w", "-t", "120", "start", "-o",
                    "-k %s -h 127.0.0.1 -p %d -c fsync=off -c max_connections=200" % (self.socket, self.port))

    def stop(self):
        self.run_as("pg_ctl", "-D", self.data, "-w", "-t", "120", "-m", "fast", "stop")

    def close(self):
        try:
            self.stop()
        finally:
            shutil.rmtree(self.folder, ignore_errors=True)

    def sql(self, database, statement):
        """Rows of one statement, run through psql over the cluster's socket."""
        proc = subprocess.run(["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", self.socket, "-p",
                               str(self.port), "-U", "marovane", "-d", database, "-c", statement],
                              capture_output=True, text=True, timeout=120)
        if proc.returncode != 0:
            raise AssertionError("psql: " + proc.stderr)
        return [line.split("|") for line in proc.stdout.splitlines() if line]

    def new_database(self):
        """A URI of a new, empty database (over TCP, as a server elsewhere would)."""
        self.count += 1
        name = "ranking_%d" % self.count
        self.sql("postgres", "CREATE DATABASE %s" % name)
        return name, "postgresql://marovane@127.0.0.1:%d/%s" % (self.port, name)


class OnPostgres:
    STORE_KIND = "postgresql"

    def setUp(self):
        super().setUp()
        self.database, self.db = CLUSTER.new_database()


# The SQLite store's table of cases, each on a database of its own. The
# ranking's export and import there goes from PostgreSQL into SQLite.
class PostgresRequests(OnPostgres, base.Requests):
    pass


class PostgresRanking(OnPostgres, base.Ranking):
    pass


class PostgresKeeping(OnPostgres, base.Keeping):
    def test_a_store_of_newer_rules_is_refused_untouched(self):
        CLUSTER.sql(self.database, "CREATE TABLE meta (key text PRIMARY KEY, value bytea NOT NULL)")
        CLUSTER.sql(self.database, "INSERT INTO meta VALUES ('rules', '2'), ('schema', '1')")
        # A password in the address is never repeated in a message.
        uri = self.db.replace("marovane@", "marovane:sekrit@")
        proc = subprocess.run([base.SERVER, "--listen", "127.0.0.1:0", "--db", uri], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(proc.returncode, 1)
        self.assertIn("rules 2", proc.stderr)
        self.assertNotIn("sekrit", proc.stderr)
        self.assertEqual(proc.stdout, "")
        tables = CLUSTER.sql(self.database, "SELECT tablename FROM pg_tables WHERE schemaname = 'public'")
        self.assertEqual(tables, [["meta"]])
        self.assertEqual(CLUSTER.sql(self.database, "SELECT key, convert_from(value, 'UTF8') FROM meta ORDER BY key"),
                         [["rules", "2"], ["schema", "1"]])
        # Nor is a database that holds another program's tables taken over.
        _, other = CLUSTER.new_database()
        CLUSTER.sql(other.rsplit("/", 1)[1], "CREATE TABLE entries (id integer)")
        proc = subprocess.run([base.SERVER, "--listen", "127.0.0.1:0", "--db", other], capture_output=True,
                              text=True, timeout=60)
        self.assertEqual(proc.returncode, 1)
        self.assertIn("not a ranking's store", proc.stderr)


# Killed at random moments during bursts of entries and started again: every
# answered entry kept whole, the counts those of the entries.
class PostgresKilled(OnPostgres, stopping.Killed):
    def assertStoreWhole(self):
        self.assertCounts(*self.counts(lambda statement: CLUSTER.sql(self.database, statement)))


class Shared(OnPostgres, base.Case):
    def test_two_processes_serve_one_ranking(self):
        flags = ("--write-rate", "0", "--read-rate", "0")
        one, two = self.start(*flags), self.start(*flags)
        names = ["はなこ", "たろう", "Marovane", "ABCD", "\U0001F600"]
        keys = {}
        for number, name in enumerate(names, start=1):
            status, _, answer = (one if number % 2 else two).enter(name, by="発見者")
            self.assertEqual((status, answer["number"]), (201, number), answer)
            keys[name] = answer["key"]
            # Found at once through the other process, with the same place.
            status, _, found = (two if number % 2 else one).call("GET", "/api/v1/names/" + base.quoted(name))
            self.assertEqual(status, 200)
            self.assertEqual({k: found[k] for k in ("rank", "total", "number", "strength")},
                             {k: answer[k] for k in ("rank", "total", "number", "strength")})
        pages = [server.call("GET", "/api/v1/ranking")[2] for server in (one, two)]
        self.assertEqual(pages[0], pages[1])
        reference = sorted(pages[0]["entries"], key=lambda e: (-e["strength"], e["number"]))
        self.assertEqual(pages[0]["entries"], reference)
        self.assertEqual([e["rank"] for e in reference], list(range(1, len(names) + 1)))

        # Keys are kept only as hashes.
        stored = json.dumps(CLUSTER.sql(self.database, "SELECT * FROM entries"))
        for key in keys.values():
            self.assertNotIn(key, stored)

        # The same new name through both at once: one entry, one number used.
        answers = []

        def enter(server):
            status, _, answer = server.enter("同時")
            answers.append((status, answer["number"]))

        threads = [threading.Thread(target=enter, args=(server,)) for server in (one, two)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(sorted(answers), [(200, 6), (201, 6)])

        # Deleted through the other process with the key the first gave.
        status, _, _ = two.call("DELETE", "/api/v1/names/" + base.quoted("はなこ"),
                                headers={"Authorization": "Bearer " + keys["はなこ"]})
        self.assertEqual(status, 204)
        self.assertEqual(one.call("GET", "/api/v1/names/" + base.quoted("はなこ"))[0], 404)
        self.assertEqual(one.call("GET", "/api/v1/health")[2], {"rules": "1", "store": "postgresql", "names": 5})
        status, _, answer = one.enter("次")
        self.assertEqual((status, answer["number"]), (201, 7))

        # One 王座戦 for the one ranking, run once: both serve the same run.
        throne = self.wait_for_throne(one, 6)
        self.assertEqual(self.wait_for_throne(two, 6), throne)
        runs = CLUSTER.sql(self.database, "SELECT ran, lease_until FROM throne")
        self.assertEqual(runs, [[throne["ran"], "0"]])
        # A page of matches far past the last: none, and no fault.
        status, _, far = one.call("GET", "/api/v1/throne?from=1000000000")
        self.assertEqual((status, far["matches"], far["matchCount"]), (200, [], throne["matchCount"]))

    def test_entries_at_once_through_two_processes_are_each_kept_once(self):
        # Both processes write the entries that arrive together as groups,
        # the same names at the same time in opposite orders: no group waits
        # for the other's forever (which PostgreSQL would end with an error,
        # a 503 here), every name is entered once with one number, and the
        # counts that ranks are worked out from hold every entry.
        flags = ("--write-rate", "0", "--read-rate", "0")
        one, two = self.start(*flags), self.start(*flags)
        names = ["二つ-%d" % i for i in range(40)]
        sent = [(one, name) for name in names] + [(two, name) for name in reversed(names)]
        with concurrent.futures.ThreadPoolExecutor(max_workers=32) as pool:
            answers = list(pool.map(lambda job: job[0].enter(job[1]), sent))
        created = {}
        numbers = {}
        for (_, name), (status, _, answer) in zip(sent, answers):
            self.assertIn(status, (200, 201), answer)
            self.assertEqual(answer["name"], name)
            self.assertEqual(numbers.setdefault(name, answer["number"]), answer["number"])
            if status == 201:
                self.assertNotIn(name, created, "two 201s for one name")
                created[name] = answer
        self.assertEqual(set(created), set(names))
        self.assertEqual(sorted(numbers.values()), list(range(1, len(names) + 1)))
        reference = sorted(created.values(), key=lambda e: (-e["strength"], e["number"]))
        for server in (one, two):
            status, _, page = server.call("GET", "/api/v1/ranking")
            self.assertEqual((status, page["total"]), (200, len(names)))
            self.assertEqual([(e["name"], e["rank"]) for e in page["entries"]],
                             [(e["name"], rank) for rank, e in enumerate(reference, start=1)])
        for counts, entries in [
                ("SELECT strength, visible FROM strength_counts WHERE visible <> 0 ORDER BY 1",
                 "SELECT strength, count(*) FROM entries WHERE NOT hidden GROUP BY 1 ORDER BY 1"),
                ("SELECT hundred, visible FROM hundred_counts WHERE visible <> 0 ORDER BY 1",
                 "SELECT strength / 100, count(*) FROM entries WHERE NOT hidden GROUP BY 1 ORDER BY 1")]:
            with self.subTest(counts=counts):
                self.assertEqual(CLUSTER.sql(self.database, counts), CLUSTER.sql(self.database, entries))

    def wait_for_throne(self, server, names):
        deadline = base.time.time() + 120
        while True:
            status, _, throne = server.call("GET", "/api/v1/throne")
            if status == 200 and len(throne["standings"]) == names:
                return throne
            self.assertIn(status, (200, 503), throne)
            self.assertLess(base.time.time(), deadline, "no 王座戦")
            base.time.sleep(1)

    def test_database_lost_and_back(self):
        server = self.start("--write-rate", "0", "--read-rate", "0")
        self.assertEqual(server.enter("まえ")[0], 201)
        # Its connections ended by the database: the next request connects again.
        CLUSTER.sql(self.database, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                   "WHERE datname = current_database() AND pid <> pg_backend_pid()")
        self.assertEqual(server.call("GET", "/api/v1/names/" + base.quoted("まえ"))[0], 200)
        # The database stopped: 503 with a time to come back, for reads and writes.
        CLUSTER.stop()
        try:
            for method, path, body in [("GET", "/api/v1/names/" + base.quoted("まえ"), None),
                                       ("GET", "/api/v1/ranking", None), ("GET", "/api/v1/health", None),
                                       ("POST", "/api/v1/names", {"name": "あと"})]:
                with self.subTest(method=method, path=path):
                    status, response, answer = server.call(method, path, body)
                    self.assertError(answer, status, 503, "store_unavailable")
                    self.assertTrue(response.getheader("Retry-After"))
        finally:
            CLUSTER.start()
        # Back by itself, with nothing lost and nothing doubled.
        self.assertEqual(server.call("GET", "/api/v1/names/" + base.quoted("まえ"))[0], 200)
        status, _, answer = server.enter("あと")
        self.assertEqual((status, answer["number"], answer["total"]), (201, 2, 2))
        self.assertEqual(server.stop(), 0)

    def test_sqlite_ranking_moves_into_postgres(self):
        sqlite_db = os.path.join(self.folder.name, "ranking.sqlite3")
        names = ["ア", "ｱ", "はなこ", "たろう", "Ω", "x y"]
        source = base.Server(sqlite_db, "--write-rate", "0", "--read-rate", "0")
        self.servers.append(source)
        keys = {}
        for name in names:
            status, _, answer = source.enter(name, by="最初" if name == "Ω" else None)
            self.assertEqual(status, 201)
            keys[name] = answer["key"]
        self.assertEqual(source.call("DELETE", "/api/v1/names/x%20y", headers={"Authorization": "Bearer " + keys["x y"]})[0], 204)
        self.assertEqual(base.keeper(sqlite_db, "hide", "たろう").returncode, 0)
        expected = source.call("GET", "/api/v1/ranking")[2]
        self.assertEqual(expected["total"], 4)
        source.stop()

        exported = base.keeper(sqlite_db, "export")
        self.assertEqual(exported.returncode, 0, exported.stderr)
        imported = base.keeper(self.db, "import", stdin=exported.stdout)
        self.assertEqual(imported.returncode, 0, imported.stderr)
        # Into a store with entries already: refused.
        self.assertNotEqual(base.keeper(self.db, "import", stdin=exported.stdout).returncode, 0)
        again = base.keeper(self.db, "export")
        self.assertEqual(again.stdout, exported.stdout)

        server = self.start("--write-rate", "0", "--read-rate", "0")
        self.assertEqual(server.call("GET", "/api/v1/ranking")[2], expected)
        self.assertEqual(server.call("GET", "/api/v1/names/" + base.quoted("たろう"))[0], 404)
        # The keys given by the SQLite server still open their entries.
        self.assertEqual(server.call("DELETE", "/api/v1/names/" + base.quoted("Ω"), headers={"Authorization": "Bearer " + keys["ア"]})[0], 403)
        self.assertEqual(server.call("DELETE", "/api/v1/names/" + base.quoted("Ω"), headers={"Authorization": "Bearer " + keys["Ω"]})[0], 204)
        # Numbers go on after the last one given, the deleted one's too.
        status, _, answer = server.enter("新")
        self.assertEqual((status, answer["number"]), (201, len(names) + 1))


def main():
    global CLUSTER
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--sim", required=True)
    options, rest = parser.parse_known_args()
    base.SERVER, base.SIM = os.path.abspath(options.server), os.path.abspath(options.sim)
    bindir = server_bin()
    if bindir is None or shutil.which("psql") is None:
        print("skipped: PostgreSQL's server programs are not installed (Debian's postgresql package)")
        return 77
    CLUSTER = Cluster(bindir)
    try:
        program = unittest.main(module=__name__, argv=[sys.argv[0], *rest], exit=False)
    finally:
        CLUSTER.close()
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
