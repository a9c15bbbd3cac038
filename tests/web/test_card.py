#!/usr/bin/env python3
"""Showing a battle: the result card, the QR codes and the link previews.

    test_card.py GROUP --site SITE --serve SERVE [--sim SIM] [--preview-tool TOOL] [--page PAGE]

GROUP is one of:
  battle   a battle in headless Chromium; its card is a 1200 x 630 PNG whose
           QR code, read back by zbarimg, is exactly the battle's link, which
           marovane-sim replays step for step as the page told it; the QR code
           on screen (names, then the battle); 画像を保存 on a desktop, and on
           a phone the share sheet with the picture, or without one the
           picture saved and the link copied
  names    a battle of names of 256 UTF-16 units (outside the BMP, right to
           left): its card, with no QR code for a link too long; then such
           names, wide names and markup drawn on the card, each kept to its
           place and cut with an ellipsis, nothing run or inserted
  league   a league's card: its top five places in the standings' order,
           long names cut, its QR code the league's link, saved on a desktop
  preview  the link-preview tags: absolute addresses with a site address,
           none without, unusable addresses refused; the built page's tags
           and picture

Exits 77 (a skip) with the reason where the site, the browser, zbarimg or
marovane-sim is missing; 0 when every check holds, 1 otherwise.
"""
import argparse
import base64
import html.parser
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_page  # noqa: E402  (the browser, the server and a battle played and checked)
from test_page import BrowserTest, skip  # noqa: E402

CARD_SIZE = (1200, 630)
PREVIEW_SIZE = (1200, 630)
MARKUP = ['<img src=x onerror="window.__injected=1">',
          '"><svg onload="window.__injected=2"></svg><script>window.__injected=3</script>']
ELLIPSIS = "\u2026"
SAVED = "結果カードを保存しました。"
SAVED_AND_COPIED = "結果カードを保存し、この対戦のリンクをコピーしました。"
ARGS = None


def q(text):
    return urllib.parse.quote(text, safe="")


# --- pictures -------------------------------------------------------------------------------------


