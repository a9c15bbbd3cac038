#!/usr/bin/env python3
"""The web page played in a real browser, the page served by tools/web/serve
on 127.0.0.1, in one of three engines:
  chromium  headless Chromium driven through chromedriver (Selenium)
  webkit    WebKitGTK's MiniBrowser through WebKitWebDriver (Selenium), on an
            X server of the test's own (Xvfb)
  firefox   headless Firefox ESR over WebDriver BiDi (puppeteer-core, through
            gecko-bridge.js)

    test_page.py GROUP [--engine ENGINE] --site SITE --serve SERVE [--sim SIM]
                 [--node NODE] [--web-tools DIR] [--sim-page PAGE]

GROUP is one of: startup, names, battle, links, music, fit, digest-node,
digest-browser. Exits 77 (a skip) with the reason when the site is not built
or the browser, its driver or Selenium is missing; 0 when every check holds,
1 otherwise.
"""
import argparse
import contextlib
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

SKIP = 77

# The game's texts the page must show as they are.
SETUP_TEXT = ("＜プレイヤー設定＞\n"
              "「Player1(or2) 名前入力」のボタンを押して名前を入力すると、"
              "名前に基づいてステータスが作成されます。\n"
              "　２人の名前の入力が終わったら、「バトル開始！」のボタンを押してください。"
              "自動でバトルが始まります。")
SKILL_NAMES = ["なし", "積極的アピール", "相手へのディス", "褒めちぎり", "魅惑の歌声",
               "キレのある踊り", "あふれ出る魅力", "自虐的アピール", "隠しきれぬ才能", "正々堂々"]
# The share bar's one-line messages for a faulty link, by the game's number
# for the fault.
LINK_MESSAGES = {
    0: "",
    1: "リンクに、このゲームの知らない項目があります。",
    2: "リンクに同じ項目が二つあります。",
    3: "リンクの名前が壊れていて読めません。",
    4: "リンクの名前が長すぎます（256文字まで）。",
    5: "このリンクは別の版のゲームのもので、対戦は再現できません。",
    6: "リンクの対戦の情報が壊れていて、対戦は再現できません。",
    7: "リンクに二人の名前がそろっていないので、対戦は再現できません。",
}
COPIED = ("この対戦のリンクをコピーしました。", "二人の名前のリンクをコピーしました。",
          "リンクを選択しました。コピーしてお使いください。")
STATUS_ROWS = 5  # vocal, dance, charm, stability, skill
# The name box open with its field focused.
BOX_READY = ("var d = document.getElementById('name-dialog');"
             " return d.open && document.activeElement === document.getElementById('name-input');")
START_MS = 3000  # each start-up window
SWITCH_APART_S = 1.0  # longer than any double-click time

# Installed in every page before its own scripts: records, with
# performance.now(), what the game asks the page to do (at the moment it asks,
# before it holds) and what the page then shows (a MutationObserver, which
# hears of a change at the end of the game's turn).
RECORDER = r"""
(function () {
  var log = window.__marovane = { calls: [], shown: [], said: [], windows: [], boxes: [], errors: [], sources: [] };
  // What goes wrong, from the first script on: errors (and files that do not
  // load), rejections nobody handles, console.error.
  window.addEventListener("error", function (e) {
    var t = e.target;
    if (t && t !== window && t.nodeType === 1) log.errors.push("cannot load " + (t.src || t.href || t.tagName));
    else log.errors.push(String(e.message) + (e.filename ? " (" + e.filename + ":" + e.lineno + ")" : ""));
  }, true);
  window.addEventListener("unhandledrejection", function (e) {
    var r = e.reason;
    log.errors.push("unhandled rejection: " + String(r) + (r && r.stack ? "\n" + r.stack : ""));
  });
  var consoleError = console.error;
  console.error = function () {
    log.errors.push("console.error: " + Array.prototype.map.call(arguments, String).join(" "));
    return consoleError.apply(console, arguments);
  };
  // Every sound the page starts: its buffer and its loop.
  if (window.AudioBufferSourceNode) {
    var start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function () {
      var b = this.buffer;
      log.sources.push({ t: performance.now(), loop: this.loop, loopStart: this.loopStart, loopEnd: this.loopEnd,
                         length: b && b.length, rate: b && b.sampleRate, contextRate: this.context.sampleRate });
      return start.apply(this, arguments);
    };
  }
  var names = {};
  function wrap(page) {
    var addControl = page.addControl;
    page.addControl = function (c) { names[c.ctl + ":" + c.index] = c.name; return addControl.apply(this, arguments); };
    ["showStart", "showMain", "setText", "setVisible", "setEnabled", "setFocus", "announce"].forEach(function (fn) {
      var inner = page[fn];
      page[fn] = function () {
        var args = Array.prototype.slice.call(arguments);
        var entry = { t: performance.now(), fn: fn, args: args };
        if (typeof args[0] === "number" && typeof args[1] === "number") entry.control = names[args[0] + ":" + args[1]];
        log.calls.push(entry);
        return inner.apply(this, arguments);
      };
    });
    return page;
  }
  var page;
  Object.defineProperty(window, "MarovanePage", {
    configurable: true,
    get: function () { return page; },
    set: function (value) { page = value && typeof value === "object" ? wrap(value) : value; }
  });
  function visible(id) { var e = document.getElementById(id); return !!e && !e.hidden; }
  new MutationObserver(function (records) {
    var t = performance.now(), touched = [];
    records.forEach(function (r) {
      var node = r.target.nodeType === 1 ? r.target : r.target.parentElement;
      if (!node) return;
      if (node.id === "narration" && r.type === "childList") {
        Array.prototype.forEach.call(r.addedNodes, function (p) { log.said.push({ t: t, text: p.textContent }); });
        return;
      }
      // The name box opening or closing, and what had the keyboard as the
      // turn that did it ended.
      if (r.type === "attributes" && node.id === "name-dialog") {
        var active = document.activeElement;
        log.boxes.push({ t: t, open: node.open, focused: active ? active.id || active.tagName : null });
        return;
      }
      if (r.type === "attributes" && /^(frmInit|frmTitle|fit)$/.test(node.id)) {
        touched.push("windows");
        return;
      }
      var control = node.closest("[data-control]");
      if (control && touched.indexOf(control) < 0) touched.push(control);
    });
    if (touched.indexOf("windows") >= 0) {
      var splash = document.getElementById("frmInit");
      log.windows.push({ t: t, frmInit: visible("frmInit"), frmTitle: visible("frmTitle"), fit: visible("fit"),
                         splashSize: visible("frmInit") ? [splash.offsetWidth, splash.offsetHeight] : null });
    }
    touched.forEach(function (c) {
      if (c === "windows") return;
      log.shown.push({ t: t, control: c.dataset.control, text: c.textContent, hidden: c.hidden, disabled: !!c.disabled });
    });
  }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true,
                         attributeFilter: ["hidden", "disabled", "open"] });
})();
"""

ARGS = None  # the command line, for the tests


def plain(text):
    """A game text as the page shows it: CR LF breaks as line feeds."""
    return text.replace("\r\n", "\n").replace("\r", " ")


def trimmed(text):
    """Without the line breaks and spaces at either end, which say nothing."""
    return text.strip("\r\n \t\u3000")


def status_control(player, row):
    return "lblStatus(%d)" % (row + STATUS_ROWS * player)


# --- prerequisites --------------------------------------------------------------------------------


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP)


def browser_tools():
    """Chromium, chromedriver and Selenium, or a skip naming what is missing."""
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    driver = shutil.which("chromedriver")
    missing = []
    if not chromium:
        missing.append("chromium")
    if not driver:
        missing.append("chromedriver (Debian: chromium-driver)")
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("Selenium for %s (Debian: python3-selenium)" % sys.executable)
    if missing:
        skip("no " + ", no ".join(missing))
    return chromium, driver


def webkit_tools():
    """WebKitWebDriver, the MiniBrowser it drives, Xvfb and Selenium, or a
    skip naming what is missing."""
    driver = shutil.which("WebKitWebDriver")
    # Debian's MiniBrowser, of the GTK 3 or the GTK 4 WebKit.
    found = sorted(path for pattern in ("/usr/lib/*/webkit2gtk-4.*/MiniBrowser", "/usr/lib/*/webkitgtk-6.*/MiniBrowser",
                                        "/usr/libexec/webkit2gtk-4.*/MiniBrowser")
                   for path in glob.glob(pattern))
    missing = []
    if not driver:
        missing.append("WebKitWebDriver (Debian: webkit2gtk-driver)")
    if not found:
        missing.append("WebKitGTK's MiniBrowser (Debian: libwebkit2gtk-4.1-0)")
    if not shutil.which("Xvfb"):
        missing.append("Xvfb (Debian: xvfb)")
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("Selenium for %s (Debian: python3-selenium)" % sys.executable)
    if missing:
        skip("no " + ", no ".join(missing))
    return driver, found[-1]


