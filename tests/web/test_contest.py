#!/usr/bin/env python3
"""The page's battle pace, names' strength and leagues, played in headless
Chromium against marovane-sim (the browser, the server and the checks of a
battle come from test_page.py).

    test_contest.py GROUP --site SITE --serve SERVE --sim SIM

GROUP is one of: pace, strength, league, league-input.
Exits 77 (a skip) with the reason when the site, the browser or marovane-sim
is missing; 0 when every check holds, 1 otherwise.
"""
import argparse
import json
import math
import os
import sys
import tempfile
import unittest
import urllib.parse
from decimal import ROUND_HALF_UP, Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_page as tp  # noqa: E402

# A battle fixed by its chance, so every pace tells the same one.
STATE = "0123456789abcdef" * 4
PACE_NAMES = ["まろばね", "😀𠮷ＳＴＡＲ"]
PACE_LINK = "v=1&p1=%s&p2=%s&r=%s" % (urllib.parse.quote(PACE_NAMES[0]), urllib.parse.quote(PACE_NAMES[1]), STATE)


def rates_said(captions, names, rates):
    """The support-rate row as the live region reads it."""
    return captions[0] + "\u3000" + tp.trimmed(names[0]) + " " + tp.trimmed(rates[0]) + "、" + \
        tp.trimmed(names[1]) + " " + tp.trimmed(rates[1])


# --- figures as the page shows them -----------------------------------------------------------------

def one_decimal(value):
    """A number as the page's Intl.NumberFormat writes it with one decimal
    (halves away from zero, from the shortest text of the double)."""
    return str(Decimal(repr(value)).quantize(Decimal("0.1"), rounding=ROUND_HALF_UP))


def pct(share):
    return one_decimal(100 * share) + "%"


def wilson(successes, trials):
    """The 95 % Wilson interval, worked out as the rules do."""
    z = 1.959963984540054
    n = float(trials)
    p = min(max(successes / n, 0.0), 1.0)
    z2 = z * z
    denominator = 1.0 + z2 / n
    centre = (p + z2 / (2.0 * n)) / denominator
    half = z * math.sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n)) / denominator
    return max(0.0, centre - half), min(1.0, centre + half)


def share_cell(count, trials):
    low, high = wilson(count, trials)
    return "%s\n（%s–%s%%）" % (pct(count / trials), one_decimal(100 * low), one_decimal(100 * high))


class ContestTest(tp.BrowserTest):
    def strength_shown(self, b):
        b.wait("var s = document.getElementById('strength');"
               " return !s.closest('[hidden]') && s.getAttribute('aria-busy') === 'false';", 60, "the strength panel")
        return b.js("""
            var rows = [0, 1].map(function (i) {
              var r = document.getElementById('strength-row-' + i);
              return r.hidden ? null : [r.querySelector('.name').textContent].concat(
                Array.prototype.map.call(r.querySelectorAll('td'), function (c) { return c.textContent; }));
            });
            var odds = document.getElementById('odds');
            return { rows: rows, oddsTitle: odds.hidden ? null : document.getElementById('odds-title').textContent,
                     odds: odds.hidden ? null : Array.prototype.map.call(
                       document.querySelectorAll('#odds-table tbody tr'), function (r) {
                         return Array.prototype.map.call(r.children, function (c) { return c.textContent; }); }) };""")

    def expected_strength(self, name):
        r = json.loads(tp.run_sim("strength", name, "--json"))["names"][0]
        return [name, format(r["strength"], ","), "%s–%s" % (format(r["low"], ","), format(r["high"], ",")),
                r["skill"], pct(r["battlesWithSkill"] / (r["wins"] + r["draws"] + r["losses"])) + "の対戦"]

    def expected_odds(self, a, b):
        r = json.loads(tp.run_sim("odds", a, b, "-n", "10000", "--seed", "1", "--json"))
        rows = []
        for key, label in (("both", "合計"), ("asPlayer1", "Player1のとき"), ("asPlayer2", "Player2のとき")):
            t = r[key]
            rows.append([label] + [share_cell(t[k], t["battles"]) for k in ("wins", "draws", "losses")])
        return rows

    def name_box(self, b, player, name):
        """Enters `name` for `player` through the sheet's name box."""
        from selenium.webdriver.common.keys import Keys
        b.click("cmdInputName(%d)" % player)
        b.wait(tp.BOX_READY, 10, "the name box")
        field = b.active_element()
        field.send_keys(Keys.CONTROL, "a")
        b.type_text(field, name)
        field.send_keys(Keys.ENTER)
        b.wait("return !MarovanePage.busy() && !document.getElementById('name-dialog').open", 10, "the name")


