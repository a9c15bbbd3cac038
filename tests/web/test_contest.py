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
import os
import re
import sys
import unittest
import urllib.parse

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


GROUPS = {"pace": Pace}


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