def gecko_tools():
    """Firefox, Node and the bridge's puppeteer-core, or a skip naming what is
    missing."""
    firefox = shutil.which("firefox-esr") or shutil.which("firefox")
    node = shutil.which("node") or shutil.which("nodejs")
    here = os.path.dirname(os.path.abspath(__file__))
    bridge = os.path.join(here, "gecko-bridge.js")
    missing = []
    if not firefox:
        missing.append("Firefox (Debian: firefox-esr)")
    if not node:
        missing.append("Node (Debian: nodejs)")
    if not os.path.isfile(os.path.join(here, "node_modules", "puppeteer-core", "package.json")):
        missing.append("puppeteer-core in tests/web/node_modules (tools/setup-deps --test installs it)")
    if missing:
        skip("no " + ", no ".join(missing))
    return firefox, node, bridge


def engine():
    """The engine the command line chose; Chromium for a caller whose own
    command line has no --engine."""
    return getattr(ARGS, "engine", None) or "chromium"


def engine_tools():
    """The chosen engine's browser and driver, or a skip."""
    {"chromium": browser_tools, "webkit": webkit_tools, "firefox": gecko_tools}[engine()]()


def engine_preloads():
    """Can the engine's driver run the recorder before the page's scripts?
    WebKitWebDriver cannot: its pages are served with the recorder in them."""
    return engine() != "webkit"


def need_site():
    if not os.path.isfile(os.path.join(ARGS.site, "index.html")) or \
            not os.path.isfile(os.path.join(ARGS.site, "marovane.wasm")):
        skip("the web page is not built in %s (tools/build-web)" % ARGS.site)


def need_sim():
    if not ARGS.sim or not os.access(ARGS.sim, os.X_OK):
        skip("marovane-sim is not built (%s)" % ARGS.sim)


def run_sim(*args):
    result = subprocess.run([ARGS.sim, *args], capture_output=True, check=False)
    if result.returncode != 0:
        raise AssertionError("marovane-sim %s failed: %s" % (" ".join(args)[:200], result.stderr.decode()))
    return result.stdout.decode("utf-8")


# --- the server and the browser -------------------------------------------------------------------


def with_recorder(folder):
    """A copy of the site whose page runs the recorder before anything else:
    the files linked, the page itself with the recorder inlined right after
    its character set. Returns the copy's temporary folder."""
    copy = tempfile.TemporaryDirectory(prefix="marovane-site-")
    for entry in os.listdir(folder):
        if entry != "index.html":
            os.symlink(os.path.join(folder, entry), os.path.join(copy.name, entry))
    with open(os.path.join(folder, "index.html"), encoding="utf-8") as f:
        page = f.read()
    charset = '<meta charset="utf-8">'
    if charset not in page:
        raise AssertionError("the page declares no UTF-8 character set to put the recorder after")
    page = page.replace(charset, charset + "\n<script>" + RECORDER + "</script>", 1)
    with open(os.path.join(copy.name, "index.html"), "w", encoding="utf-8") as f:
        f.write(page)
    return copy


@contextlib.contextmanager
def served(folder, recorder=False):
    """tools/web/serve on a free loopback port; yields the page's address.
    With `recorder`, the page served has the recorder in it."""
    if recorder:
        copy = with_recorder(folder)
        try:
            with served(copy.name) as address:
                yield address
        finally:
            copy.cleanup()
        return
    log = tempfile.TemporaryFile()
    server = subprocess.Popen([sys.executable, ARGS.serve, folder], stdout=subprocess.PIPE, stderr=log, text=True,
                              env=dict(os.environ, MAROVANE_SERVE_LOG="1"))
    SERVERS.append((server, log))
    try:
        address = server.stdout.readline().strip()
        if not address.startswith("http://127.0.0.1:"):
            raise AssertionError("serve printed %r, not a loopback address" % address)
        yield address
    finally:
        SERVERS.remove((server, log))
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        log.close()


SERVERS = []  # the servers running, with their request logs


def servers_state():
    """What became of the servers, for a page that could not be loaded."""
    lines = []
    for server, log in SERVERS:
        log.seek(0)
        tail = log.read().decode(errors="replace").splitlines()[-5:]
        lines.append("serve %s; its last lines: %s" % (
            "running" if server.poll() is None else "ended with %s" % server.returncode, tail))
    return "\n".join(lines)


class Keys:
    """The keys WebDriver names by private-use characters (as Selenium's
    Keys does), understood alike by every engine's driver."""
    BACKSPACE = "\ue003"
    TAB = "\ue004"
    ENTER = "\ue007"
    ESCAPE = "\ue00c"


def private_display(width=1400, height=2800):
    """A virtual X server of the test's own on a free display (WebKitGTK
    draws into a real one even when nothing looks at it): returns it and
    its name. Tall enough for a phone's window at three device pixels to a
    CSS pixel."""
    read, write = os.pipe()
    try:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % (width, height),
                                 "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
    finally:
        os.close(write)
    with os.fdopen(read) as numbers:
        number = numbers.readline().strip()
    if not number.isdigit():
        xvfb.kill()
        xvfb.wait()
        raise AssertionError("Xvfb named no display")
    return xvfb, ":" + number


