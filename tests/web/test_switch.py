#!/usr/bin/env python3
"""The hidden switch under a real mouse in headless Chromium (chromedriver and
Selenium, through the page tests' browser and server): a fast double click
flips the rows once, as on Windows; a third fast click is a plain click and
flips again; clicks further apart than a double click each flip. (Chromium
counts a fourth fast click as a new first click, so the Windows pairing of a
fourth with the third is not seen here.)

    test_switch.py --site SITE --serve SERVE

Exits 77 (a skip) with the reason when the site is not built or the browser,
its driver or Selenium is missing; 0 when every check holds, 1 otherwise.
"""
import argparse
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_page as page  # noqa: E402

# Each click on the switch as the page's own handler left it: the browser's
# click count and whether the rows then showed numbers. Listened to after the
# page's handler, which was added first.
LISTEN = r"""
var label = document.querySelector('[data-control="Label1"]');
var status = document.querySelector('[data-control="lblStatus(0)"]');
window.__switch = [];
label.addEventListener("click", function (event) {
  window.__switch.push([event.detail, /^ \d+$/.test(status.textContent)]);
});
"""

# Between cases and between clicks apart: longer than any double-click time,
# so that no case's first click pairs with the case before.
APART_S = page.SWITCH_APART_S
ATTEMPTS = 5


class DoubleClick(page.BrowserTest):
    def test_double_click_flips_once_as_on_windows(self):
        from selenium.webdriver.common.action_chains import ActionChains
        b = self.browser
        b.open(self.address + "#v=1&p1=ABCD")
        b.wait_main()
        self.assertRegex(b.text(page.status_control(0, 0)), "^[SABCDEF]$", "grades before any click")
        b.js(LISTEN)
        label = b.control("Label1")

        def fast(n):
            def chain(actions):
                for _ in range(n):
                    actions.click()
            return chain

        def double(actions):
            actions.double_click()

        def apart(actions):
            actions.click().pause(APART_S).click()

        # (case, the clicks, the click counts the browser gives them, which flip)
        cases = [
            ("a double click", double, [1, 2], [True, False]),
            ("three fast clicks", fast(3), [1, 2, 3], [True, False, True]),
            ("two clicks apart", apart, [1, 1], [True, True]),
        ]
        for case, clicks, counts, flips in cases:
            with self.subTest(case=case):
                # The driver tells a double click by its own clock: on a
                # loaded machine fast clicks may reach the page as clicks
                # apart. Those tries show nothing of a double click and are
                # made again.
                for attempt in range(ATTEMPTS):
                    before = b.text(page.status_control(0, 0)).startswith(" ")
                    b.js("window.__switch = [];")
                    actions = ActionChains(b.driver).pause(APART_S).move_to_element(label)
                    clicks(actions)
                    actions.perform()
                    seen = b.js("return window.__switch;")
                    if [count for count, _ in seen] == counts:
                        break
                self.assertEqual([count for count, _ in seen], counts,
                                 "the browser's click counts, in %d tries" % ATTEMPTS)
                shown = [before] + [numbers for _, numbers in seen]
                self.assertEqual([shown[k + 1] != shown[k] for k in range(len(seen))], flips)
                # The game's own mode agrees with the rows.
                self.assertEqual(b.text(page.status_control(0, 0)).startswith(" "), shown[-1])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.join(here, "..", "..")
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", default=os.path.join(root, "build", "web", "site"))
    parser.add_argument("--serve", default=os.path.join(root, "tools", "web", "serve"))
    # The page tests' other options, passed alike to every browser test.
    args, _ = parser.parse_known_args()
    args.site = os.path.abspath(args.site)
    page.ARGS = args
    page.need_site()
    page.browser_tools()
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(DoubleClick)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