def png_size(data):
    """(width, height) of a PNG whose every chunk is whole and whose pixels
    decompress to exactly the rows its header promises."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError("not a PNG: %r" % data[:8])
    pos, header, pixels, kinds = 8, None, b"", []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise AssertionError("PNG chunk %r damaged" % kind)
        kinds.append(kind)
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            pixels += body
        pos += 12 + length
    if kinds[0] != b"IHDR" or kinds[-1] != b"IEND":
        raise AssertionError("PNG chunks out of order: %s" % kinds)
    width, height, depth, colour = struct.unpack(">IIBB", header[:10])
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    rows = zlib.decompress(pixels)
    if len(rows) != height * (1 + (width * channels * depth + 7) // 8):
        raise AssertionError("PNG pixels: %d bytes for %d x %d" % (len(rows), width, height))
    return width, height


def from_data_url(url):
    prefix = "data:image/png;base64,"
    if not url or not url.startswith(prefix):
        raise AssertionError("not a PNG data: URL: %r" % (url or "")[:40])
    return base64.b64decode(url[len(prefix):])


def need_zbar():
    if not shutil.which("zbarimg"):
        skip("no zbarimg (Debian: zbar-tools)")


def read_qr(png):
    """What zbarimg reads from the QR codes of a PNG: a list of texts."""
    with tempfile.NamedTemporaryFile(suffix=".png") as f:
        f.write(png)
        f.flush()
        result = subprocess.run(["zbarimg", "--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", f.name],
                                capture_output=True, check=False)
    if result.returncode not in (0, 4):  # 4: no code in the picture
        raise AssertionError("zbarimg failed (%d): %s" % (result.returncode, result.stderr.decode()))
    return [line for line in result.stdout.decode("utf-8").split("\n") if line]


def keep(name, png):
    """Leaves a picture in the build folder for a look by eye."""
    folder = os.path.join(os.getcwd(), "card-pictures")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(png)


# --- the page's card ------------------------------------------------------------------------------


def card_png(b):
    return from_data_url(b.driver.execute_async_script(
        "var done = arguments[arguments.length - 1];"
        " MarovaneCard.cardDataUrl().then(done, function (e) { done('error: ' + e); });"))


def drawn(b, result):
    """The card of a battle's end `result` drawn: (PNG, where each text went,
    whether the QR code is on it)."""
    made = b.driver.execute_async_script(
        "var done = arguments[arguments.length - 1];"
        " MarovaneCard.draw(arguments[0]).then(done, function (e) { done({error: String(e)}); });", result)
    if "error" in made:
        raise AssertionError(made["error"])
    return from_data_url(made["png"]), {slot["slot"]: slot for slot in made["layout"]}, made["qr"]


def pixels_apart(b, png1, png2, boxes):
    """The pixels where two pictures differ outside `boxes`: (count, a few)."""
    return b.driver.execute_async_script(
        """var done = arguments[arguments.length - 1], boxes = arguments[2];
        function load(url) {
          return new Promise(function (resolve) { var i = new Image(); i.onload = function () { resolve(i); }; i.src = url; });
        }
        Promise.all([load(arguments[0]), load(arguments[1])]).then(function (images) {
          var data = images.map(function (image) {
            var c = document.createElement('canvas'); c.width = image.width; c.height = image.height;
            var ctx = c.getContext('2d'); ctx.drawImage(image, 0, 0);
            return ctx.getImageData(0, 0, c.width, c.height).data;
          });
          var w = images[0].width, h = images[0].height, count = 0, some = [];
          for (var y = 0; y < h; ++y) for (var x = 0; x < w; ++x) {
            var inside = boxes.some(function (r) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; });
            if (inside) continue;
            var k = 4 * (y * w + x);
            if (data[0][k] !== data[1][k] || data[0][k + 1] !== data[1][k + 1] || data[0][k + 2] !== data[1][k + 2]) {
              ++count; if (some.length < 5) some.push([x, y]);
            }
          }
          done([count, some]);
        });""",
        "data:image/png;base64," + base64.b64encode(png1).decode(),
        "data:image/png;base64," + base64.b64encode(png2).decode(), boxes)


def with_names(result, names):
    """A battle's end as the sheet would show it with other names: the
    verdict names the same winner."""
    changed = dict(result)
    changed["players"] = [dict(p, name=n) for p, n in zip(result["players"], names)]
    verdict = result["verdict"]
    for old, new in sorted(zip([p["name"] for p in result["players"]], names), key=lambda pair: -len(pair[0])):
        if old and verdict.startswith(old):
            verdict = new + verdict[len(old):]
            break
    changed["verdict"] = verdict
    return changed


def whole_characters(text):
    """No surrogate left alone."""
    units = text.encode("utf-16-le", "surrogatepass")
    try:
        units.decode("utf-16-le")
    except UnicodeDecodeError:
        return False
    return True


class Card(BrowserTest):
    def downloads(self, folder, count, timeout=20):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            done = sorted(f for f in os.listdir(folder) if not f.endswith(".crdownload"))
            if len(done) >= count:
                return done
            time.sleep(0.1)
        raise AssertionError("%d downloads after %ss, not %d" % (len(os.listdir(folder)), timeout, count))

    def page_state(self, b):
        return b.js("var s = document.getElementById('status').textContent;"
                    " var save = document.getElementById('share-card');"
                    " return {status: s, save: save.hidden ? null : save.textContent};")

    def check_fits(self, layout, slot, text):
        """The slot's text drawn whole, or its head cut with an ellipsis,
        within its room."""
        placed = layout[slot]
        self.assertEqual(placed["text"], text, slot)
        self.assertLessEqual(placed["width"], placed["room"] + 0.5, slot)
        shown = placed["drawn"]
        self.assertTrue(whole_characters(shown), "%s: half a character drawn" % slot)
        if shown != text:
            self.assertIn(ELLIPSIS, shown, "%s: %r cut without an ellipsis" % (slot, shown[:40]))
        return shown

    def check_card(self, b, png, layout, result):
        """A card of the promised size that says what the sheet said."""
        self.assertEqual(png_size(png), CARD_SIZE)
        for p in (0, 1):
            player = result["players"][p]
            self.check_fits(layout, "name%d" % p, player["name"])
            self.check_fits(layout, "heading%d" % p, player["heading"])
            for k in range(5):
                self.assertEqual(self.check_fits(layout, "row%d-%d" % (k + 1, p), player["rows"][k]),
                                 player["rows"][k])
            self.assertEqual(self.check_fits(layout, "share%d" % p, player["share"]), player["share"])
        for k in range(5):
            self.assertEqual(layout["caption%d" % (k + 1)]["drawn"], result["captions"][k])
        self.assertEqual(layout["caption6"]["drawn"], result["shareCaption"])
        verdict = self.check_fits(layout, "verdict", result["verdict"])
        winner = [p["name"] for p in result["players"] if p["name"] and result["verdict"].startswith(p["name"])]
        if winner:  # the name cut, what follows it whole
            self.assertTrue(verdict.endswith(result["verdict"][len(winner[0]):]), verdict)
        self.check_fits(layout, "versus", result["players"][0]["name"] + " vs " + result["players"][1]["name"])
        self.assertEqual(layout["version"]["drawn"], "ルール v" + result["version"])


# --- a battle's card ------------------------------------------------------------------------------


class CardOfABattle(Card):
    def qr_on_screen(self, b):
        """Opens the QR panel: what its code reads; closes it again."""
        from selenium.webdriver.common.by import By
        toggle = b.driver.find_element(By.ID, "qr-toggle")
        self.assertEqual(toggle.get_attribute("aria-expanded"), "false")
        toggle.click()
        self.assertEqual(toggle.get_attribute("aria-expanded"), "true")
        panel = b.driver.find_element(By.ID, "qr-panel")
        self.assertTrue(panel.is_displayed())
        size = b.js("var c = document.getElementById('qr-code'); return [c.width, c.getBoundingClientRect().width];")
        self.assertGreaterEqual(size[1], 200, "the QR code on screen, CSS pixels")
        png = from_data_url(b.js("return document.getElementById('qr-code').toDataURL('image/png');"))
        toggle.click()
        self.assertFalse(panel.is_displayed())
        self.assertEqual(toggle.get_attribute("aria-expanded"), "false")
        return read_qr(png)

    def test_card_of_a_battle(self):
        test_page.need_sim()
        need_zbar()
        b = self.browser
        names = ["ABCD", "はなこ"]
        b.open(self.address + "#v=1&p1=" + q(names[0]) + "&p2=" + q(names[1]))
        b.wait_main()
        self.assertEqual(self.page_state(b)["save"], None, "nothing to save before a battle")
        _, names_link = b.copy_link()
        self.assertEqual(self.qr_on_screen(b), [names_link], "the names' link on screen")

        writes, shown, said = test_page.Battle.play(self, b)
        _, link = b.copy_link()

        # The card says what the sheet says at the end of the battle.
        result = b.js("return MarovaneCard.result();")
        self.assertEqual(result["link"], link)
        sheet = b.texts(["lblPlayerName(0)", "lblPlayerName(1)", "lblShiji(0)", "lblShiji(1)", "lblJikkyou"])
        self.assertEqual([p["name"] for p in result["players"]], names)
        self.assertEqual([p["share"] for p in result["players"]], [sheet[2].strip(), sheet[3].strip()])
        self.assertEqual(result["verdict"], sheet[4].split("\n")[-1].strip())
        told = [json.loads(line).get("jikkyou", "") for line in test_page.run_sim("battle", "--link", link).splitlines()]
        self.assertTrue(told[-1].endswith("\r\n" + result["verdict"]) or any(
            t.endswith("\r\n" + result["verdict"]) for t in told), "the verdict as marovane-sim tells it")
        for p in (0, 1):
            self.assertEqual(result["players"][p]["rows"],
                             [t.strip() for t in b.texts([test_page.status_control(p, k) for k in range(5)])])
        self.assertEqual(b.js("return MarovaneCard.shareText();"), "ABCD vs はなこ：" + result["verdict"])

        # The card: a PNG of the promised size whose QR code is the battle's
        # link, which replays the battle the page showed.
        png = card_png(b)
        keep("battle.png", png)
        again, layout, on_card = drawn(b, result)
        self.assertTrue(on_card)
        self.check_card(b, again, layout, result)
        self.assertEqual(png_size(png), CARD_SIZE)
        read = read_qr(png)
        self.assertEqual(read, [link])
        test_page.Battle.check_battle(self, b, names, read[0], writes, shown, said)
        self.assertEqual(self.qr_on_screen(b), [link], "the battle's link on screen")

        # 画像を保存 on a desktop: the card downloads.
        from selenium.webdriver.common.by import By
        folder = tempfile.mkdtemp(prefix="marovane-downloads-")
        self.addCleanup(shutil.rmtree, folder, True)
        b.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
        self.assertEqual(self.page_state(b)["save"], "画像を保存")
        b.driver.find_element(By.ID, "share-card").click()
        saved = self.downloads(folder, 1)
        with open(os.path.join(folder, saved[0]), "rb") as f:
            self.assertEqual(f.read(), png)
        self.assertRegex(saved[0], r"^marovane-[0-9a-f]{8}\.png$")
        self.assertEqual(self.page_state(b)["status"], SAVED)
        # Further downloads of the same name land under names of their own.
        b.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allowAndName", "downloadPath": folder})

        # A phone: 共有. Where the browser's share sheet takes files it gets
        # the card, the ready line and the link, while the tap still counts;
        # where it cannot, or fails, the card downloads and the link is
        # copied. The player closing the sheet changes nothing.
        b.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        b.driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": self.address.rstrip("/"), "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        b.driver.execute_cdp_cmd("Emulation.setFocusEmulationEnabled", {"enabled": True})
        self.assertEqual(self.page_state(b)["save"], "共有")
        stub = """
          var outcome = arguments[0];
          window.__shared = [];
          if (outcome === null) { delete Navigator.prototype.share; delete Navigator.prototype.canShare; return; }
          Navigator.prototype.canShare = function (data) { return !!data && Array.isArray(data.files); };
          Navigator.prototype.share = function (data) {
            var file = data.files[0], entry = {active: navigator.userActivation.isActive, text: data.text,
              url: data.url, title: data.title, files: data.files.length, name: file.name, type: file.type};
            window.__shared.push(entry);
            return file.arrayBuffer().then(function (bytes) {
              entry.png = btoa(String.fromCharCode.apply(null, new Uint8Array(bytes)));
              if (outcome !== 'shared') throw new DOMException('no', outcome);
            });
          };"""
        # (what the share sheet does, a share sheet opened, saved, copied)
        cases = [("shared", True, False), ("AbortError", True, False), ("NotAllowedError", True, True),
                 (None, False, True)]
        for outcome, opened, fallback in cases:
            with self.subTest(share=outcome):
                before = len(os.listdir(folder))
                b.js("document.getElementById('status').textContent = '';"
                     " return navigator.clipboard.writeText('');")
                b.js(stub, outcome)
                b.driver.find_element(By.ID, "share-card").click()
                if fallback:
                    b.wait("return document.getElementById('status').textContent !== ''", 10, "the status line")
                    saved = self.downloads(folder, before + 1)
                    newest = max(saved, key=lambda f: os.path.getmtime(os.path.join(folder, f)))
                    with open(os.path.join(folder, newest), "rb") as f:
                        self.assertEqual(f.read(), png)
                    self.assertEqual(self.page_state(b)["status"], SAVED_AND_COPIED)
                    copied = b.driver.execute_async_script(
                        "var done = arguments[arguments.length - 1];"
                        " navigator.clipboard.readText().then(done, function (e) { done('error: ' + e); });")
                    self.assertEqual(copied, link)
                else:
                    b.wait("return window.__shared.length === 1 && window.__shared[0].png !== undefined", 10,
                           "the share sheet")
                    time.sleep(0.5)
                    self.assertEqual(len(os.listdir(folder)), before, "nothing downloaded")
                    self.assertEqual(self.page_state(b)["status"], "")
                shared = b.js("return window.__shared;")
                self.assertEqual(len(shared), 1 if opened else 0)
                if opened:
                    entry = shared[0]
                    self.assertTrue(entry["active"], "the share sheet opened in the tap")
                    self.assertEqual([entry["text"], entry["url"], entry["files"], entry["type"]],
                                     ["ABCD vs はなこ：" + result["verdict"], link, 1, "image/png"])
                    self.assertEqual(base64.b64decode(entry["png"]), png)


# --- strange names --------------------------------------------------------------------------------


class StrangeNames(Card):
    def test_strange_names_on_a_card(self):
        need_zbar()
        b = self.browser
        # 256 UTF-16 units each: outside the BMP, and right to left.
        names = ["😀𠮷" * 64, ("مرحبا بالعالم " * 19)[:256]]
        b.open(self.address + "#v=1&p1=" + q(names[0]) + "&p2=" + q(names[1]))
        b.wait_main()
        self.assertEqual(b.texts(["lblPlayerName(0)", "lblPlayerName(1)"]), names)
        test_page.Battle.play(self, b)
        _, link = b.copy_link()
        result = b.js("return MarovaneCard.result();")
        self.assertEqual([p["name"] for p in result["players"]], names)

        # The link is too long for any QR code: the card says so in its place,
        # and so does the panel on screen.
        png = card_png(b)
        keep("strange-names.png", png)
        self.assertEqual(png_size(png), CARD_SIZE)
        self.assertEqual(read_qr(png), [])
        again, layout, on_card = drawn(b, result)
        self.assertFalse(on_card)
        self.assertIn("qr-none1", layout)
        self.check_card(b, again, layout, result)
        from selenium.webdriver.common.by import By
        b.driver.find_element(By.ID, "qr-toggle").click()
        panel = b.js("return [document.getElementById('qr-code').hidden,"
                     " document.getElementById('qr-note').textContent];")
        self.assertEqual(panel, [True, "このリンクは長すぎて QRコードにできません。リンクをコピーしてお使いください。"])

        # Names of every kind, drawn on this battle's card: each stays in its
        # place; only the boxes holding names differ from a card without.
        base = self.address + "#v=1&r=" + "0123456789abcdef" * 4
        blank, blank_layout, _ = drawn(b, with_names(dict(result, link=base), ["", ""]))
        boxes = [blank_layout[slot]["box"] for slot in ("name0", "name1", "versus", "verdict")]
        cases = [
            ("the battle's names", names),
            ("wide letters", ["W" * 256, "Ｗ" * 256]),
            ("markup", MARKUP),
            ("a right-to-left override", ["\u202e" + "ABC" * 80, "\u202bאבג" * 60]),
            ("short names", ["A", "び"]),
        ]
        for case, case_names in cases:
            with self.subTest(case=case):
                changed = with_names(dict(result, link=base), case_names)
                png, layout, _ = drawn(b, changed)
                keep("names-%s.png" % case.replace(" ", "-").replace("'", ""), png)
                self.check_card(b, png, layout, changed)
                if len(case_names[0]) > 200:
                    self.assertTrue(layout["name0"]["drawn"].endswith(ELLIPSIS))
                    self.assertTrue(case_names[0].startswith(layout["name0"]["drawn"][:-1]))
                self.assertEqual(pixels_apart(b, blank, png, boxes), [0, []])
        self.assertEqual(b.js("return [window.__injected === undefined,"
                              " document.querySelectorAll('svg, [onerror], [onload]').length];"), [True, 0])

        # Links of growing length: a QR code on the card while its modules are
        # two pixels wide at least, and it reads back exactly.
        for length, expected in ((500, True), (1000, True), (1700, True), (2400, False)):
            with self.subTest(link=length):
                long_link = self.address + "#v=1&p1=" + "a" * length
                png, layout, on_card = drawn(b, dict(result, link=long_link))
                self.assertEqual(on_card, expected, "a QR code on the card")
                self.assertEqual(read_qr(png), [long_link] if on_card else [])


# --- link previews --------------------------------------------------------------------------------


class Tags(html.parser.HTMLParser):
    """The <meta> tags of a page, by their property or name."""

    def __init__(self, text):
        super().__init__()
        self.meta = {}
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        key = attrs.get("property") or attrs.get("name")
        if tag == "meta" and key:
            self.meta.setdefault(key, []).append(attrs.get("content"))


ADDRESS_TAGS = ("og:url", "og:image", "twitter:image")


class Previews(unittest.TestCase):
    def preview(self, *base):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "index.html")
            result = subprocess.run([sys.executable, ARGS.preview_tool, *base, ARGS.page, out],
                                    capture_output=True, text=True, check=False)
            if result.returncode:
                return result.returncode, result.stderr
            with open(out, encoding="utf-8") as f:
                return 0, f.read()

    def check_tags(self, meta, base):
        """The page's tags: its words always; addresses all absolute under
        `base`, or none at all."""
        for key in ("og:title", "og:description", "og:type", "description", "twitter:card"):
            self.assertEqual(len(meta.get(key, [])), 1, key)
            self.assertTrue(meta[key][0], key)
        addresses = [value for key in ADDRESS_TAGS for value in meta.get(key, [])]
        if base is None:
            self.assertEqual(addresses, [])
            self.assertEqual(meta["twitter:card"], ["summary"])
            return
        self.assertEqual(meta["og:url"], [base])
        self.assertEqual(meta["og:image"], [base + "art/preview.png"])
        self.assertEqual(meta["twitter:image"], meta["og:image"])
        self.assertEqual(meta["twitter:card"], ["summary_large_image"])
        self.assertEqual([meta["og:image:width"], meta["og:image:height"]], [["1200"], ["630"]])
        for address in addresses:
            parts = urllib.parse.urlsplit(address)
            self.assertIn(parts.scheme, ("http", "https"))
            self.assertTrue(parts.netloc)

    def test_tags_with_and_without_the_site_address(self):
        with open(ARGS.page, encoding="utf-8") as f:
            source = f.read()
        # (--base-url given, the base the tags name; None: refused)
        cases = [
            (None, None),
            ("https://example.org/marovane/", "https://example.org/marovane/"),
            ("https://example.org/marovane", "https://example.org/marovane/"),
            ("http://127.0.0.1:8000", "http://127.0.0.1:8000/"),
            ("https://example.org/a&b/", "https://example.org/a&b/"),
            ("javascript:alert(1)", None),
            ("/marovane/", None),
            ("example.org", None),
            ('https://example.org/"><script>alert(1)</script>', None),
            ("https://example.org/#v=1", None),
            ("https://user:pw@example.org/", None),
            ("https://exa mple.org/", None),
        ]
        for given, base in cases:
            with self.subTest(base_url=given):
                code, page = self.preview(*(["--base-url", given] if given is not None else []))
                if given is not None and base is None:
                    self.assertEqual(code, 1, page)
                    self.assertIn("cannot be used", page)
                    continue
                self.assertEqual(code, 0, page)
                self.check_tags(Tags(page).meta, base)
                # Only the head's tags change; nothing of the address becomes markup.
                self.assertEqual(page.count("<script"), source.count("<script"))
                self.assertEqual(page.split("</head>")[1], source.split("</head>")[1])

    def test_built_page(self):
        page = os.path.join(ARGS.site, "index.html")
        picture = os.path.join(ARGS.site, "art", "preview.png")
        if not os.path.isfile(page):
            self.skipTest("the web page is not built in %s (tools/build-web)" % ARGS.site)
        with open(page, encoding="utf-8") as f:
            meta = Tags(f.read()).meta
        base = meta.get("og:url", [None])[0]
        self.check_tags(meta, base)
        with open(picture, "rb") as f:
            self.assertEqual(png_size(f.read()), PREVIEW_SIZE)


# --- a league's card ------------------------------------------------------------------------------


class CardOfALeague(Card):
    def test_card_of_a_league(self):
        """After a league, its top five as a card: the standings' order, long
        names cut, markup drawn as text, and the league's link as its QR
        code, saved on a desktop."""
        from selenium.webdriver.common.by import By
        test_page.need_sim()
        need_zbar()
        b = self.browser
        b.open(self.address)
        b.wait_main()
        names = ["まろばね", "名前" * 40, MARKUP[0], "ABCD", "はなこ", "😀スマイル", "Taro"]
        b.js("var t = document.getElementById('league-toggle');"
             " if (t.getAttribute('aria-expanded') !== 'true') t.click();"
             " var box = document.getElementById('league-names'); box.value = arguments[0];"
             " box.dispatchEvent(new InputEvent('input', { inputType: 'insertFromPaste', bubbles: true }));"
             " document.getElementById('league-k').value = '2';", "\n".join(names))
        b.driver.find_element(By.ID, "league-start").click()
        b.wait("var l = MarovaneContest.league(); return !MarovaneContest.running() && l && l.built && l.card",
               60, "the standings")
        with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt") as f:
            f.write("\n".join(names))
            f.flush()
            expected = json.loads(test_page.run_sim("league", "--file", f.name, "-k", "2", "--json"))
        link = self.address + "#" + expected["link"]

        data = b.js("return MarovaneContest.league().cardData;")
        made = b.driver.execute_async_script(
            "var done = arguments[arguments.length - 1];"
            " MarovaneCard.drawLeague(arguments[0]).then(done, function (e) { done({ error: String(e) }); });", data)
        self.assertNotIn("error", made)
        layout = {p["slot"]: p for p in made["layout"]}
        self.assertEqual(self.check_fits(layout, "heading", "リーグ戦 7人・各組2回"), "リーグ戦 7人・各組2回")
        for k, line in enumerate(expected["standings"][:5]):
            self.assertEqual(layout["rank%d" % k]["drawn"], "%d位" % line["rank"])
            self.check_fits(layout, "name%d" % k, line["name"])
            self.assertEqual(layout["points%d" % k]["drawn"], format(line["points"], ","))
        self.assertNotIn("name5", layout)
        self.check_fits(layout, "verdict", "1位 " + expected["standings"][0]["name"])
        self.assertEqual(layout["version"]["drawn"], "ルール v1")

        # 順位表を画像で保存 on a desktop: the card downloads, its QR code the league's link.
        folder = tempfile.mkdtemp(prefix="marovane-downloads-")
        self.addCleanup(shutil.rmtree, folder, True)
        b.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
        button = b.driver.find_element(By.ID, "league-card")
        self.assertTrue(button.is_displayed())
        self.assertEqual(button.text, "順位表を画像で保存")
        button.click()
        saved = self.downloads(folder, 1)
        self.assertEqual(saved, ["marovane-league.png"])
        with open(os.path.join(folder, saved[0]), "rb") as f:
            png = f.read()
        keep("league.png", png)
        self.assertEqual(png_size(png), CARD_SIZE)
        self.assertEqual(read_qr(png), [link])
        self.assertEqual(b.js("return document.getElementById('league-status').textContent;"),
                         "順位表の画像を保存しました。")
        self.assertIsNone(b.js("return window.__injected;"))


# --- the command line -----------------------------------------------------------------------------

GROUPS = {"battle": CardOfABattle, "names": StrangeNames, "league": CardOfALeague, "preview": Previews}


def main():
    global ARGS
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.join(here, "..", "..")
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("group", choices=sorted(GROUPS))
    parser.add_argument("--site", default=os.path.join(root, "build", "web", "site"))
    parser.add_argument("--serve", default=os.path.join(root, "tools", "web", "serve"))
    parser.add_argument("--sim", help="the native marovane-sim")
    parser.add_argument("--preview-tool", default=os.path.join(root, "tools", "web", "link-preview"))
    parser.add_argument("--page", default=os.path.join(root, "src", "web", "page", "index.html"))
    ARGS = parser.parse_args()
    ARGS.site = os.path.abspath(ARGS.site)
    # The helpers of the page's tests read the same command line.
    test_page.ARGS = argparse.Namespace(site=ARGS.site, serve=ARGS.serve, sim=ARGS.sim)

    if ARGS.group != "preview":
        test_page.need_site()
        test_page.browser_tools()
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(GROUPS[ARGS.group])
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