class Strength(ContestTest):
    """名前の強さ: each name's strength and the pairing's odds as marovane-sim
    works them out, off the main thread, the worker fetched only when needed."""

    def test_strength_and_odds_of_the_sheet(self):
        tp.need_sim()
        b = self.browser
        b.open(self.address)
        b.wait_main()
        # Nothing on the sheet, nothing to work out: the worker is not fetched.
        fetched = "return performance.getEntriesByType('resource').filter(function (e) {" \
                  " return /contest-worker|marovane-contest/.test(e.name); }).length;"
        self.assertEqual(b.js(fetched), 0)
        self.assertEqual(self.strength_shown(b)["rows"], [None, None])

        names = ["まろばね", "<b>😀𠮷</b>"]
        self.name_box(b, 0, names[0])
        shown = self.strength_shown(b)
        self.assertEqual(shown["rows"], [self.expected_strength(names[0]), None])
        self.assertIsNone(shown["odds"])
        self.assertGreater(b.js(fetched), 0)

        self.name_box(b, 1, names[1])
        shown = self.strength_shown(b)
        self.assertEqual(shown["rows"], [self.expected_strength(n) for n in names])
        self.assertEqual(shown["oddsTitle"], "%s 対 %s（%sから見た10,000回の結果）" % (names[0], names[1], names[0]))
        self.assertEqual(shown["odds"], self.expected_odds(*names))
        self.assertEqual(b.js("return document.querySelectorAll('#contest b, #contest img').length;"), 0)

        # A name changed: its row and the odds follow.
        names[0] = "ＡＢＣ１２３"
        self.name_box(b, 0, names[0])
        shown = self.strength_shown(b)
        self.assertEqual(shown["rows"], [self.expected_strength(n) for n in names])
        self.assertEqual(shown["odds"], self.expected_odds(*names))

        # A page opened with both names works them out once the sheet shows.
        other = self.new_browser()
        other.open(self.address + "#v=1&p1=%s&p2=%s" % tuple(urllib.parse.quote(n) for n in names))
        other.wait_main()
        self.assertEqual(self.strength_shown(other)["rows"], [self.expected_strength(n) for n in names])
        worker = other.js("return performance.getEntriesByName(new URL('contest-worker.js', location.href).href)[0]"
                          ".startTime;")
        main = other.js("return window.__marovane.calls.filter(function (c) { return c.fn === 'showMain'; })[0].t;")
        self.assertGreaterEqual(worker, main, "the worker fetched after the main window showed")


# The names of a league, as pasted from anywhere: markup, emoji, spaces kept.
LEAGUE_NAMES = ["まろばね", "<img src=x onerror=\"window.__injected=1\">", "😀𠮷ＳＴＡＲ", " まわりに空白 ", "ABCD",
                "はなこ", "Ｍａｒｏ　まろ", "a&b=c#d", "名前" * 40, "🎤", "Player1"]

READ_STANDINGS = """
return Array.prototype.map.call(document.querySelectorAll('#standings tbody tr'), function (r) {
  return Array.prototype.map.call(r.children, function (c) { return c.textContent; }); });"""
READ_MATCHES = """
return Array.prototype.map.call(document.querySelectorAll('#matches tbody tr'), function (r) {
  var cells = Array.prototype.map.call(r.children, function (c) { return c.textContent; });
  return cells.slice(0, 5).concat([r.querySelector('a').getAttribute('href')]); });"""


def sim_league(text, k, seed="1"):
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt", delete=False, newline="") as f:
        f.write(text)
    try:
        return json.loads(tp.run_sim("league", "--file", f.name, "-k", str(k), "--seed", seed, "--json"))
    finally:
        os.unlink(f.name)


def expected_standings(league, strengths=None):
    rows = []
    for line in league["standings"]:
        share = line["votesFor"] / (line["votesFor"] + line["votesAgainst"])
        rows.append([str(line["rank"]), line["name"]] + [format(line[k], ",") for k in ("wins", "draws", "losses",
                                                                                      "points")]
                    + [pct(share), strengths[line["name"]] if strengths else "…"])
    return rows


