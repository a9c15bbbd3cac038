#!/usr/bin/env python3
"""marovane-server on an SQLite store that fails under it: made read-only,
locked by another process, out of disk space. While the fault lasts, writes are
answered 503 with Retry-After and a message, reads go on, and the keeper's log
says what is wrong; once it is gone, every write succeeds again without a
restart.

Permissions mean nothing to root, so as root the server runs as the user
nobody; the full disk is a small tmpfs, which only root can mount."""

import concurrent.futures
import contextlib
import os
import pwd
import shutil
import sqlite3
import subprocess
import tempfile

import test_server as base

FLAGS = ("--write-rate", "0", "--read-rate", "0", "--threads", "2")


def unprivileged():
    """(uid, gid) the server runs as, and how to start it so; None when it
    cannot run as a user bound by permissions."""
    if os.geteuid() != 0:
        return (os.getuid(), os.getgid()), None
    try:
        user = pwd.getpwnam("nobody")
    except KeyError:
        return None, None

    def drop():
        os.setgroups([])
        os.setgid(user.pw_gid)
        os.setuid(user.pw_uid)

    return (user.pw_uid, user.pw_gid), drop


def read_only(case):
    os.chmod(case.db, 0o444)
    return lambda: os.chmod(case.db, 0o644)


def folder_read_only(case):
    files = [os.path.join(case.store, name) for name in os.listdir(case.store)]
    for path in files:
        os.chmod(path, 0o444)
    os.chmod(case.store, 0o555)

    def undo():
        os.chmod(case.store, 0o755)
        for path in files:
            os.chmod(path, 0o644)
    return undo


def locked(case):
    # Another process's write transaction, held: SQLite's lock, not a file mode.
    holder = sqlite3.connect(case.db, isolation_level=None, timeout=0)
    holder.execute("BEGIN EXCLUSIVE")

    def undo():
        holder.execute("ROLLBACK")
        holder.close()
    return undo


def disk_full(case):
    filler = os.path.join(case.disk, "filler")
    with open(filler, "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"\0" * 4096)
        except OSError:
            pass
    return lambda: os.remove(filler)


# (fault, how to make it: it gives back how to undo it; whether it needs a
# small disk of its own; whether the server is started anew while it lasts)
FAULTS = [
    ("the file read-only", read_only, False, False),
    ("the file read-only when the server starts", read_only, False, True),
    ("the folder and its files read-only", folder_read_only, False, False),
    ("locked by another process", locked, False, False),
    ("the disk full", disk_full, True, False),
]


class Faults(base.Case):
    WRITES = 3  # at once, while the fault lasts
    AFTER = 8  # one after another, once it is gone

    def setUp(self):
        super().setUp()
        self.user, self.drop = unprivileged()
        if self.user is None:
            self.skipTest("running as root with no user nobody to run the server as")
        self.mounted = None

    def tearDown(self):
        for server in self.servers:
            if server.proc.poll() is None:
                server.stop()
        if self.mounted:
            subprocess.run(["umount", self.mounted], check=False)
            self.mounted = None
        super().tearDown()

    def place_store(self, own_disk):
        """The store's folder, on a small tmpfs of its own if asked: None when
        that cannot be had."""
        self.store = os.path.join(self.folder.name, "store")
        os.mkdir(self.store)
        if own_disk:
            if os.geteuid() != 0:
                return False
            proc = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k,mode=0755", "tmpfs", self.store],
                                  capture_output=True, text=True)
            if proc.returncode != 0:
                return False
            self.mounted = self.store
            self.disk = self.store
        os.chmod(self.folder.name, 0o755)
        os.chown(self.store, *self.user)
        self.db = os.path.join(self.store, "ranking.sqlite3")
        return True

    def test_faults_are_answered_503_and_recovered_from(self):
        for fault, make, own_disk, restart in FAULTS:
            with self.subTest(fault=fault):
                self.one_fault(fault, make, own_disk, restart)

    def one_fault(self, fault, make, own_disk, restart):
        # A fresh temporary folder for each fault.
        self.tearDown()
        self.folder = tempfile.TemporaryDirectory()
        self.servers = []
        if not self.place_store(own_disk):
            self.skipTest("%s: a small tmpfs cannot be mounted here (needs root)" % fault)
        server = self.start(*FLAGS, preexec_fn=self.drop)
        before = {}
        for name in ("まえ一", "まえ二", "まえ三", "まえ四"):
            status, _, answer = server.enter(name)
            self.assertEqual(status, 201, (fault, answer))
            before[name] = answer
        # Connections to the store opened and kept by the server, for writes
        # and reads alike.
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            list(pool.map(lambda i: server.enter("まえ一"), range(4)))
            list(pool.map(lambda i: server.call("GET", "/api/v1/ranking"), range(4)))

        if restart:
            self.assertEqual(server.stop(), 0, fault)
        undo = make(self)
        try:
            if restart:
                server = self.start(*FLAGS, preexec_fn=self.drop)
            with concurrent.futures.ThreadPoolExecutor(self.WRITES) as pool:
                during = list(pool.map(lambda i: server.enter("なか%d" % i), range(self.WRITES)))
            for status, response, answer in during:
                self.assertError(answer, status, 503, "store_unavailable")
                self.assertTrue(response.getheader("Retry-After"), fault)
            # Reads go on.
            status, _, found = server.call("GET", "/api/v1/names/" + base.quoted("まえ二"))
            self.assertEqual((status, found["number"]), (200, before["まえ二"]["number"]), fault)
            status, _, page = server.call("GET", "/api/v1/ranking")
            self.assertEqual((status, page["total"]), (200, len(before)), fault)
            status, _, health = server.call("GET", "/api/v1/health")
            self.assertEqual((status, health["names"]), (200, len(before)), fault)
        finally:
            undo()

        # Back by itself: every write succeeds, not just some.
        for number in range(self.AFTER):
            status, _, answer = server.enter("あと%d" % number)
            self.assertEqual(status, 201, (fault, number, answer))
            self.assertEqual(answer["total"], len(before) + number + 1, fault)
        status, _, _ = server.call("DELETE", "/api/v1/names/" + base.quoted("まえ一"),
                                   headers={"Authorization": "Bearer " + before["まえ一"]["key"]})
        self.assertEqual(status, 204, fault)
        self.assertEqual(server.call("GET", "/api/v1/names/" + base.quoted("なか0"))[0], 404, fault)
        self.assertEqual(server.stop(), 0, fault)
        # The keeper reads what went wrong, once for the writes that met it
        # together, and that it was over.
        lines = server.errors.splitlines()
        back = "marovane-server: the ranking's store takes writes again"
        said = [line for line in lines if line.startswith("marovane-server: the ranking's store") and line != back]
        self.assertEqual(len(said), 1, (fault, server.errors))
        self.assertEqual(lines.count(back), 1, (fault, server.errors))

        with contextlib.closing(sqlite3.connect(self.db)) as db:
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchall(), [("ok",)], fault)
            names = {row[0] for row in db.execute("SELECT name FROM entries")}
        self.assertEqual(names, (set(before) - {"まえ一"}) | {"あと%d" % n for n in range(self.AFTER)}, fault)


if __name__ == "__main__":
    base.main()
