#!/usr/bin/env python3
"""The page's ランキング panel in headless Chromium, against a real
marovane-server started here on a free loopback port with a store of its own;
and the page served as plain files, where the panel is not there at all.

    test_ranking.py GROUP [--engine ENGINE] --site SITE --serve SERVE --sim SIM --server SERVER

GROUP is one of: ranking, ranking-absent (which also plays in WebKit and
Firefox: --engine webkit|firefox).
Exits 77 (a skip) with the reason when the site, the browser, marovane-sim
or marovane-server is missing; 0 when every check holds, 1 otherwise.
"""
import argparse
import contextlib
import json
import os
import re
import select
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_contest as tc  # noqa: E402
import test_page as tp  # noqa: E402

OFFLINE = "サーバーにつながりません。通信を確かめて、もう一度お試しください。"

READ_RANKING = """
return Array.prototype.map.call(document.querySelectorAll('#ranking-table tbody tr'), function (r) {
  return Array.prototype.map.call(r.children, function (c) { return c.textContent; }); });"""
READ_THRONE = """
return Array.prototype.map.call(document.querySelectorAll('#throne-standings tbody tr'), function (r) {
  return Array.prototype.map.call(r.children, function (c) { return c.textContent; }); });"""
READ_THRONE_MATCHES = """
return Array.prototype.map.call(document.querySelectorAll('#throne-matches tbody tr'), function (r) {
  var cells = Array.prototype.map.call(r.children, function (c) { return c.textContent; });
  return cells.slice(0, 5).concat([r.querySelector('a').getAttribute('data-link')]); });"""


# The ranking's box on a phone: the page's width and the box's, whether the
# names column sticks, and where a name is once the box is scrolled sideways.
PHONE_GEOMETRY = r"""
var html = document.documentElement, table = document.getElementById('ranking-table'), box = table.parentNode;
box.scrollLeft = 0;
box.scrollLeft = 1000;
var name = table.querySelector('tbody th.name'), r = box.getBoundingClientRect();
return { view: html.clientWidth, page: html.scrollWidth, box: [r.left, r.right], scrolled: box.scrollLeft,
         nameLeft: name.getBoundingClientRect().left,
         sticky: [getComputedStyle(name).position, getComputedStyle(table.querySelector('thead th.name')).position] };
"""


def need_server():
    if not tp.ARGS.server or not os.access(tp.ARGS.server, os.X_OK):
        tp.skip("marovane-server is not built (%s)" % tp.ARGS.server)


@contextlib.contextmanager
def marovane_server(site, *extra):
    """marovane-server on a free loopback port with a new store in a
    temporary folder; yields (its address, the process)."""
    folder = tempfile.TemporaryDirectory(prefix="marovane-store-")
    log = tempfile.TemporaryFile()
    server = subprocess.Popen([tp.ARGS.server, "--listen", "127.0.0.1:0", "--site", site,
                               "--db", os.path.join(folder.name, "names.db"), *extra],
                              stdout=subprocess.PIPE, stderr=log, text=True)
    try:
        ready, _, _ = select.select([server.stdout], [], [], 60)
        first = server.stdout.readline().strip() if ready else ""
        prefix = "listening on http://127.0.0.1:"
        if not first.startswith(prefix):
            log.seek(0)
            raise AssertionError("marovane-server printed %r, not its loopback address; it said: %s"
                                 % (first, log.read().decode(errors="replace")[-2000:]))
        yield first[len("listening on "):], server
    finally:
        tp.stopped(server)
        log.close()
        folder.cleanup()


def api(address, path):
    """The server's answer to GET api/v1/PATH, as JSON."""
    with urllib.request.urlopen(address + "api/v1/" + path, timeout=30) as answer:
        return json.loads(answer.read().decode("utf-8"))


def strength_of(name):
    r = json.loads(tp.run_sim("strength", name, "--json"))["names"][0]
    return r["strength"], r["low"], r["high"]


def league_names(link):
    """The names of a league link, in its order."""
    return [v for k, v in urllib.parse.parse_qsl(link, keep_blank_values=True) if k == "n"]