def expected_matches(league, numbers):
    rows = []
    for n in numbers:
        m = league["matches"][n]
        verdict = "引き分け" if m["winner"] == 0 else (m["p1"] if m["winner"] == 1 else m["p2"]) + "の勝ち"
        rows.append([format(n + 1, ","), m["p1"], m["p2"], verdict, "%d–%d" % tuple(m["votes"]), "#" + m["link"]])
    return rows


class LeagueView(ContestTest):
    def open_league(self, b):
        b.js("var t = document.getElementById('league-toggle'); if (t.getAttribute('aria-expanded') !== 'true') t.click();")
        self.assertTrue(b.driver.find_element("id", "league-names").is_displayed())

    def paste(self, b, text):
        """Puts `text` in the names box as a paste does, the page told by an
        input event; {LONE} stands for half a surrogate pair."""
        b.js("var box = document.getElementById('league-names'); box.focus();"
             " box.value = arguments[0].replace(/\\{LONE\\}/g, String.fromCharCode(0xD800));"
             " box.dispatchEvent(new InputEvent('input', { inputType: 'insertFromPaste', bubbles: true }));", text)

    def wait_league(self, b, strengths=True, timeout=60):
        b.wait("var l = MarovaneContest.league(); return !MarovaneContest.running() && l && l.built", timeout,
               "the standings")
        if strengths:
            b.wait("return Array.prototype.every.call(document.querySelectorAll('#standings tbody tr'),"
                   " function (r) { return r.lastChild.textContent !== '…'; });", timeout, "every name's strength")
        return b.js(READ_STANDINGS)

    def wait_matches(self, b, first):
        # (The rows come a few a frame: all of them, as many as the line
        # under the table counts.)
        b.wait("var r = document.querySelector('#matches tbody tr');"
               " var range = /^([0-9,]+)–([0-9,]+)/.exec(document.getElementById('matches-where').textContent);"
               " var count = range ? Number(range[2].replace(/,/g, '')) - Number(range[1].replace(/,/g, '')) + 1 : 0;"
               " return r && r.firstChild.textContent === arguments[0]"
               " && document.querySelectorAll('#matches tbody tr').length === count;", 10, "the matches", first)
        return b.js(READ_MATCHES)

    def wait_standings(self, b, count):
        """The standings' rows once `count` of them are in (they come a few a frame)."""
        b.wait("return document.querySelectorAll('#standings tbody tr').length === arguments[0];", 10,
               "%d rows of the standings" % count, count)
        return [r[:-1] for r in b.js(READ_STANDINGS)]