def free_port():
    import socket
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Browser:
    """Headless Chromium with a fresh, empty profile of its own.

    Browser() gives the engine the command line chose (--engine): Chromium,
    WebKit (WebKitGTK's MiniBrowser) or Gecko (Firefox ESR), each behind the
    same methods. Elements that find(), control() and active_element() return
    answer is_displayed(), is_enabled(), get_attribute(), send_keys() and
    click() in every engine."""

    engine = "chromium"
    # The driver installs the recorder before the page's scripts itself; an
    # engine without that is served pages that carry it (see served()).
    preloads = True

    def __new__(cls, *args, **kwargs):
        if cls is Browser:
            cls = {"chromium": Browser, "webkit": WebKitBrowser, "firefox": GeckoBrowser}[engine()]
        return super().__new__(cls)

    def __init__(self, scale=1):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        chromium, driver = browser_tools()
        self.errors_seen = []
        self.profile = tempfile.TemporaryDirectory(prefix="marovane-profile-")
        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-dev-shm-usage", "--window-size=1000,800",
                     "--user-data-dir=" + self.profile.name):
            options.add_argument(flag)
        self.driver = webdriver.Chrome(service=Service(executable_path=driver), options=options)
        self.driver.set_script_timeout(120)

    def close(self):
        if self.driver is None:
            return
        try:
            self.errors_seen += self.page_errors()
        except Exception:  # noqa: BLE001 - a browser already gone has nothing more to tell
            pass
        try:
            self.driver.quit()
        finally:
            self.driver = None
            self.profile.cleanup()

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait(self, condition, timeout=30, message="condition", *args):
        """Polls the page's script `condition` until it is true."""
        import time
        deadline = time.monotonic() + timeout
        while True:
            value = self.js(condition, *args)
            if value:
                return value
            if time.monotonic() > deadline:
                break
            time.sleep(0.05)
        state = self.js("var l = window.__marovane, p = window.MarovanePage;"
                        " return JSON.stringify({busy: p && p.busy && p.busy(), now: performance.now(),"
                        " last: l && l.calls.slice(-3), errors: l && l.errors});")
        raise AssertionError("timed out after %ss waiting for %s; the page: %s" % (timeout, message, state))

    def get(self, address):
        """Loads an address as it is, nothing installed first."""
        from selenium.common.exceptions import WebDriverException
        try:
            self.driver.get(address)
        except WebDriverException as error:
            raise AssertionError("cannot load %s: %s\n%s" % (address[:100], error.msg, servers_state())) from None

    def open(self, address, new_window=False):
        """Loads the page with the recorder installed first."""
        if new_window:
            self.driver.switch_to.new_window("window")
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": RECORDER})
        self.get(address)

    def wait_main(self, timeout=30):
        """Waits out the start-up windows: the sheet shows, the game idle."""
        self.wait("return !document.getElementById('fit').hidden && !MarovanePage.busy()", timeout,
                  "the main window")

    def find(self, selector):
        """The first element the CSS selector finds."""
        from selenium.webdriver.common.by import By
        return self.driver.find_element(By.CSS_SELECTOR, selector)

    def control(self, name):
        return self.find('[data-control="%s"]' % name)

    def active_element(self):
        return self.driver.switch_to.active_element

    def window(self):
        """The window (tab) now driven, to come back to with switch_window()."""
        return self.driver.current_window_handle

    def switch_window(self, handle):
        self.driver.switch_to.window(handle)

    def text(self, name):
        return self.js("return document.querySelector('[data-control=\"' + arguments[0] + '\"]').textContent",
                       name)

    def texts(self, names):
        return self.js("return arguments[0].map(function (n) {"
                       " return document.querySelector('[data-control=\"' + n + '\"]').textContent; })", names)

    def focused(self):
        return self.js("var e = document.activeElement; return e && (e.dataset.control || e.id);")

    def log(self):
        return self.js("return window.__marovane;")

    def page_errors(self):
        """What went wrong in the pages of every window, as the recorder
        heard it from their first script on: uncaught errors, rejections
        nobody handled, console.error, files that did not load."""
        errors = []
        here = self.window()
        for handle in self.driver.window_handles:
            self.switch_window(handle)
            errors += self.js("var l = window.__marovane; return l && l.errors ? l.errors : [];")
        self.switch_window(here)
        return errors

    def type_text(self, field, text):
        """Types `text` into the focused `field`. Characters outside the BMP
        (emoji, rare kanji) arrive as an emoji keyboard or an input method
        commits them, through the DevTools protocol: older ChromeDrivers
        type only characters of the BMP."""
        for run in re.findall("[\U00010000-\U0010FFFF]+|[^\U00010000-\U0010FFFF]+", text):
            if ord(run[0]) > 0xFFFF:
                self.driver.execute_cdp_cmd("Input.insertText", {"text": run})
            else:
                field.send_keys(run)

    def click(self, name):
        """A real click at the control's place."""
        self.click_then_keys(self.control(name))

    def click_then_keys(self, element, *keys):
        """A real click at the element's place, then keys to whatever has
        the focus."""
        from selenium.webdriver.common.action_chains import ActionChains
        chain = ActionChains(self.driver).move_to_element(element).click()
        if keys:
            chain = chain.send_keys(*keys)
        chain.perform()

    def set_viewport(self, width, height, scale=1):
        """The page's viewport in CSS pixels, at `scale` device pixels to one;
        above 1, as a phone shows a page."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": scale, "mobile": scale > 1})

    def click_switch(self):
        """A click on the hidden switch, well apart from any click before it:
        two in quick succession are a double click, which flips the rows once."""
        time.sleep(SWITCH_APART_S)
        self.click("Label1")

    def copy_link(self):
        """Presses the share button; returns the status line and the address copied."""
        self.js("document.getElementById('status').textContent = '';")
        self.find("#copy-link").click()
        self.wait("return document.getElementById('status').textContent !== ''", 10, "the share bar's status")
        return self.js("return [document.getElementById('status').textContent,"
                       " document.getElementById('link-text').value];")


class WebKitBrowser(Browser):
    """WebKitGTK's MiniBrowser driven through WebKitWebDriver, on the test's
    own X server. Its driver runs no script before the page's own, so the
    page comes with the recorder in it (served())."""

    engine = "webkit"
    preloads = False

    def __init__(self, scale=1):
        from selenium import webdriver
        from selenium.webdriver.webkitgtk.options import Options
        driver, minibrowser = webkit_tools()
        self.errors_seen = []
        self.driver = None
        self.scale = scale
        self.stack = contextlib.ExitStack()
        try:
            # A home of its own: a fresh profile, and a GTK style that lets
            # the browser's own bar shrink to a phone's width (it would keep
            # the window 447 px wide at least). Removed last, once every
            # process of the browser has gone with its display.
            self.home = tempfile.TemporaryDirectory(prefix="marovane-profile-", ignore_cleanup_errors=True)
            self.stack.callback(self.home.cleanup)
            xvfb, display = private_display()
            self.stack.callback(stopped, xvfb)
            for gtk in ("gtk-3.0", "gtk-4.0"):
                os.makedirs(os.path.join(self.home.name, "config", gtk))
                with open(os.path.join(self.home.name, "config", gtk, "gtk.css"), "w") as f:
                    f.write("* { min-width: 0; min-height: 0; padding: 0; margin: 0; font-size: 1px; }\n")
            # WebKitGTK draws at the scale GTK is given: a phone's three
            # device pixels to a CSS pixel.
            env = dict(os.environ, DISPLAY=display, GDK_SCALE=str(scale), GDK_BACKEND="x11",
                       XDG_CONFIG_HOME=os.path.join(self.home.name, "config"),
                       XDG_DATA_HOME=os.path.join(self.home.name, "data"),
                       XDG_CACHE_HOME=os.path.join(self.home.name, "cache"), MESA_SHADER_CACHE_DISABLE="true")
            env.pop("WAYLAND_DISPLAY", None)
            port = free_port()
            self.service_log = tempfile.TemporaryFile()
            service = subprocess.Popen([driver, "--port=%d" % port, "--host=127.0.0.1"], env=env,
                                       stdout=self.service_log, stderr=subprocess.STDOUT)
            self.stack.callback(stopped, service)
            self.stack.callback(self.service_log.close)
            wait_for_port(port, service, "WebKitWebDriver")
            options = Options()
            options.binary_location = minibrowser
            # Once the browser is given arguments, the driver's own
            # --automation is no longer added: without it the session hangs.
            options.add_argument("--automation")
            self.driver = webdriver.Remote(command_executor="http://127.0.0.1:%d" % port, options=options)
            self.driver.set_script_timeout(120)
            if scale == 1:
                self.set_viewport(1000, 800)
        except BaseException:
            self.stack.close()
            raise

    def close(self):
        try:
            if self.driver is not None:
                try:
                    self.errors_seen += self.page_errors()
                except Exception:  # noqa: BLE001
                    pass
                try:
                    self.driver.quit()
                except Exception:  # noqa: BLE001 - the driver and its display go below anyway
                    pass
        finally:
            self.driver = None
            self.stack.close()

    def open(self, address, new_window=False):
        if new_window:
            self.driver.switch_to.new_window("window")
        self.get(address)

    def type_text(self, field, text):
        """WebKitWebDriver types only the BMP: the rest is committed as an
        input method commits text (execCommand insertText fires the same
        input events)."""
        for run in re.findall("[\U00010000-\U0010FFFF]+|[^\U00010000-\U0010FFFF]+", text):
            if ord(run[0]) > 0xFFFF:
                self.js("arguments[0].focus(); document.execCommand('insertText', false, arguments[1]);", field, run)
            else:
                field.send_keys(run)

    def set_viewport(self, width, height, scale=1):
        """The window sized so its page is `width` x `height` CSS pixels
        (the browser's own bar above it taken into account)."""
        if scale != self.scale:
            raise ValueError("a WebKit browser keeps the scale it started with (%s)" % self.scale)
        # The window grows by what the page still lacks, until it has it:
        # without a window manager the size takes a moment to reach the
        # page, and a reading taken before then must not set the next step.
        self.driver.set_window_rect(width=width, height=height)
        deadline = time.monotonic() + 10
        while True:
            inner = self.js("return [window.innerWidth, window.innerHeight];")
            if inner == [width, height] or time.monotonic() > deadline:
                return
            time.sleep(0.2)
            if self.js("return [window.innerWidth, window.innerHeight];") != inner:
                continue  # still settling
            rect = self.driver.get_window_rect()
            self.driver.set_window_rect(width=rect["width"] + width - inner[0],
                                        height=rect["height"] + height - inner[1])


def stopped(process):
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def wait_for_port(port, process, what, timeout=30):
    import socket
    import time
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise AssertionError("%s ended with %s before listening" % (what, process.returncode))
        with socket.socket() as probe:
            if probe.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.05)
    raise AssertionError("%s did not listen on port %d within %ss" % (what, port, timeout))


class GeckoElement:
    """An element of a page in Firefox, with the WebElement methods the
    tests use."""

    def __init__(self, browser, page, ref):
        self.browser, self.page, self.ref = browser, page, ref

    def _js(self, script, *args):
        return self.browser.js(script, self, *args)

    def is_displayed(self):
        return self._js("var e = arguments[0], s = getComputedStyle(e);"
                        " return e.getClientRects().length > 0 && s.visibility !== 'hidden'"
                        " && !!(e.offsetWidth || e.offsetHeight);")

    def is_enabled(self):
        return self._js("return !arguments[0].disabled;")

    def get_attribute(self, name):
        """The property of that name where the element has one, else the
        attribute (as WebDriver's getAttribute)."""
        return self._js("var e = arguments[0], n = arguments[1];"
                        " if (n in e && e[n] !== null && typeof e[n] !== 'object' && typeof e[n] !== 'function')"
                        "   return e[n] === true ? 'true' : e[n] === false ? null : String(e[n]);"
                        " return e.getAttribute(n);", name)

    def send_keys(self, *keys):
        self.browser.call("keys", page=self.page, element=self.ref, text="".join(keys))

    def click(self):
        self.browser.call("click", element=self.ref)