class Ranking(tc.ContestTest):
    """ランキング against a real server: two names entered from the strength
    rows (the server's figures, their places, heard once), the ranking and a
    name looked up, the 王座戦 and a match of it opened on the sheet, a report,
    the server's faults in the player's words, and the panel on a phone."""

    @classmethod
    def setUpClass(cls):
        cls.stack = contextlib.ExitStack()
        cls.browsers = []
        try:
            # Entries come back one every ten seconds: the entries this
            # machine spends stay spent until the page has asked for one.
            cls.address, cls.server = cls.stack.enter_context(marovane_server(tp.ARGS.site, "--write-rate", "6"))
            cls.browser = cls.new_browser()
        except BaseException:
            cls.stack.close()
            raise

    def open_panel(self, b):
        b.wait("return MarovaneRanking.served()", 30, "the ranking panel")
        b.js("var t = document.getElementById('ranking-toggle');"
             " if (t.getAttribute('aria-expanded') !== 'true') t.click();")

    def said_since(self, b, mark):
        return [s["text"] for s in b.log()["said"][mark:]]

    def enter(self, b, row, finder):
        """Presses ランキングに登録 on a strength row; what the row then
        shows, line by line, and what the live region said meanwhile."""
        field = b.find("#finder")
        field.clear()
        if finder:
            field.send_keys(finder)
        mark = len(b.log()["said"])
        b.find("#strength-row-%d .ranking-enter" % row).click()
        b.wait("return !!document.querySelector('#strength-row-' + arguments[0] + ' .ranking-place')", 60,
               "the entry's place", row)
        time.sleep(1.5)  # anything said twice would be said by now
        lines = b.js("return Array.prototype.map.call(document.querySelectorAll("
                     "'#strength-row-' + arguments[0] + ' .ranking-entry span'), function (s) {"
                     " return s.textContent; });", row)
        return lines, self.said_since(b, mark)

    def test_ranking_against_the_server(self):
        tp.need_sim()
        b = self.browser
        b.open(self.address)
        b.wait_main()
        b.wait("return MarovaneRanking.served()", 30, "the ranking panel")
        self.assertEqual(b.js("return document.querySelectorAll('#strength-table thead th').length;"), 6)

        names = ["まろばね", '<img src=x onerror="window.__injected=1">/..']
        finders = ["<b>発見者</b>", ""]
        figures = [strength_of(n) for n in names]
        for i, name in enumerate(names):
            self.name_box(b, i, name)
        self.strength_shown(b)

        with self.subTest("two names entered from the strength rows, each place heard once"):
            for i, name in enumerate(names):
                lines, said = self.enter(b, i, finders[i])
                # Places among those entered so far: strength, then the earlier entry.
                order = sorted(range(i + 1), key=lambda k: (-figures[k][0], k))
                place = "%d位／%d名" % (order.index(i) + 1, i + 1)
                s, low, high = figures[i]
                want = [place, "サーバーの強さ %s（%s–%s）" % (format(s, ","), format(low, ","), format(high, ",")),
                        "登録番号 %d" % (i + 1)] + (["発見者 " + finders[i]] if finders[i] else [])
                self.assertEqual(lines, want)
                self.assertEqual(said, [name + "：" + place])
            # Entered again: the entry as it stands, the first finder kept.
            lines, said = self.enter(b, 0, "ほかの人")
            first = sorted(range(2), key=lambda k: (-figures[k][0], k)).index(0) + 1
            self.assertEqual(lines[0], "%d位／2名" % first)
            self.assertEqual(lines[2:], ["登録番号 1（登録済み）", "発見者 " + finders[0]])
            self.assertEqual(said, [names[0] + "：%d位／2名" % first])

        order = sorted(range(2), key=lambda k: (-figures[k][0], k))
        with self.subTest("the ranking"):
            self.open_panel(b)
            b.wait("return document.querySelectorAll('#ranking-table tbody tr').length === 2", 30, "the ranking")
            rows = b.js(READ_RANKING)
            want = [[str(r + 1), names[k], format(figures[k][0], ","),
                     "%s–%s" % (format(figures[k][1], ","), format(figures[k][2], ",")), finders[k], str(k + 1)]
                    for r, k in enumerate(order)]
            self.assertEqual([row[:6] for row in rows], want)
            self.assertTrue(all(len(row[6]) == 10 and row[6][4] == "/" for row in rows), rows)
            self.assertEqual(b.js("return document.getElementById('ranking-where').textContent;"), "1–2位 / 2名")

        with self.subTest("a name looked up"):
            for name, found in ((names[1], "%s：%d位／2名" % (names[1], order.index(1) + 1)),
                                ("まだない名前", "「まだない名前」はまだランキングに登録されていません。"),
                                ("..", "「..」はまだランキングに登録されていません。")):
                mark = len(b.log()["said"])
                field = b.find("#ranking-find")
                field.clear()
                b.type_text(field, name)
                field.send_keys(tp.Keys.ENTER)
                b.wait("return document.getElementById('ranking-found').textContent.indexOf(arguments[0]) === 0",
                       30, "the name found", found)
                time.sleep(1)
                self.assertEqual(self.said_since(b, mark), [found])
            marked = b.js("return Array.prototype.map.call(document.querySelectorAll("
                          "'#ranking-table tr[aria-current=\"true\"] th'), function (c) { return c.textContent; });")
            # A name not there leaves the ranking as the last one found showed it.
            self.assertEqual(marked, [names[1]])
            b.find("#ranking-find").clear()
            b.type_text(b.find("#ranking-find"), names[0])
            b.find("#ranking-find-go").click()
            b.wait("return !!document.querySelector('#ranking-table tr[aria-current=\"true\"]')", 30, "the row marked")
            self.assertEqual(b.js("return document.querySelector('#ranking-table tr[aria-current=\"true\"] th')"
                                  ".textContent;"), names[0])

        with self.subTest("the 王座戦 and a match of it on the sheet"):
            throne = api(self.address, "throne")
            league = league_names(throne["link"])
            self.assertEqual(sorted(league), sorted(names))
            expected = json.loads(tp.run_sim("league", *league, "-k", str(throne["k"]), "--seed",
                                             str(throne["seed"]), "--json"))
            b.wait("return document.querySelectorAll('#throne-standings tbody tr').length === 2", 90,
                   "the 王座戦's standings")
            self.assertEqual(b.js(READ_THRONE), [
                [str(line["rank"]), line["name"]] + [format(line[k], ",") for k in ("wins", "draws", "losses", "points")]
                + [tc.pct(line["votesFor"] / (line["votesFor"] + line["votesAgainst"]))]
                for line in expected["standings"]])
            shown = b.js(READ_THRONE_MATCHES)
            want = [row[:5] + [row[5][1:]] for row in tc.expected_matches(expected, range(len(expected["matches"])))]
            self.assertEqual(shown, want[:len(shown)])
            self.assertGreater(len(shown), 0)
            match = expected["matches"][3]
            b.find("#throne-matches tbody tr:nth-child(4) a.open-match").click()
            b.wait("return !MarovanePage.busy()", 10, "the sheet")
            self.assertEqual(b.texts(["lblPlayerName(0)", "lblPlayerName(1)"]), [match["p1"], match["p2"]])
            self.assertEqual(b.focused(), "cmdStart")
            # Its very battle: told straight to the result, the sheet's link is the match's.
            b.js("MarovanePace.choose('result');")
            b.click("cmdStart")
            b.wait("return !document.querySelector('[data-control=\"cmdBack\"]').hidden && !MarovanePage.busy()",
                   20, "the battle's result")
            _, link = b.copy_link()
            self.assertEqual(link, self.address + "#" + match["link"])
            b.click("cmdBack")
            b.wait("return !MarovanePage.busy()", 10, "the sheet")

        with self.subTest("a report"):
            b.find("#ranking-table tbody tr:nth-child(%d) button.report" % (order.index(1) + 1)).click()
            self.assertEqual(b.js("return document.getElementById('report-title').textContent;"),
                             "「%s」を報告する" % names[1])
            self.assertEqual(b.focused(), "report-reason")
            b.find("#report-detail").send_keys("テスト")
            b.find("#report-send").click()
            b.wait("return /報告しました/.test(document.getElementById('ranking-status').textContent)", 30,
                   "the report taken")
            self.assertEqual(b.js("return document.getElementById('ranking-status').textContent;"),
                             "「%s」を報告しました。ありがとうございます。" % names[1])
            self.assertFalse(b.find("#report").is_displayed())

        self.assertIsNone(b.js("return window.__injected;"))
        self.assertEqual(b.js("return document.querySelectorAll('#contest img, #contest b').length;"), 0)

        with self.subTest("on a phone held upright"):
            b.set_viewport(390, 844, 3)
            b.wait("return document.documentElement.clientWidth === 390", 10, "the phone's viewport")
            g = b.js(PHONE_GEOMETRY)
            self.assertLessEqual(g["page"], g["view"], "the page scrolls sideways")
            self.assertLessEqual(g["box"][1], g["view"], "the ranking's box is wider than the phone")
            self.assertEqual(g["sticky"], ["sticky", "sticky"], "the names column stays in sight")
            # Scrolled sideways, the names stay at the box's left edge.
            self.assertGreater(g["scrolled"], 0, "the ranking does not scroll sideways on a phone")
            self.assertLess(abs(g["nameLeft"] - g["box"][0]), 1.5, g)
            b.set_viewport(1000, 800, 1)

        with self.subTest("too many entries, and the wait over"):
            # The page's own client (this machine) spends its entries.
            body = json.dumps({"name": names[0]}).encode("utf-8")
            statuses = []
            for _ in range(100):
                request = urllib.request.Request(self.address + "api/v1/names", data=body, method="POST",
                                                 headers={"Content-Type": "application/json"})
                try:
                    with urllib.request.urlopen(request, timeout=30) as answer:
                        statuses.append(answer.status)
                except urllib.error.HTTPError as error:
                    statuses.append(error.code)
                    if error.code == 429:
                        break
            self.assertEqual(statuses[-1], 429, statuses)
            b.find("#strength-row-1 .ranking-enter").click()
            b.wait("return /多すぎます/.test(document.querySelector('#strength-row-1 .ranking-entry').textContent)",
                   30, "the 429 told")
            told = b.js("return document.querySelector('#strength-row-1 .ranking-entry').textContent;")
            match = re.match(r"^サーバーへの問い合わせが多すぎます。([0-9,]+)秒ほど待ってから、もう一度お試しください。$", told)
            self.assertTrue(match, told)
            time.sleep(int(match.group(1).replace(",", "")) + 0.5)
            lines, _ = self.enter(b, 1, "")
            on_sheet = names.index(b.js("return MarovaneContest.names()[1];"))  # the 王座戦's match put it there
            self.assertEqual(lines[0], "%d位／2名" % (order.index(on_sheet) + 1))

        with self.subTest("the server gone"):
            tp.stopped(self.server)
            self.name_box(b, 0, "ＡＢＣ")
            time.sleep(1)
            mark = len(b.log()["said"])
            b.find("#ranking-find-go").click()
            b.wait("return document.getElementById('ranking-found').textContent === arguments[0]", 30,
                   "the fault told", OFFLINE)
            b.find("#strength-row-0 .ranking-enter").click()
            b.wait("return document.querySelector('#strength-row-0 .ranking-entry').textContent === arguments[0]",
                   30, "the fault told", OFFLINE)
            time.sleep(1)
            self.assertEqual(self.said_since(b, mark), [OFFLINE, OFFLINE])


