#!/usr/bin/env node
// Firefox for the page's tests: launches Debian's firefox-esr headless with a
// profile of its own, drives it over WebDriver BiDi (puppeteer-core), and runs
// the commands test_page.py sends, one JSON object a line on standard input,
// answering each with one JSON line on standard output:
//
//   node gecko-bridge.js FIREFOX PROFILE WIDTH HEIGHT
//   -> {"ready": true, "version": "..."}
//   <- {"id": 1, "cmd": "newPage", "script": "...", "url": "...", "window": true}
//   -> {"id": 1, "value": "p1"}          or {"id": 1, "error": "..."}
//
// Pages and elements are named by short ids ("p1", "e7"); an element passed to
// a script travels as {"__element": "e7"}. Nothing is ever downloaded: the
// browser is the one installed.
'use strict';
const readline = require('node:readline');
const path = require('node:path');

const [firefox, profile, width, height] = process.argv.slice(2);
if (!firefox || !profile) {
  process.stderr.write('usage: gecko-bridge.js FIREFOX PROFILE [WIDTH HEIGHT]\n');
  process.exit(2);
}
const puppeteer = require(path.join(__dirname, 'node_modules', 'puppeteer-core'));

const pages = new Map();
const elements = new Map();
let counter = 0;
const name = (prefix) => prefix + (++counter);

function page(id) {
  const found = pages.get(id);
  if (!found) throw new Error('no page ' + id);
  return found;
}

function element(id) {
  const found = elements.get(id);
  if (!found) throw new Error('no element ' + id);
  return found;
}

function keep(handle) {
  const id = name('e');
  elements.set(id, handle);
  return id;
}

function resolve(arg) {
  if (arg && typeof arg === 'object' && !Array.isArray(arg) && typeof arg.__element === 'string') {
    return element(arg.__element);
  }
  return arg;
}

async function main() {
  const viewport = { width: Number(width) || 1000, height: Number(height) || 800 };
  const browser = await puppeteer.launch({
    browser: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: firefox,
    userDataDir: profile,
    headless: true,
    defaultViewport: viewport,
    // A first start in a fresh profile can be slow.
    timeout: 120000,
    protocolTimeout: 180000,
    extraPrefsFirefox: {
      // Sound plays as on a desktop, without a click first being needed to
      // decode: the tests start the music themselves.
      'media.autoplay.default': 0,
      'media.autoplay.blocking_policy': 0,
    },
  });
  const send = (message) => process.stdout.write(JSON.stringify(message) + '\n');

  const commands = {
    async newPage({ script, url, window }) {
      const opened = pages.size === 0 ? (await browser.pages())[0] || (await browser.newPage())
        : await browser.newPage(window ? { type: 'window' } : undefined);
      const id = name('p');
      pages.set(id, opened);
      if (script) await opened.evaluateOnNewDocument(script);
      if (url) await opened.goto(url, { waitUntil: 'load', timeout: 120000 });
      return id;
    },
    async preload({ page: id, script }) {
      await page(id).evaluateOnNewDocument(script);
      return null;
    },
    async goto({ page: id, url }) {
      await page(id).goto(url, { waitUntil: 'load', timeout: 120000 });
      return null;
    },
    async bringToFront({ page: id }) {
      await page(id).bringToFront();
      return null;
    },
    async evaluate({ page: id, body, args }) {
      // The body of a function reading `arguments`, as WebDriver runs it.
      // eslint-disable-next-line no-new-func
      const fn = new Function(body);
      return await page(id).evaluate(fn, ...(args || []).map(resolve));
    },
    async find({ page: id, selector }) {
      const handle = await page(id).$(selector);
      return handle ? keep(handle) : null;
    },
    async active({ page: id }) {
      const handle = await page(id).evaluateHandle(() => document.activeElement);
      return keep(handle.asElement());
    },
    async click({ element: id }) {
      await element(id).click();
      return null;
    },
    async keys({ page: id, element: target, text }) {
      // Keys as WebDriver names them: characters, and the private-use
      // code points for Enter, Esc and the like.
      if (target) await element(target).focus();
      await page(id).keyboard.type(text);
      return null;
    },
    async setViewport({ page: id, width: w, height: h, scale }) {
      try {
        await page(id).setViewport({ width: w, height: h, deviceScaleFactor: scale || 1 });
      } catch (error) {
        // Firefox ESR 140 (Debian 12 before its security updates) knows no
        // screen orientation override, which puppeteer sends beside the
        // viewport; the viewport itself is set all the same. The two are sent
        // at once, so the refusal can come back before the viewport is in
        // place: wait for it a little.
        if (!/unknown command emulation\.setScreenOrientationOverride/.test(String(error && error.message))) throw error;
        for (let tries = 0; ; ++tries) {
          const size = await page(id).evaluate(() => [window.innerWidth, window.devicePixelRatio]);
          if (size[0] === w && size[1] === (scale || 1)) break;
          if (tries === 50) throw error;
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
      }
      return null;
    },
    async closePage({ page: id }) {
      await page(id).close();
      pages.delete(id);
      return null;
    },
    async quit() {
      await browser.close();
      return null;
    },
  };

  send({ ready: true, version: await browser.version() });
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    if (!line.trim()) continue;
    let request;
    try {
      request = JSON.parse(line);
    } catch (error) {
      send({ id: null, error: 'not JSON: ' + error.message });
      continue;
    }
    try {
      const run = commands[request.cmd];
      if (!run) throw new Error('no command ' + request.cmd);
      const value = await run(request);
      send({ id: request.id, value: value === undefined ? null : value });
    } catch (error) {
      send({ id: request.id, error: String(error && error.stack || error) });
    }
    if (request.cmd === 'quit') break;
  }
  await browser.close().catch(() => {});
  process.exit(0);
}

main().catch((error) => {
  process.stdout.write(JSON.stringify({ ready: false, error: String(error && error.stack || error) }) + '\n');
  process.exit(1);
});