class League(LeagueView):
    """リーグ戦: the page's standings and matches are marovane-sim's for the same
    names, k and seed; the table sorts; a match opens its battle on the sheet;
    the league's link gives the same standings anywhere."""

    def test_league(self):
        tp.need_sim()
        b = self.browser
        # Two of the names on the sheet: their strengths, worked out already, fill the table at once.
        b.open(self.address + "#v=1&p1=ABCD&p2=%E3%81%AF%E3%81%AA%E3%81%93")
        b.wait_main()
        self.strength_shown(b)
        self.open_league(b)
        text = "\r\n".join(LEAGUE_NAMES[:6]) + "\n\n" + "\r".join(LEAGUE_NAMES[6:]) + "\n"
        self.paste(b, text)
        b.driver.find_element("id", "league-k").clear()
        b.driver.find_element("id", "league-k").send_keys("2")
        said = len(b.log()["said"])
        b.driver.find_element("id", "league-start").click()
        expected = sim_league(text, 2)
        strengths = {n: self.expected_strength(n)[1] for n in LEAGUE_NAMES}
        want = expected_standings(expected, strengths)
        self.assertEqual(self.wait_league(b), want)
        self.assertFalse(b.driver.find_element("id", "standings-pages").is_displayed(), "one page: no page buttons")
        self.assertEqual(len(expected["matches"]), 11 * 10 * 2)
        self.assertEqual(b.js("return window.__injected;"), None)
        self.assertEqual(b.js("return document.querySelectorAll('#contest img, #contest b').length;"), 0)
        top = ["%s位 %s" % (line["rank"], line["name"]) for line in expected["standings"][:3]]
        self.assertEqual([s["text"] for s in b.log()["said"][said:]], ["リーグ戦が終わりました。" + "、".join(top) + "。"])

        with self.subTest("sorting"):
            def header(label):
                return b.driver.find_element("xpath", "//table[@id='standings']//th[button[normalize-space(.)='%s']]"
                                             % label)
            self.assertEqual(header("順位").get_attribute("aria-sort"), "ascending")
            for label, column, first in (("勝ち点", 5, "descending"), ("得票率", 6, "descending"),
                                         ("強さ", 7, "descending"), ("敗", 4, "descending")):
                header(label).find_element("tag name", "button").click()
                for direction in (first, "ascending" if first == "descending" else "descending"):
                    self.assertEqual(header(label).get_attribute("aria-sort"), direction)
                    self.assertEqual(
                        [h.get_attribute("aria-sort") for h in b.driver.find_elements(
                            "css selector", "#standings th[aria-sort]")], [direction])
                    rows = b.js(READ_STANDINGS)
                    self.assertEqual(sorted(map(tuple, rows)), sorted(map(tuple, want)))
                    values = [float(r[column].replace(",", "").rstrip("%")) for r in rows]
                    self.assertEqual(values, sorted(values, reverse=direction == "descending"), label)
                    if direction == first:
                        header(label).find_element("tag name", "button").click()
            header("順位").find_element("tag name", "button").click()
            self.assertEqual(b.js(READ_STANDINGS), want)

        with self.subTest("the matches, a page at a time and one name's"):
            self.assertEqual(self.wait_matches(b, "1"), expected_matches(expected, range(100)))
            self.assertEqual(b.js("return document.getElementById('matches-where').textContent;"), "1–100 / 220戦")
            b.driver.find_element("id", "matches-next").click()
            b.driver.find_element("id", "matches-next").click()
            self.assertEqual(self.wait_matches(b, "201"), expected_matches(expected, range(200, 220)))
            self.assertFalse(b.driver.find_element("id", "matches-next").is_enabled())
            from selenium.webdriver.support.ui import Select
            Select(b.driver.find_element("id", "match-filter")).select_by_value("3")  # the fourth name given
            mine = [n for n, m in enumerate(expected["matches"]) if LEAGUE_NAMES[3] in (m["p1"], m["p2"])]
            self.assertEqual(len(mine), 40)
            self.assertEqual(self.wait_matches(b, format(mine[0] + 1, ",")), expected_matches(expected, mine))

        with self.subTest("a match opened on the sheet replays its battle"):
            match = expected["matches"][mine[5]]
            b.driver.find_elements("css selector", "#matches a.open-match")[5].click()
            b.wait("return !MarovanePage.busy()", 10, "the sheet")
            self.assertEqual(b.texts(["lblPlayerName(0)", "lblPlayerName(1)"]), [match["p1"], match["p2"]])
            self.assertEqual(b.focused(), "cmdStart")
            # Straight to the result: the same texts as at the game's pace (the pace group).
            b.js("MarovanePace.choose('result');")
            mark = b.js("return window.__marovane.calls.length;")
            b.click("cmdStart")
            b.wait("return !document.querySelector('[data-control=\"cmdBack\"]').hidden && !MarovanePage.busy()",
                   20, "the battle's result")
            writes = [(c["control"], c["args"][2]) for c in b.log()["calls"][mark:]
                      if c["fn"] == "setText" and c.get("control") in ("lblJikkyou", "lblShiji(0)", "lblShiji(1)")]
            steps = [json.loads(line) for line in tp.run_sim("battle", "--link", match["link"]).splitlines()]
            events, _ = tp.expected_events(steps[:-1])
            self.assertEqual(writes, [(c, t) for _, c, t in events if c != "cmdBack"])
            _, link = b.copy_link()
            self.assertEqual(link, self.address + "#" + match["link"])
            # From the result face, another match goes back to the sheet first.
            b.driver.find_elements("css selector", "#matches a.open-match")[0].click()
            b.wait("return !MarovanePage.busy() && document.querySelector('[data-control=\"cmdBack\"]').hidden",
                   10, "the setup face")
            first = expected["matches"][mine[0]]
            self.assertEqual(b.texts(["lblPlayerName(0)", "lblPlayerName(1)"]), [first["p1"], first["p2"]])
            self.assertEqual(b.text("lblJikkyou"), tp.SETUP_TEXT)

        with self.subTest("the league's link"):
            b.driver.find_element("id", "league-copy").click()
            b.wait("return /コピー/.test(document.getElementById('league-status').textContent)", 10, "the copy")
            link = b.js("return document.getElementById('league-link').value;")
            self.assertEqual(link, self.address + "#" + expected["link"])
            other = self.new_browser()
            other.open(link)
            other.wait_main()
            self.assertEqual(other.texts(["lblPlayerName(0)", "lblPlayerName(1)"]), ["", ""])
            self.assertEqual(self.wait_league(other), want)
            self.assertEqual(other.js("return document.getElementById('league-k').value;"), "2")
            self.assertEqual(other.js("return document.getElementById('league-problems').children.length;"), 0)


    def test_standings_a_page_at_a_time(self):
        """More names than a page of the standings: a hundred at a time, in
        the order chosen, the page buttons saying where they are."""
        tp.need_sim()
        b = self.browser
        b.open(self.address)
        b.wait_main()
        self.open_league(b)
        text = "\n".join(["選手%03d" % n for n in range(150)])
        self.paste(b, text)
        b.driver.find_element("id", "league-start").click()
        want = [r[:-1] for r in expected_standings(sim_league(text, 1))]
        where = lambda: b.js("return document.getElementById('standings-where').textContent;")  # noqa: E731
        enabled = lambda: [b.driver.find_element("id", i).is_enabled()  # noqa: E731
                           for i in ("standings-back", "standings-next")]
        self.wait_league(b, strengths=False)
        self.assertEqual(self.wait_standings(b, 100), want[:100])
        self.assertEqual((where(), enabled()), ("1–100 / 150人", [False, True]))
        b.driver.find_element("id", "standings-next").click()
        self.assertEqual(self.wait_standings(b, 50), want[100:])
        self.assertEqual((where(), enabled()), ("101–150 / 150人", [True, False]))
        self.assertEqual(b.focused(), "standings-back", "the focus stays on the page buttons")
        # A new order starts again from its first page.
        b.driver.find_element("xpath", "//table[@id='standings']//th/button[normalize-space(.)='敗']").click()
        by_losses = sorted(want, key=lambda r: (-int(r[4].replace(",", "")), int(r[0])))
        self.assertNotEqual(by_losses, want)
        self.assertEqual(self.wait_standings(b, 100), by_losses[:100])
        self.assertEqual((where(), enabled()), ("1–100 / 150人", [False, True]))
        b.driver.find_element("id", "standings-next").click()
        self.assertEqual(self.wait_standings(b, 50), by_losses[100:])