class Absent(tp.BrowserTest):
    """Served as plain files, the page asks the server's health once, hears
    nothing it knows, and shows no trace of the panel."""

    def test_no_panel_on_plain_files(self):
        b = self.browser
        b.open(self.address)
        b.wait_main()
        b.wait("return performance.getEntriesByType('resource').some(function (e) {"
               " return /\\/api\\/v1\\/health$/.test(e.name) && e.responseEnd > 0; });", 30, "the health asked")
        time.sleep(0.5)
        self.assertFalse(b.js("return MarovaneRanking.served();"))
        self.assertEqual(b.js("return ['ranking-toggle', 'ranking', 'finder'].filter(function (id) {"
                              " return document.getElementById(id); });"), [])
        self.assertEqual(b.js("return document.querySelectorAll('#strength-table thead th, .ranking-cell').length;"), 5)


GROUPS = {"ranking": Ranking, "ranking-absent": Absent}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.join(here, "..", "..")
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("group", choices=sorted(GROUPS))
    parser.add_argument("--engine", choices=("chromium", "webkit", "firefox"), default="chromium",
                        help="the engine (ranking-absent only; the ranking group plays in Chromium)")
    parser.add_argument("--site", default=os.path.join(root, "build", "web", "site"))
    parser.add_argument("--serve", default=os.path.join(root, "tools", "web", "serve"))
    parser.add_argument("--sim", help="the native marovane-sim")
    parser.add_argument("--server", help="marovane-server")
    tp.ARGS = parser.parse_args()
    tp.ARGS.site = os.path.abspath(tp.ARGS.site)
    if tp.ARGS.group != "ranking-absent" and tp.ARGS.engine != "chromium":
        parser.error("the ranking group plays in Chromium only")
    tp.need_site()
    tp.engine_tools()
    if tp.ARGS.group != "ranking-absent":
        need_server()
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(GROUPS[tp.ARGS.group])
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