class GeckoBrowser(Browser):
    """Firefox ESR, headless, driven over WebDriver BiDi by puppeteer-core
    (gecko-bridge.js) with a fresh profile of its own."""

    engine = "firefox"

    def __init__(self, scale=1):
        firefox, node, bridge = gecko_tools()
        self.errors_seen = []
        self.driver = None
        self.profile = tempfile.TemporaryDirectory(prefix="marovane-profile-")
        self.pages = []
        self.recorded = set()  # the pages the recorder is installed in
        self.page = None
        self.viewport = (1000, 800, scale)
        self.counter = 0
        self.stderr = tempfile.TemporaryFile()
        self.process = subprocess.Popen([node, bridge, firefox, os.path.join(self.profile.name, "firefox"),
                                         "1000", "800"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.stderr, text=True, encoding="utf-8")
        hello = self.process.stdout.readline()
        try:
            ready = json.loads(hello)
        except ValueError:
            ready = {"error": hello}
        if not ready.get("ready"):
            self.stderr.seek(0)
            message = "Firefox did not start: %s %s" % (ready.get("error"), self.stderr.read().decode()[-2000:])
            self.close()
            raise AssertionError(message)
        self.version = ready.get("version")

    def call(self, cmd, **fields):
        self.counter += 1
        fields.update(id=self.counter, cmd=cmd)
        self.process.stdin.write(json.dumps(fields) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            self.stderr.seek(0)
            raise AssertionError("Firefox's bridge ended: %s" % self.stderr.read().decode()[-2000:])
        answer = json.loads(line)
        if answer.get("id") != self.counter:
            raise AssertionError("Firefox's bridge answered %r to %r" % (answer, cmd))
        if "error" in answer:
            raise AssertionError("Firefox: %s failed: %s" % (cmd, answer["error"]))
        return answer["value"]

    def close(self):
        if self.process is None:
            return
        try:
            if self.process.poll() is None:
                try:
                    self.errors_seen += self.page_errors()
                except Exception:  # noqa: BLE001
                    pass
                try:
                    self.call("quit")
                except Exception:  # noqa: BLE001 - stopped below in any case
                    pass
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        finally:
            self.process = None
            self.stderr.close()
            self.profile.cleanup()

    def js(self, script, *args):
        wire = [{"__element": a.ref} if isinstance(a, GeckoElement) else a for a in args]
        return self.call("evaluate", page=self.page, body=script, args=wire)

    def get(self, address):
        if self.page is None:
            self.page = self.call("newPage")
            self.pages.append(self.page)
            self.set_viewport(*self.viewport)
        self.call("goto", page=self.page, url=address)

    def open(self, address, new_window=False):
        if new_window or self.page is None:
            self.page = self.call("newPage", window=bool(self.pages), script=RECORDER)
            self.pages.append(self.page)
            self.recorded.add(self.page)
            self.set_viewport(*self.viewport)
        elif self.page not in self.recorded:
            # The recorder goes with every document of this page from now on.
            self.recorded.add(self.page)
            self.call("preload", page=self.page, script=RECORDER)
        self.call("goto", page=self.page, url=address)

    def find(self, selector):
        ref = self.call("find", page=self.page, selector=selector)
        if ref is None:
            raise AssertionError("no element %s" % selector)
        return GeckoElement(self, self.page, ref)

    def active_element(self):
        return GeckoElement(self, self.page, self.call("active", page=self.page))

    def window(self):
        return self.page

    def switch_window(self, handle):
        self.page = handle
        self.call("bringToFront", page=handle)

    def page_errors(self):
        errors = []
        here = self.page
        for page in self.pages:
            self.page = page
            errors += self.js("var l = window.__marovane; return l && l.errors ? l.errors : [];")
        self.page = here
        return errors

    def type_text(self, field, text):
        field.send_keys(text)

    def click_then_keys(self, element, *keys):
        element.click()
        if keys:
            self.call("keys", page=self.page, text="".join(keys))

    def set_viewport(self, width, height, scale=1):
        """For the page now driven and every page opened after."""
        self.viewport = (width, height, scale)
        if self.page is not None:
            self.call("setViewport", page=self.page, width=width, height=height, scale=scale)


class BrowserTest(unittest.TestCase):
    """One browser and one server for the whole group; every page of every
    browser the group opened runs without an error."""

    shared_browser = True

    @classmethod
    def setUpClass(cls):
        cls.stack = contextlib.ExitStack()
        cls.browsers = []
        try:
            cls.address = cls.stack.enter_context(served(ARGS.site, recorder=not engine_preloads()))
            if cls.shared_browser:
                cls.browser = cls.new_browser()
        except BaseException:
            cls.stack.close()
            raise

    @classmethod
    def new_browser(cls, **options):
        browser = Browser(**options)
        cls.stack.callback(browser.close)
        cls.browsers.append(browser)
        return browser

    def tearDown(self):
        errors = []
        for browser in self.browsers:
            errors += browser.errors_seen
            browser.errors_seen = []
            if getattr(browser, "driver", None) is not None or getattr(browser, "process", None) is not None:
                errors += browser.page_errors()
        self.assertEqual(errors, [], "errors in the page")

    @classmethod
    def tearDownClass(cls):
        cls.stack.close()


# --- start-up and the setup face ------------------------------------------------------------------


class StartUp(BrowserTest):
    def test_start_windows_then_setup_face(self):
        b = self.browser
        b.open(self.address)
        # A click and keys in the middle of each start-up window change nothing.
        for which, window in ((0, "frmInit"), (1, "frmTitle")):
            b.wait("var which = arguments[0];"
                   " var c = window.__marovane && __marovane.calls.filter(function (c) {"
                   " return c.fn === 'showStart' && c.args[0] === which; })[0];"
                   " return c && performance.now() > c.t + 1000;", 20, window + " shown for a second", which)
            start = b.find("#" + window)
            self.assertTrue(start.is_displayed(), window)
            b.click_then_keys(start, Keys.ESCAPE, Keys.ENTER, " ", Keys.TAB, Keys.ENTER)
        b.wait_main()
        log = b.log()

        # The game's steps: frmInit, frmTitle, the main window, each start-up
        # window held at least its three seconds and gone soon after.
        steps = [c for c in log["calls"] if c["fn"] in ("showStart", "showMain")]
        self.assertEqual([(c["fn"], c["args"][:1]) for c in steps],
                         [("showStart", [0]), ("showStart", [1]), ("showMain", [])])
        for shown, gone in zip(steps, steps[1:]):
            held = gone["t"] - shown["t"]
            self.assertGreaterEqual(held, START_MS, "start-up window %s held %.1f ms" % (shown["args"][0], held))
            self.assertLess(held, START_MS + 2000, "start-up window %s held %.1f ms" % (shown["args"][0], held))

        # What the page showed: one window at a time, in that order, each up
        # for its three seconds.
        windows = log["windows"]
        for snapshot in windows:
            up = [w for w in ("frmInit", "frmTitle", "fit") if snapshot[w]]
            self.assertLessEqual(len(up), 1, "shown at once: %s" % up)
        order = []
        for snapshot in windows:
            up = [w for w in ("frmInit", "frmTitle", "fit") if snapshot[w]]
            if up and (not order or order[-1][0] != up[0]):
                order.append((up[0], snapshot["t"]))
        self.assertEqual([w for w, _ in order], ["frmInit", "frmTitle", "fit"])
        # The page shows the splash before the game's module is ready; the
        # game taking it over neither moves nor resizes it.
        self.assertEqual({tuple(s["splashSize"]) for s in windows if s["frmInit"]}, {(97, 129)})
        self.assertLess(order[0][1], steps[0]["t"], "the splash shows before the game starts")
        for (window, shown), (_, gone) in zip(order, order[1:]):
            # The observer hears of a change at the end of the game's turn.
            self.assertGreater(gone - shown, START_MS - 100, "%s was up %.1f ms" % (window, gone - shown))
        for window in ("frmInit", "frmTitle"):
            self.assertFalse(b.find("#" + window).is_displayed(), window)

        # The setup face: the three setup lines, every row empty, only the
        # name buttons to press, the first of them focused; nothing said but
        # the main window's caption as it showed (that the game is starting
        # was the page's title, read as the page loaded).
        jikkyou = b.control("lblJikkyou")
        self.assertEqual(jikkyou.get_attribute("textContent"), SETUP_TEXT)
        # innerText keeps the line breaks only where the label draws them.
        self.assertEqual(b.js("return arguments[0].innerText;", jikkyou), SETUP_TEXT)
        empty = ["lblPlayerName(0)", "lblPlayerName(1)", "lblShiji(0)", "lblShiji(1)"] + \
            ["lblStatus(%d)" % k for k in range(10)]
        self.assertEqual(b.texts(empty), [""] * len(empty))
        self.assertFalse(b.control("cmdStart").is_enabled())
        self.assertTrue(b.control("cmdStart").is_displayed())
        self.assertFalse(b.control("cmdBack").is_displayed())
        for i in (0, 1):
            self.assertTrue(b.control("cmdInputName(%d)" % i).is_enabled())
        self.assertEqual(b.focused(), "cmdInputName(0)")
        self.assertFalse(b.find("#copy-link").is_enabled())
        self.assertEqual(b.js("return document.getElementById('status').textContent;"), "")
        caption = b.js("return document.getElementById('caption-text').textContent;")
        self.assertEqual([s["text"] for s in log["said"]], [caption])

        # The recorder hears what goes wrong in this engine too (what every
        # group fails on): an error thrown, a rejection nobody handles, a
        # file that does not load.
        b.js("var s = document.createElement('script'); s.id = 'probe-script';"
             " s.textContent = \"setTimeout(function () { throw new Error('thrown on purpose'); }, 0);"
             " Promise.reject(new Error('rejected on purpose'));\"; document.head.appendChild(s);"
             " var img = new Image(); img.id = 'probe'; img.src = 'no-such-file.png'; document.body.appendChild(img);")
        b.wait("return window.__marovane.errors.length >= 3", 10, "three errors recorded")
        errors = b.js("var e = window.__marovane.errors.splice(0); document.getElementById('probe').remove();"
                      " document.getElementById('probe-script').remove(); return e;")
        self.assertEqual(len(errors), 3, errors)
        for words in ("thrown on purpose", "rejected on purpose", "no-such-file.png"):
            self.assertTrue(any(words in e for e in errors), "%r not among %s" % (words, errors))


# --- names ----------------------------------------------------------------------------------------


class Names(BrowserTest):
    def ask(self, player):
        """Presses a name button; checks the box opened with the current name."""
        b = self.browser
        button = "cmdInputName(%d)" % player
        current = b.text("lblPlayerName(%d)" % player)
        opened = len(b.log()["boxes"])
        b.click(button)
        b.wait("return window.__marovane.boxes.length > %d;" % opened, 10, "the name box")
        # The field had the keyboard in the same turn as the box showed.
        box = b.log()["boxes"][opened]
        self.assertEqual((box["open"], box["focused"]), (True, "name-input"), "the name box as it showed")
        state = b.js("var i = document.getElementById('name-input');"
                     " return [i.value, i.selectionStart, i.selectionEnd, document.activeElement === i,"
                     " document.getElementById('name-title').textContent,"
                     " document.getElementById('name-prompt').textContent, MarovanePage.busy()];")
        self.assertEqual(state[0], current, "the box's preset text")
        self.assertEqual(state[1:4], [0, len(current.encode("utf-16-le")) // 2, True],
                         "the preset text selected, ready to type over")
        self.assertEqual(state[4:6], ["名前入力", "名前を入力してください"])
        self.assertTrue(state[6], "busy while the box is open")
        return b.active_element()

    def answer(self, player, typed, how):
        """Types `typed` over the preset and closes the box by `how`."""
        b = self.browser
        field = self.ask(player)
        if typed is None:
            pass
        elif typed == "":
            field.send_keys(Keys.BACKSPACE)
        else:
            b.type_text(field, typed)
        if how == "enter":
            field.send_keys(Keys.ENTER)
        elif how == "ok":
            b.find("#name-ok").click()
        elif how == "cancel":
            b.find("#name-cancel").click()
        elif how == "esc":
            field.send_keys(Keys.ESCAPE)
        self.assertEqual(b.focused(), "cmdInputName(%d)" % player, "focus back on the pressed button")
        # The hidden switch answers a click made at once, while the box is
        # still leaving the page; a second click a moment later flips back.
        first = status_control(player, 0)
        numbers = b.text(first).startswith(" ")
        b.click("Label1")
        self.assertNotEqual(b.text(first).startswith(" "), numbers, "the switch right after the box closed")
        b.click_switch()
        self.assertEqual(b.text(first).startswith(" "), numbers)
        b.wait("return !document.getElementById('name-dialog').open && !MarovanePage.busy()", 10,
               "the name box to close")

    def column(self, player):
        return self.browser.texts([status_control(player, k) for k in range(STATUS_ROWS)])

    def check_column(self, player, name):
        """The rows against marovane-sim status, read through the switch."""
        b = self.browser
        numbers = [int(v) for v in run_sim("status", name).rstrip("\n").split("\t")[1:]]
        grades = self.column(player)
        self.assertTrue(all(g in ("F", "E", "D", "C", "B", "A", "S") for g in grades[:4]), grades)
        self.assertEqual(grades[4], SKILL_NAMES[numbers[4]])
        b.click_switch()
        self.assertEqual(self.column(player), [" %d" % v for v in numbers[:4]] + [SKILL_NAMES[numbers[4]]],
                         "the numbers for %r" % name)
        b.click_switch()
        self.assertEqual(self.column(player), grades)
        # Read out once entered: the column with its row captions.
        captions = b.texts(["lblPlayer(%d)" % player] + ["lblName(%d)" % k for k in range(6)])
        said = captions[0] + "\u3000" + captions[1] + "\u3000" + trimmed(name) + "".join(
            "、" + captions[2 + k] + "\u3000" + grades[k] for k in range(STATUS_ROWS))
        return said

    def test_names_through_the_box(self):
        need_sim()
        b = self.browser
        b.open(self.address)
        b.wait_main()
        # (player, typed, how, name the sheet shows afterwards)
        cases = [
            (0, "まろばね", "enter", "まろばね"),
            (1, "ＡＢＣ１２３", "ok", "ＡＢＣ１２３"),
            (0, "👍 new", "cancel", "まろばね"),
            (0, "消えない", "esc", "まろばね"),
            (0, "", "ok", "まろばね"),            # an empty name changes nothing
            (0, None, "enter", "まろばね"),       # the preset confirmed as it is
            (1, "😀𠮷の星", "enter", "😀𠮷の星"),  # outside the BMP
            (0, "Ｍａｒｏ　まろ", "ok", "Ｍａｒｏ　まろ"),
            (1, "あ" * 300, "enter", "あ" * 256),  # the box takes no more than a link carries
        ]
        for player, typed, how, expected in cases:
            with self.subTest(player=player, typed=(typed or "")[:20], how=how):
                before = b.log()["said"]
                other = self.column(1 - player)
                self.answer(player, typed, how)
                self.assertEqual(b.text("lblPlayerName(%d)" % player), expected)
                self.assertEqual(self.column(1 - player), other, "the other player untouched")
                said = self.check_column(player, expected)
                new = b.log()["said"][len(before):]
                changed = how in ("enter", "ok") and typed != ""
                self.assertEqual([s["text"] for s in new], [said] if changed else [])
                self.assertEqual(b.control("cmdStart").is_enabled(),
                                 all(b.text("lblPlayerName(%d)" % i) for i in (0, 1)))

        # The share bar offers the names; the link opens with them in a
        # fresh page.
        status, address = b.copy_link()
        self.assertIn(status, COPIED[1:])  # a names link
        names = [b.text("lblPlayerName(0)"), b.text("lblPlayerName(1)")]
        fragment = urllib.parse.urlsplit(address).fragment
        fields = urllib.parse.parse_qs(fragment, keep_blank_values=True)
        self.assertEqual(sorted(fields), ["p1", "p2", "v"])
        self.assertEqual([fields["p1"][0], fields["p2"][0]], names)
        columns = [self.column(0), self.column(1)]
        b.open(address, new_window=True)
        b.wait_main()
        self.assertEqual([b.text("lblPlayerName(0)"), b.text("lblPlayerName(1)")], names)
        self.assertEqual([self.column(0), self.column(1)], columns)
        self.assertEqual(b.js("return document.getElementById('status').textContent;"), "")
        self.assertTrue(b.control("cmdStart").is_enabled())


# --- a whole battle, and its link replayed in another profile -------------------------------------


def expected_events(steps):
    """The game's writes a battle makes: (offset ms, control, text), and the
    narration it reads out, from marovane-sim's steps."""
    events, said = [], []
    at = 0
    box, rates = SETUP_TEXT.replace("\n", "\r\n"), ["", ""]
    for step in steps:
        if "jikkyou" in step:
            text = step["jikkyou"]
            events.append((at, "lblJikkyou", text))
            new = text
            if box and text.startswith(box):
                added = text[len(box):]
                if not added or box.endswith("\n") or added.startswith("\r\n"):
                    new = added
            new = trimmed(new)
            if new:
                said.append(plain(new))
            box = text
            at += step["ms"]
        elif "wait" in step:
            at += step["wait"]
        elif "shiji" in step:
            for i in (0, 1):
                events.append((at, "lblShiji(%d)" % i, step["shiji"][i]))
            if step["shiji"] != rates:
                rates = step["shiji"]
                said.append(("rates", rates))
        elif "back" in step:
            events.append((at, "cmdBack", True))
    return events, said


class Battle(BrowserTest):
    def play(self, b, switch=False):
        """Starts the battle shown and records it until the result; returns
        the game's writes, what the page showed and said, from the click on."""
        b.wait("return !MarovanePage.busy() && !document.querySelector('[data-control=\"cmdStart\"]').disabled",
               10, "the start button")
        mark = b.js("var l = window.__marovane; return [l.calls.length, l.shown.length, l.said.length];")
        b.click("cmdStart")
        b.wait("return MarovanePage.busy()", 10, "the battle to start")
        # Nothing to press or share while the battle is told.
        self.assertEqual(b.js("return ['cmdInputName(0)', 'cmdInputName(1)', 'cmdStart'].map(function (n) {"
                              " return document.querySelector('[data-control=\"' + n + '\"]').disabled; })"
                              ".concat([document.getElementById('copy-link').disabled]);"), [True] * 4)
        if switch:
            # The hidden switch answers in the middle of the battle too.
            b.wait("return window.__marovane.calls.filter(function (c) {"
                   " return c.control === 'lblJikkyou'; }).length > arguments[0] + 3", 60, "a few steps of the battle",
                   len([c for c in b.log()["calls"] if c.get("control") == "lblJikkyou"]))
            grades = b.texts([status_control(p, k) for p in (0, 1) for k in range(STATUS_ROWS)])
            b.click_switch()
            numbers = b.texts([status_control(p, k) for p in (0, 1) for k in range(STATUS_ROWS)])
            self.assertTrue(all(re.fullmatch(r" \d+", numbers[k]) for k in (0, 1, 2, 3, 5, 6, 7, 8)), numbers)
            b.click_switch()
            self.assertEqual(b.texts([status_control(p, k) for p in (0, 1) for k in range(STATUS_ROWS)]), grades)
        b.wait("return !document.querySelector('[data-control=\"cmdBack\"]').hidden && !MarovanePage.busy()",
               180, "the battle's result")
        # The result: the back button shown and focused, the only way on.
        self.assertTrue(b.control("cmdBack").is_displayed())
        self.assertEqual(b.focused(), "cmdBack")
        self.assertEqual([b.control(n).is_enabled() for n in ("cmdInputName(0)", "cmdInputName(1)", "cmdStart")],
                         [False] * 3)
        log = b.log()
        calls = [c for c in log["calls"][mark[0]:]
                 if (c["fn"] == "setText" and c.get("control") in ("lblJikkyou", "lblShiji(0)", "lblShiji(1)"))
                 or (c["fn"] == "setVisible" and c.get("control") == "cmdBack")]
        writes = [(c["t"], c["control"], c["args"][2]) for c in calls]
        shown = [s for s in log["shown"][mark[1]:] if s["control"] in ("lblJikkyou", "lblShiji(0)", "lblShiji(1)",
                                                                      "cmdBack")]
        said = [s["text"] for s in log["said"][mark[2]:]]
        return writes, shown, said

    def check_battle(self, b, names, link, writes, shown, said):
        steps = [json.loads(line) for line in run_sim("battle", "--link", link).splitlines()]
        self.assertIn("result", steps[-1])
        expected, expected_said = expected_events(steps[:-1])

        # Every write of the game, in order, as marovane-sim tells the battle.
        self.assertEqual([(control, text) for _, control, text in writes],
                         [(control, text) for _, control, text in expected])
        # Each held at least its time: the game writes the next text no
        # sooner than the steps before it add up to.
        for (t0, c0, _), (t1, c1, text), (e0, _, _), (e1, _, _) in zip(writes, writes[1:], expected, expected[1:]):
            self.assertGreaterEqual(t1 - t0, e1 - e0, "%s after %s: %.1f ms, at least %d ms (%r)"
                                    % (c1, c0, t1 - t0, e1 - e0, text))
        total = writes[-1][0] - writes[0][0]
        self.assertLess(total, expected[-1][0] + 15000, "the whole battle took %.0f ms" % total)

        # What the page showed: each box and share text, in order, held as
        # long (the observer hears of each change at the end of the game's turn).
        for control in ("lblJikkyou", "lblShiji(0)", "lblShiji(1)"):
            want = collapsed([(e, plain(text)) for e, c, text in expected if c == control])
            seen = collapsed([(s["t"], s["text"]) for s in shown if s["control"] == control])
            self.assertEqual([text for _, text in seen], [text for _, text in want], control)
            for (s0, text), (s1, _), (e0, _), (e1, _) in zip(seen, seen[1:], want, want[1:]):
                self.assertGreater(s1 - s0, e1 - e0 - 100, "%s showed %r for %.1f ms" % (control, text, s1 - s0))
        back = [s for s in shown if s["control"] == "cmdBack"]
        self.assertEqual([s["hidden"] for s in back], [False])

        # The live region: the new lines of the box and the support-rate row,
        # in the order they were shown.
        captions = b.texts(["lblName(6)"])
        want_said = []
        for item in expected_said:
            if isinstance(item, tuple):
                rates = item[1]
                item = captions[0] + "\u3000" + trimmed(names[0]) + " " + trimmed(rates[0]) + "、" + \
                    trimmed(names[1]) + " " + trimmed(rates[1])
            want_said.append(item)
        self.assertEqual(said, want_said)
        return [(control, text) for _, control, text in writes]

    def test_battle_and_its_link_in_a_fresh_profile(self):
        need_sim()
        b = self.browser
        b.open(self.address)
        b.wait_main()
        names = ["まろばね", "😀𠮷ＳＴＡＲ"]
        for i, name in enumerate(names):
            b.click("cmdInputName(%d)" % i)
            b.wait(BOX_READY, 10, "the name box")
            field = b.active_element()
            b.type_text(field, name)
            field.send_keys(Keys.ENTER)
            b.wait("return !MarovanePage.busy()", 10, "the name")
        columns = b.texts([status_control(p, k) for p in (0, 1) for k in range(STATUS_ROWS)])

        writes, shown, said = self.play(b, switch=True)
        status, link = b.copy_link()
        self.assertIn(status, COPIED[0::2])
        self.assertRegex(link, "^" + re.escape(self.address) + r"#v=1&p1=[^&]+&p2=[^&]+&r=[0-9a-f]{64}$")
        first = self.check_battle(b, names, link, writes, shown, said)

        # Back: the sheet as before the battle, ready for a rematch.
        b.click("cmdBack")
        b.wait("return !MarovanePage.busy() && document.querySelector('[data-control=\"cmdBack\"]').hidden", 10,
               "the setup face")
        self.assertEqual(b.text("lblJikkyou"), SETUP_TEXT)
        self.assertEqual(b.texts(["lblPlayerName(0)", "lblPlayerName(1)", "lblShiji(0)", "lblShiji(1)"]),
                         names + ["", ""])
        self.assertTrue(b.control("cmdStart").is_enabled())
        self.assertEqual(b.focused(), "cmdInputName(0)")
        b.close()

        # The link in a second browser with a profile of its own: the names
        # on the sheet before the battle, then the very same battle.
        other = self.new_browser()
        other.open(link)
        other.wait_main()
        self.assertEqual(other.texts(["lblPlayerName(0)", "lblPlayerName(1)"]), names)
        self.assertEqual(other.texts([status_control(p, k) for p in (0, 1) for k in range(STATUS_ROWS)]), columns)
        self.assertEqual(other.js("return document.getElementById('status').textContent;"), "")
        writes, shown, said = self.play(other)
        self.assertEqual(self.check_battle(other, names, link, writes, shown, said), first)
        status, again = other.copy_link()
        self.assertEqual(again, link, "the replay shares the same battle")


def collapsed(timeline):
    """(time, text) pairs with each repeat of the text before it left out."""
    return [item for k, item in enumerate(timeline) if k == 0 or item[1] != timeline[k - 1][1]]


# --- links ----------------------------------------------------------------------------------------


class Links(BrowserTest):
    def test_faulty_and_hostile_links(self):
        state = "0123456789abcdef" * 4
        q = lambda text: urllib.parse.quote(text, safe="")  # noqa: E731
        img = '<img src=x onerror="window.__injected=1">'
        svg = '"><svg onload="window.__injected=2"></svg><script>window.__injected=3</script>'
        # (case, fragment, fault number, names the sheet shows)
        cases = [
            ("broken percent-encoding", "v=1&p1=" + q("まろ") + "&p2=ab%ZZc", 3, ["まろ", ""]),
            ("a cut escape", "v=1&p1=B&p2=%E3%81", 3, ["B", ""]),
            ("a lone surrogate", "v=1&p1=%ED%A0%80&p2=" + q("😀"), 3, ["", "😀"]),
            ("a name of 100000 characters", "v=1&p1=" + "a" * 100000 + "&p2=B", 4, ["", "B"]),
            ("a name of 257 units", "v=1&p1=A&p2=" + q("𠮷" * 128 + "a"), 4, ["A", ""]),
            ("a name of 256 units", "v=1&p1=A&p2=" + q("𠮷" * 128), 0, ["A", "𠮷" * 128]),
            ("an unknown rules version", "v=2&p1=A&p2=B&r=" + state, 5, ["A", "B"]),
            ("a battle without a version", "p1=A&p2=B&r=" + state, 5, ["A", "B"]),
            ("a state of all zero", "v=1&p1=A&p2=B&r=" + "0" * 64, 6, ["A", "B"]),
            ("a state that is not hex", "v=1&p1=A&p2=B&r=" + "g" * 64, 6, ["A", "B"]),
            ("a short state", "v=1&p1=A&p2=B&r=" + state[:63], 6, ["A", "B"]),
            ("an extra field", "v=1&p1=A&p2=B&x=" + q("<b>bold</b>"), 1, ["A", "B"]),
            ("a repeated field", "v=1&p1=A&p1=C&p2=B", 2, ["", "B"]),
            ("a battle with one name", "v=1&p1=A&r=" + state, 7, ["A", ""]),
            ("names that look like markup", "v=1&p1=" + q(img) + "&p2=" + q(svg), 0, [img, svg]),
            ("markup and a fault", "v=1&p1=" + q(img) + "&p2=%G0", 3, [img, ""]),
        ]
        b = self.browser
        handles = []
        for k, (_, fragment, _, _) in enumerate(cases):
            b.open(self.address + "#" + fragment, new_window=k > 0)
            handles.append(b.window())
        for handle, (case, fragment, fault, names) in zip(handles, cases):
            with self.subTest(case=case):
                b.switch_window(handle)
                b.wait_main()
                status = b.js("return document.getElementById('status').textContent;")
                self.assertEqual(status, LINK_MESSAGES[fault])
                self.assertNotIn("\n", status)
                self.assertEqual(b.texts(["lblPlayerName(0)", "lblPlayerName(1)"]), names)
                for player in (0, 1):
                    rows = b.texts([status_control(player, k) for k in range(STATUS_ROWS)])
                    self.assertEqual([bool(r) for r in rows], [bool(names[player])] * STATUS_ROWS)
                self.assertEqual(b.control("cmdStart").is_enabled(), all(names))
                # Nothing of the link became markup or ran.
                markup = b.js(
                    "return [document.querySelectorAll('[onerror], [onload], svg, b, iframe, object, embed').length,"
                    " document.querySelectorAll('img:not(.start-window img)').length,"
                    " Array.prototype.filter.call(document.scripts, function (s) {"
                    "   return s.textContent.indexOf('__injected') >= 0; }).length,"
                    " document.getElementById('form1').children.length,"
                    " document.querySelectorAll('#form1 > * > *, #narration *:not(p), #narration p *, #status *')"
                    "   .length, window.__injected === undefined];")
                self.assertEqual(markup, [0, 0, 0, 29, 0, True])
                said = [s["text"] for s in b.log()["said"]]
                for player, name in enumerate(names):
                    if name:
                        self.assertTrue(any(s.startswith("Player%d\u3000名前\u3000%s、" % (player + 1, name))
                                            for s in said), said)


# --- the music in each engine ---------------------------------------------------------------------

# Decodes every file loops.json lists, as the page would, each at its loop's
# rate; for each: its length, and how far what follows the loop's end
# departs from the loop's beginning (the tail is the beginning again: a
# decoder that shifts the sound, or keeps the encoder's priming, shows here).
DECODE_ALL = r"""
var base = 'music/';
function decode(context, bytes) {
  return new Promise(function (ok, fail) {
    var p = context.decodeAudioData(bytes, ok, fail);
    if (p && p.then) p.then(ok, fail);
  });
}
return fetch(base + 'loops.json').then(function (r) { return r.json(); }).then(function (all) {
  var probe = document.createElement('audio');
  return Promise.all([].concat.apply([], Object.keys(all).map(function (tune) {
    var entry = all[tune];
    return entry.files.map(function (file) {
      var row = { tune: tune, src: file.src, type: file.type, canPlay: probe.canPlayType(file.type),
                  samples: entry.samples, rate: entry.rate };
      return fetch(base + file.src).then(function (r) { return r.arrayBuffer(); }).then(function (bytes) {
        return decode(new OfflineAudioContext(2, 1, entry.rate), bytes);
      }).then(function (buffer) {
        row.length = buffer.length;
        row.decodedRate = buffer.sampleRate;
        // Block by block over the first 4,096 samples: the worst block.
        var n = entry.samples, block = 256, k = Math.floor(Math.min(4096, buffer.length - n) / block) * block;
        row.seam = null;
        for (var s = 0; s < k; s += block) {
          var diff = 0, power = 0;
          for (var c = 0; c < buffer.numberOfChannels; c++) {
            var x = buffer.getChannelData(c);
            for (var i = s; i < s + block; i++) {
              var d = x[n + i] - x[i];
              diff += d * d;
              power += x[i] * x[i] + x[n + i] * x[n + i];
            }
          }
          row.seam = Math.max(row.seam || 0, Math.sqrt(2 * diff / Math.max(power, 1e-12)));
        }
        return row;
      }, function (error) {
        row.error = String(error && error.message || error);
        return row;
      });
    });
  })));
});
"""
# What the loop's beginning may differ from what follows its end, in blocks
# of 256 samples, as the root of the squared difference against the block's
# mean power: the codecs' own error comes to 0.1 to 0.31 on our tunes; a
# decoder that kept the encoder's priming (the sound pushed back by a block
# of 1,024 samples, or 512, silence at the loop's start) to 1.41.
SEAM_LIMIT = 0.8
# Where each engine must decode each encoding: WebKit the AAC above all (the
# iPhone's), with Opus as well through GStreamer.
MUST_DECODE = {"chromium": ("ogg",), "webkit": ("ogg", "mp4"), "firefox": ("ogg",)}


class Music(BrowserTest):
    def test_every_file_decodes_whole_and_the_page_loops_exactly(self):
        b = self.browser
        b.open(self.address)
        b.wait_main()
        rows = b.js(DECODE_ALL)
        self.assertTrue(rows, "loops.json lists no files")
        for row in rows:
            print("%s %s %-10s %s" % (
                engine(), row["src"], "decoded" if "length" in row else "undecoded",
                "%d samples at %d Hz (loop %d, %+d; seam %.3f)" % (
                    row["length"], row["decodedRate"], row["samples"], row["length"] - row["samples"],
                    row["seam"] if row["seam"] is not None else float("nan"))
                if "length" in row else "%s (canPlayType %r)" % (row["error"], row["canPlay"])))
        for tune in sorted({row["tune"] for row in rows}):
            decoded = [row for row in rows if row["tune"] == tune and "length" in row]
            self.assertTrue(decoded, "%s decodes in no encoding" % tune)
        for row in rows:
            with self.subTest(file=row["src"]):
                container = row["type"].split(";")[0].split("/")[1]
                must = container in MUST_DECODE[engine()] or row["canPlay"] != ""
                if not must:
                    self.assertNotIn("length", row, "decodes though the browser says it cannot play it")
                    continue
                self.assertIn("length", row, "%s does not decode: %s" % (row["src"], row.get("error")))
                self.assertEqual(row["decodedRate"], row["rate"])
                self.assertGreaterEqual(row["length"], row["samples"], "shorter than the loop")
                self.assertLessEqual(row["seam"], SEAM_LIMIT, "what follows the loop's end is not its beginning")

        # The page's own player, once a click lets it sound: the setup
        # face's tune looped over exactly its span, from a buffer holding
        # all of it.
        loops = b.js("return fetch('music/loops.json').then(function (r) { return r.json(); });")
        b.click_then_keys(b.find("#caption"))
        b.wait("return window.__marovane.sources.length > 0", 30, "the music to start")
        source = b.log()["sources"][0]
        bgm2 = loops["bgm2"]
        self.assertTrue(source["loop"])
        self.assertEqual(source["loopStart"], 0)
        self.assertAlmostEqual(source["loopEnd"], bgm2["samples"] / bgm2["rate"], delta=0.5 / bgm2["rate"])
        self.assertGreaterEqual(source["length"] / source["rate"], bgm2["samples"] / bgm2["rate"])
        print("%s plays bgm2 at %d Hz: loop 0 to %.6f s, buffer %d samples" % (
            engine(), source["contextRate"], source["loopEnd"], source["length"]))


# --- the form whole at each size ------------------------------------------------------------------

# (size, CSS pixels across and down, device pixels to a CSS pixel)
FIT_SIZES = [("desktop", 1280, 800, 1), ("phone upright", 390, 844, 3)]

GEOMETRY = r"""
var html = document.documentElement;
function rect(e) { var r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; }
function shown(e) { return !e.hidden && getComputedStyle(e).display !== 'none' && e.getClientRects().length > 0; }
return {
  inner: [window.innerWidth, window.innerHeight], client: [html.clientWidth, html.clientHeight],
  scroll: [html.scrollWidth, html.scrollHeight], ratio: window.devicePixelRatio,
  window: rect(document.getElementById('window')), fit: rect(document.getElementById('fit')),
  form: rect(document.getElementById('form1')), page: rect(document.getElementById('stage')),
  bar: rect(document.getElementById('bar')),
  controls: Array.prototype.filter.call(document.querySelectorAll('#form1 > [data-control]'), shown)
    .map(function (e) { return [e.dataset.control, rect(e)]; }),
  buttons: Array.prototype.filter.call(document.querySelectorAll('#bar button'), shown)
    .map(function (e) { return [e.id, rect(e)]; })
};
"""


class Fit(BrowserTest):
    shared_browser = False  # one browser for each size

    def assertInside(self, inner, outer, what, slack=0.01):
        left, top, right, bottom = inner
        self.assertTrue(left >= outer[0] - slack and top >= outer[1] - slack and
                        right <= outer[2] + slack and bottom <= outer[3] + slack,
                        "%s %s is not inside %s" % (what, [round(v, 2) for v in inner], [round(v, 2) for v in outer]))

    def test_the_form_whole_at_each_size(self):
        for size, width, height, scale in FIT_SIZES:
            with self.subTest(size=size):
                b = self.new_browser(scale=scale)
                b.set_viewport(width, height, scale)
                b.open(self.address)
                b.wait_main()
                g = b.js(GEOMETRY)
                print("%s %s: viewport %s, fitted %s" % (engine(), size, g["client"],
                                                         [round(v, 2) for v in g["window"]]))
                self.assertEqual(g["inner"], [width, height], "the viewport asked for")
                self.assertEqual(g["ratio"], scale)
                # Nothing to scroll sideways. The panels under the sheet may
                # make the page scroll down, and a scrollbar may take its
                # width: the form is fitted to the room left beside it.
                self.assertEqual(g["client"][1], g["inner"][1], "a scrollbar takes room below")
                self.assertLessEqual(g["scroll"][0], g["client"][0], "scrolls sideways")
                view = [0, 0] + g["client"]
                # The main window whole, borders too: inside the box that
                # clips it and inside the viewport; every control inside the
                # form, every button of the bar in sight.
                self.assertInside(g["window"], g["fit"], "the window")
                self.assertInside(g["fit"], view, "the fitted box")
                for name, r in g["controls"]:
                    self.assertInside(r, g["form"], name)
                for name, r in g["buttons"]:
                    self.assertInside(r, view, name)
                # The form as large as the room allows: it meets the
                # viewport's sides (but for the margin) or its bottom.
                across = g["window"][2] - g["window"][0]
                room = g["client"][0]
                self.assertTrue(across >= room - 12 or across >= 2 * 512 - 1 or g["bar"][3] >= height - 16,
                                "the form is %.1f px across in a viewport %d px across" % (across, room))
                b.close()


# --- the rules in WebAssembly against the native build --------------------------------------------

DIGEST_RUNS = [("-n", "2000", "--seed", "20261213"), ("-n", "300", "--seed", "18446744073709551615")]


def native_digest(args):
    text = run_sim("digest", *args)
    lines = text.splitlines()
    if len(lines) != int(args[1]) + 1 or not lines[-1].startswith("all "):
        raise AssertionError("native digest printed %d lines" % len(lines))
    return lines


class DigestNode(unittest.TestCase):
    def test_node_build_against_native(self):
        tool = os.path.join(ARGS.web_tools, "marovane-sim.js")
        for args in DIGEST_RUNS:
            with self.subTest(args=" ".join(args)):
                result = subprocess.run([ARGS.node, tool, "digest", *args], capture_output=True, check=False)
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assertEqual(result.stdout.decode().splitlines(), native_digest(args))


class DigestBrowser(unittest.TestCase):
    def test_browser_build_against_native(self):
        folder = tempfile.TemporaryDirectory(prefix="marovane-sim-page-")
        self.addCleanup(folder.cleanup)
        shutil.copy(ARGS.sim_page, os.path.join(folder.name, "index.html"))
        for name in ("marovane-sim-web.js", "marovane-sim-web.wasm"):
            shutil.copy(os.path.join(ARGS.web_tools, name), folder.name)
        with served(folder.name) as address:
            browser = Browser()
            self.addCleanup(browser.close)
            for args in DIGEST_RUNS:
                with self.subTest(args=" ".join(args)):
                    browser.get(address + "?digest&" + "&".join(urllib.parse.quote(a) for a in args))
                    browser.wait("return window.simResult !== undefined", 120, "the digest")
                    result = browser.js("return window.simResult;")
                    self.assertNotIn("error", result)
                    self.assertEqual(result["err"], [])
                    self.assertEqual(result["out"], native_digest(args))


# --- the command line -----------------------------------------------------------------------------

GROUPS = {"startup": StartUp, "names": Names, "battle": Battle, "links": Links, "music": Music, "fit": Fit,
          "digest-node": DigestNode, "digest-browser": DigestBrowser}


def main():
    global ARGS
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.join(here, "..", "..")
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("group", choices=sorted(GROUPS))
    parser.add_argument("--engine", choices=("chromium", "webkit", "firefox"), default="chromium")
    parser.add_argument("--site", default=os.path.join(root, "build", "web", "site"))
    parser.add_argument("--serve", default=os.path.join(root, "tools", "web", "serve"))
    parser.add_argument("--sim", help="the native marovane-sim")
    parser.add_argument("--node", default=shutil.which("node") or shutil.which("nodejs"))
    parser.add_argument("--web-tools", help="the web build's tools folder (default: SITE/../tools)")
    parser.add_argument("--sim-page", default=os.path.join(here, "sim-page.html"))
    ARGS = parser.parse_args()
    ARGS.site = os.path.abspath(ARGS.site)
    ARGS.web_tools = os.path.abspath(ARGS.web_tools or os.path.join(ARGS.site, "..", "tools"))

    if ARGS.group == "digest-node":
        need_sim()
        if not ARGS.node:
            skip("node is not installed")
        if not os.path.isfile(os.path.join(ARGS.web_tools, "marovane-sim.js")):
            skip("the web build's marovane-sim.js is not in %s (tools/build-web)" % ARGS.web_tools)
    elif ARGS.group == "digest-browser":
        need_sim()
        engine_tools()
        if not os.path.isfile(os.path.join(ARGS.web_tools, "marovane-sim-web.wasm")):
            skip("the web build's marovane-sim-web is not in %s (tools/build-web)" % ARGS.web_tools)
    else:
        need_site()
        engine_tools()

    suite = unittest.defaultTestLoader.loadTestsFromTestCase(GROUPS[ARGS.group])
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