TOO_LONG = "名前が長すぎます（256文字まで）。"
REPEATED = "行目と同じ名前です。"
LONE = "名前に壊れた文字（対になっていないサロゲート）があります。"
TOO_MANY = "名前は1000個までです。この行から後は入りません。"
TOO_FEW = "名前を2つ以上、1行に1つずつ入れてください。"


class LeagueInput(LeagueView):
    """Bad input: one message per bad line naming it, no league until it is
    mended, nothing lost or run as markup; a 10 MB paste; a damaged link."""

    def problems(self, b, which="league-problems"):
        return b.js("return Array.prototype.map.call(document.querySelectorAll('#' + arguments[0] + ' li'),"
                    " function (li) { return li.textContent; });", which)

    def test_bad_names_in_the_box(self):
        b = self.browser
        b.open(self.address)
        b.wait_main()
        self.open_league(b)
        # (case, the box's text ({LONE} for half a surrogate pair), the messages)
        cases = [
            ("a repeated name", "A\nB\nA\n", ["3" + "行目: 1" + REPEATED]),
            ("a name of 257 units", "A\nB\n" + "𠮷" * 128 + "a", ["3行目: " + TOO_LONG]),
            ("a lone surrogate", "A\r\nB\r\nC{LONE}D", ["3行目: " + LONE]),
            ("more than 1,000 names", "\n".join("n%d" % i for i in range(1002)), ["1001行目: " + TOO_MANY]),
            ("one name, empty lines around it", "\n\nA\n\n", [TOO_FEW]),
            ("one message per bad line", "A\nB\nA\n\nA\n" + "x" * 257 + "\nB",
             ["3行目: 1" + REPEATED, "5行目: 1" + REPEATED, "6行目: " + TOO_LONG, "7行目: 2" + REPEATED]),
            ("more faults than are listed", "\n".join(["A", "B"] + ["A"] * 150),
             ["%d行目: 1%s" % (n, REPEATED) for n in range(3, 103)] + ["ほかに50件の問題があります。"]),
        ]
        for case, text, messages in cases:
            with self.subTest(case=case):
                b.js("document.getElementById('league-problems').textContent = '';")
                self.paste(b, text)
                b.wait("return document.getElementById('league-names').getAttribute('aria-invalid') === 'true'"
                       " && document.querySelectorAll('#league-problems li').length === arguments[0]", 10,
                       "the messages", len(messages))
                self.assertEqual(self.problems(b), messages)
                said = len(b.log()["said"])
                b.driver.find_element("id", "league-start").click()
                b.wait("return window.__marovane.said.length > arguments[0]", 10, "the page to say why", said)
                self.assertEqual([s["text"] for s in b.log()["said"][said:]],
                                 ["名前に問題が%d件あります。直すまでリーグ戦は始まりません。最初の問題：%s"
                                  % (len(messages) + 49 * (case.startswith("more faults")), messages[0])])
                self.assertEqual(b.focused(), "league-names")
                self.assertIsNone(b.js("return MarovaneContest.league();"), "no league started")
                self.assertFalse(b.js("return MarovaneContest.running();"))
                # Nothing typed is lost.
                self.assertEqual(b.js("return document.getElementById('league-names').value"
                                      ".replace(/\\uD800/g, '{LONE}');"),
                                 text.replace("\r\n", "\n").replace("\r", "\n"))

        with self.subTest(case="mended"):
            self.paste(b, "A\nB\n\n<i>C</i>\n")
            b.wait("return document.getElementById('league-names').getAttribute('aria-invalid') === 'false'", 10,
                   "the messages to go")
            self.assertEqual(self.problems(b), [])
            b.driver.find_element("id", "league-start").click()
            rows = self.wait_league(b, strengths=False)
            self.assertEqual(sorted(r[1] for r in rows), ["<i>C</i>", "A", "B"])
            self.assertEqual(b.js("return document.querySelectorAll('#contest i').length;"), 0)

        with self.subTest(case="a paste of 10 MB"):
            # A million names of ten characters: its one fault is found in the
            # worker, without the text entering the box (which a browser takes
            # a minute to lay out); the box keeps what it had.
            b.js("var lines = new Array(1000000); for (var i = 0; i < lines.length; ++i) lines[i] = 'name' + (1000000 + i);"
                 " var data = new DataTransfer(); data.setData('text/plain', lines.join('\\n'));"
                 " window.__pasted = data.getData('text/plain').length;"
                 " var box = document.getElementById('league-names'); box.focus();"
                 " box.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));")
            self.assertGreaterEqual(b.js("return window.__pasted;"), 10 * 1000 * 1000)
            b.wait("return /大きすぎる/.test(document.getElementById('league-count').textContent)", 60,
                   "the check of 10 MB")
            self.assertEqual(self.problems(b), ["1001行目: " + TOO_MANY])
            self.assertEqual(b.js("return document.getElementById('league-names').value;"), "A\nB\n\n<i>C</i>\n")
            # A paste as large but sound (its names among empty lines) enters the box as its names.
            b.js("var data = new DataTransfer(); data.setData('text/plain', 'X' + '\\n'.repeat(400000) + 'Y\\r\\n');"
                 " document.getElementById('league-names').dispatchEvent("
                 " new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));")
            b.wait("return document.getElementById('league-names').value === 'X\\nY'", 30, "the sound paste")
            b.wait("return document.getElementById('league-names').getAttribute('aria-invalid') === 'false'", 10,
                   "the messages to go")

    def test_damaged_league_links(self):
        tp.need_sim()
        q = lambda text: urllib.parse.quote(text, safe="")  # noqa: E731
        img = '<img src=x onerror="window.__injected=1">'
        # (case, fragment, the messages, the names opened, k, seed)
        cases = [
            ("faults of every kind, the sound rest kept",
             "league=1&v=1&k=abc&s=7&n=A&n=%ZZ&n=" + q(img) + "&n=A&x=1&n=" + q("あ" * 257) + "&n=B&s=8",
             ["2番目の名前が壊れているので、飛ばしました。", "4番目の名前は前の名前と同じなので、飛ばしました。",
              "リンクに読めない部分があったので、飛ばしました。", "5番目の名前が長すぎるので、飛ばしました。",
              "リンクに同じ項目が二度あったので、最初のものを使いました。", "リンクの対戦回数が読めないので、1回にしました。"],
             ["A", img, "B"], 1, "7"),
            ("another version of the rules", "league=1&v=9&k=2&s=5&n=C&n=D",
             ["別の版のルールで作られたリンクです。名前は読みましたが、順位は元と違うことがあります。"], ["C", "D"], 2, "5"),
            ("too few names", "league=1&v=1&k=1&s=1&n=%E3%81%82",
             ["リンクに名前が2つ以上ありません。"], ["あ"], 1, "1"),
        ]
        b = self.browser
        for k, (case, fragment, messages, names, rounds, seed) in enumerate(cases):
            with self.subTest(case=case):
                b.open(self.address + "#" + fragment, new_window=k > 0)
                b.wait_main()
                b.wait("return document.getElementById('league-names').value !== ''", 30, "the link read")
                self.assertEqual(self.problems(b, "league-link-problems"), messages)
                self.assertTrue(b.driver.find_element("id", "league-link-problems").is_displayed())
                self.assertEqual(b.js("return document.getElementById('league-names').value;"), "\n".join(names))
                self.assertEqual(b.js("return [document.getElementById('league-k').value,"
                                      " document.getElementById('league-seed').value];"), [str(rounds), seed])
                self.assertIn("リーグ戦のリンクに問題があります。" + messages[0], [s["text"] for s in b.log()["said"]])
                # The sheet is not the league's: no names, no fault of a battle link.
                self.assertEqual(b.texts(["lblPlayerName(0)", "lblPlayerName(1)"]), ["", ""])
                self.assertEqual(b.js("return document.getElementById('status').textContent;"), "")
                if len(names) >= 2:
                    want = expected_standings(sim_league("\n".join(names), rounds, seed))
                    self.assertEqual([r[:-1] for r in self.wait_league(b, strengths=False)], [r[:-1] for r in want])
                else:
                    self.assertIsNone(b.js("return MarovaneContest.league();"))
                self.assertIsNone(b.js("return window.__injected;"))
                self.assertEqual(b.js("return document.querySelectorAll('#contest img').length;"), 0)


class Pace(tp.BrowserTest):
    """早送り: four times faster and 結果へ tell the battle the game's pace
    tells, and the page remembers the choice."""

    CHECKED = "return document.querySelector('#pace input:checked').parentNode.textContent;"
    WRITTEN = ("lblJikkyou", "lblShiji(0)", "lblShiji(1)")

    def choose(self, b, label):
        from selenium.webdriver.common.by import By
        b.driver.find_element(By.XPATH, "//fieldset[@id='pace']//label[normalize-space(.)='%s']" % label).click()
        self.assertEqual(b.js(self.CHECKED), label)

    def mark(self, b):
        return b.js("var l = window.__marovane; return [l.calls.length, l.said.length];")

    def start(self, b):
        b.wait("return !MarovanePage.busy() && !document.querySelector('[data-control=\"cmdStart\"]').disabled",
               10, "the start button")
        mark = self.mark(b)
        b.click("cmdStart")
        return mark

    def result(self, b, mark, timeout):
        """Waits for the result; the game's writes since `mark` (time,
        control, text) and the lines read out."""
        b.wait("return !document.querySelector('[data-control=\"cmdBack\"]').hidden && !MarovanePage.busy()",
               timeout, "the battle's result")
        self.assertEqual(b.focused(), "cmdBack")
        log = b.log()
        writes = [(c["t"], c["control"], c["args"][2]) for c in log["calls"][mark[0]:]
                  if (c["fn"] == "setText" and c.get("control") in self.WRITTEN)
                  or (c["fn"] == "setVisible" and c.get("control") == "cmdBack")]
        return writes, [s["text"] for s in log["said"][mark[1]:]]

    def again(self, b):
        """The battle's own link; then the page opened from it again, for
        the same battle (the sheet's next battle would draw on)."""
        _, link = b.copy_link()
        self.assertEqual(link, self.address + "#" + PACE_LINK, "the same battle's link")
        b.driver.refresh()
        b.wait_main()

    def test_paces(self):
        tp.need_sim()
        b = self.browser
        b.open(self.address + "#" + PACE_LINK)
        b.wait_main()
        self.assertEqual(b.js(self.CHECKED), "ふつう", "the game's own pace on a fresh profile")
        steps = [json.loads(line) for line in tp.run_sim("battle", "--link", PACE_LINK).splitlines()]
        events, said = tp.expected_events(steps[:-1])
        caption = b.texts(["lblName(6)"])
        said = [rates_said(caption, PACE_NAMES, item[1]) if isinstance(item, tuple) else item for item in said]
        texts = [(control, text) for _, control, text in events]
        # 結果へ reads out the result alone: the last shares and the box as
        # it ends, its final shares and verdict.
        final_rates = [item for item in tp.expected_events(steps[:-1])[1] if isinstance(item, tuple)][-1][1]
        result_said = [rates_said(caption, PACE_NAMES, final_rates), tp.plain(tp.trimmed(texts[-2][1]))]
        self.assertTrue(result_said[1].startswith("【最終支持率】"), result_said)

        with self.subTest(pace="4倍速"):
            self.choose(b, "4倍速")
            writes, heard = self.result(b, self.start(b), 60)
            self.assertEqual([(c, t) for _, c, t in writes], texts)
            for (t0, _, _), (t1, control, text), (e0, _, _), (e1, _, _) in zip(writes, writes[1:], events, events[1:]):
                self.assertGreaterEqual(t1 - t0, (e1 - e0) / 4, "%s, %r, held too short" % (control, text))
            total, game = writes[-1][0] - writes[0][0], events[-1][0]
            self.assertLess(total, game / 4 + 3000, "the battle took %.0f ms at four times %d ms" % (total, game))
            self.assertEqual(heard, said, "every line read out, in order")
            self.again(b)

        with self.subTest(pace="結果へ in the middle of the battle"):
            self.choose(b, "ふつう")
            mark = self.start(b)
            b.wait("return window.__marovane.calls.filter(function (c) {"
                   " return c.control === 'lblJikkyou'; }).length > arguments[0] + 2", 30, "two steps",
                   len([c for c in b.log()["calls"][:mark[0]] if c.get("control") == "lblJikkyou"]))
            chosen = b.js("return performance.now();")
            self.choose(b, "結果へ")
            writes, heard = self.result(b, mark, 5)
            self.assertEqual([(c, t) for _, c, t in writes], texts)
            late = [t for t, _, _ in writes if t > chosen]
            self.assertGreater(len(late), 5)
            self.assertLess(late[-1] - chosen, 1000, "the rest of the battle at once")
            # What was read out before went on in order; then the result alone.
            self.assertEqual(heard[-2:], result_said)
            self.assertEqual(heard[:-2], said[:len(heard) - 2])
            self.assertLess(len(heard), len(said))
            self.again(b)

        with self.subTest(pace="結果へ remembered"):
            self.assertEqual(b.js(self.CHECKED), "結果へ")
            writes, heard = self.result(b, self.start(b), 10)
            self.assertEqual([(c, t) for _, c, t in writes], texts)
            self.assertLess(writes[-1][0] - writes[0][0], 1000)
            self.assertEqual(heard, result_said)
            self.again(b)
            # A fresh profile starts at the game's own pace.
            other = self.new_browser()
            other.open(self.address)
            other.wait_main()
            self.assertEqual(other.js(self.CHECKED), "ふつう")


GROUPS = {"pace": Pace, "strength": Strength, "league": League, "league-input": LeagueInput}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.join(here, "..", "..")
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("group", choices=sorted(GROUPS))
    parser.add_argument("--site", default=os.path.join(root, "build", "web", "site"))
    parser.add_argument("--serve", default=os.path.join(root, "tools", "web", "serve"))
    parser.add_argument("--sim", help="the native marovane-sim")
    tp.ARGS = parser.parse_args()
    tp.ARGS.site = os.path.abspath(tp.ARGS.site)
    tp.need_site()
    tp.browser_tools()
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(GROUPS[tp.ARGS.group])
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
