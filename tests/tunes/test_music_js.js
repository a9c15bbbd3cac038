// The web page's music module (src/web/page/music.js) against a stand-in
// browser: nothing sounds before the player's first gesture, the tune wanted
// last is the one that starts, loops exactly its length, files are fetched
// only when needed and in a format the browser decodes, failures stay silent,
// and the mute choice is kept.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const SCRIPT = fs.readFileSync(process.argv[2] || path.join(__dirname, '../../src/web/page/music.js'), 'utf8');
const LOOPS = {
  bgm1: { samples: 96000, rate: 48000, files: [
    { src: 'bgm1.opus', type: 'audio/ogg; codecs=opus' },
    { src: 'bgm1.m4a', type: 'audio/mp4; codecs=mp4a.40.2' }] },
  bgm2: { samples: 144000, rate: 48000, files: [
    { src: 'bgm2.opus', type: 'audio/ogg; codecs=opus' },
    { src: 'bgm2.m4a', type: 'audio/mp4; codecs=mp4a.40.2' }] },
};

function element() {
  const el = {
    attributes: {}, children: [], listeners: {}, textContent: '', title: '', type: '',
    setAttribute(k, v) { this.attributes[k] = String(v); },
    getAttribute(k) { return this.attributes[k]; },
    appendChild(child) { this.children.push(child); },
    querySelector() { return this.children.find((c) => 'data-symbol' in c.attributes) || null; },
    addEventListener(type, fn) { (this.listeners[type] = this.listeners[type] || []).push(fn); },
    click() { (this.listeners.click || []).forEach((fn) => fn({})); },
  };
  return el;
}

// A browser with Web Audio, fetch and storage that the test steers.
function browser({ stored = null, storageThrows = false, playable = () => 'maybe', undecodable = [], short = [] } = {}) {
  const b = {
    fetched: [], contexts: [], gains: [], sources: [], listeners: {}, pending: {}, missing: new Set(), store: {},
  };
  if (stored !== null) b.store['marovane.music.muted'] = stored;
  class FakeContext {
    constructor(options) {
      this.options = options;
      this.state = 'suspended';
      this.currentTime = 0;
      this.destination = {};
      b.contexts.push(this);
    }
    resume() { this.state = 'running'; return Promise.resolve(); }
    suspend() { this.state = 'suspended'; return Promise.resolve(); }
    createGain() {
      const node = {
        gain: { value: 1, cancelScheduledValues() {}, setTargetAtTime(v) { this.value = v; } },
        connect() {},
      };
      b.gains.push(node);
      return node;
    }
    createBufferSource() {
      const node = {
        started: null, stopped: false, connect() {}, disconnect() {},
        start(when, offset) { this.started = { when, offset }; },
        stop() { this.stopped = true; },
      };
      b.sources.push(node);
      return node;
    }
    decodeAudioData(bytes, ok, fail) {
      if (undecodable.some((ext) => bytes.file.endsWith(ext))) {
        const error = new Error('EncodingError');
        fail(error);
        return Promise.reject(error);
      }
      // A decoder that pads the end by a block, or one that cuts it to
      // whole blocks of 1,024 samples.
      const tune = LOOPS[bytes.file.slice(0, 4)];
      const cut = short.some((ext) => bytes.file.endsWith(ext));
      const samples = cut ? Math.floor(tune.samples / 1024) * 1024 : tune.samples + 1024;
      const buffer = { file: bytes.file, duration: samples / tune.rate };
      ok(buffer);
      return Promise.resolve(buffer);
    }
  }
  const win = {
    AudioContext: FakeContext,
    setTimeout,
    clearTimeout,
    document: {
      createElement(tag) { return tag === 'audio' ? { canPlayType: playable } : element(); },
    },
    addEventListener(type, fn) { (b.listeners[type] = b.listeners[type] || []).push(fn); },
    fetch(url) {
      b.fetched.push(url);
      const name = url.replace(/^music\//, '');
      const answer = () => (b.missing.has(name) ? { ok: false, status: 404 } : {
        ok: true, status: 200,
        json: async () => LOOPS,
        arrayBuffer: async () => ({ file: name }),
      });
      if (b.pending[name]) return b.pending[name].then(answer);
      return Promise.resolve(answer());
    },
  };
  Object.defineProperty(win, 'localStorage', {
    get() {
      if (storageThrows) throw new Error('SecurityError');
      return {
        getItem: (k) => (k in b.store ? b.store[k] : null),
        setItem: (k, v) => { b.store[k] = String(v); },
      };
    },
  });
  win.window = win;
  vm.runInNewContext(SCRIPT, win);
  b.music = win.MarovaneMusic;
  b.gesture = (type = 'pointerdown') => (b.listeners[type] || []).forEach((fn) => fn({ type }));
  // Lets a fetch wait until the test releases it.
  b.hold = (name) => {
    let release;
    b.pending[name] = new Promise((resolve) => { release = resolve; });
    return () => { delete b.pending[name]; release(); };
  };
  b.playing = () => b.sources.filter((s) => s.started && !s.stopped);
  return b;
}

const settle = async () => { for (let i = 0; i < 20; ++i) await new Promise((r) => setImmediate(r)); };

test('nothing is fetched or sounds before a gesture; the first starts the tune wanted last, looping exactly its length', async () => {
  const b = browser();
  b.music.init({ base: 'music/' });
  b.music.play('bgm2');
  b.music.play('bgm1');
  await settle();
  assert.deepStrictEqual(b.fetched, []);
  assert.strictEqual(b.contexts.length, 0);

  b.gesture('keydown');
  await settle();
  assert.strictEqual(b.contexts.length, 1);
  assert.strictEqual(b.contexts[0].state, 'running');
  assert.strictEqual(b.contexts[0].options.sampleRate, 48000);
  // Only what the wanted tune needs.
  assert.deepStrictEqual(b.fetched, ['music/loops.json', 'music/bgm1.opus']);
  const [source] = b.playing();
  assert.strictEqual(b.playing().length, 1);
  assert.strictEqual(source.buffer.file, 'bgm1.opus');
  assert.strictEqual(source.loop, true);
  assert.strictEqual(source.loopStart, 0);
  assert.strictEqual(source.loopEnd, 96000 / 48000);  // not the padded buffer's end
  assert.deepStrictEqual(source.started, { when: 0, offset: 0 });

  // Later gestures start nothing more.
  b.gesture('click');
  await settle();
  assert.strictEqual(b.sources.length, 1);
});

test('a tune change or stop while a file loads never lets the old tune start; playing a tune again restarts it', async () => {
  const b = browser();
  b.music.init({ base: 'music/' });
  b.gesture();
  const releaseBgm1 = b.hold('bgm1.opus');
  b.music.play('bgm1');
  await settle();
  b.music.play('bgm2');
  await settle();
  releaseBgm1();
  await settle();
  assert.deepStrictEqual(b.playing().map((s) => s.buffer.file), ['bgm2.opus']);

  const releaseAgain = b.hold('bgm1.opus');
  b.music.play('bgm1');
  b.music.stop();
  releaseAgain();
  await settle();
  assert.deepStrictEqual(b.playing(), []);

  b.music.play('bgm2');
  await settle();
  b.music.play('bgm2');
  await settle();
  assert.strictEqual(b.playing().length, 1);
  assert.deepStrictEqual(b.playing()[0].started, { when: 0, offset: 0 });
  assert.strictEqual(b.sources.filter((s) => s.buffer.file === 'bgm2.opus' && s.stopped).length, 2);
});

test('files come in a format the browser decodes', async (t) => {
  const cases = [
    { name: 'Ogg Opus where the browser plays it',
      options: {}, expect: ['music/bgm1.opus', 'music/bgm2.opus'] },
    { name: 'AAC where the browser says it plays no Ogg',
      options: { playable: (type) => (type.startsWith('audio/ogg') ? '' : 'maybe') },
      expect: ['music/bgm1.m4a', 'music/bgm2.m4a'] },
    { name: 'AAC after Opus failed to decode, and straight away for the next tune',
      options: { undecodable: ['.opus'] },
      expect: ['music/bgm1.opus', 'music/bgm1.m4a', 'music/bgm2.m4a'] },
    { name: 'Opus where the AAC the browser prefers decodes shorter than the loop',
      options: { playable: (type) => (type.startsWith('audio/ogg') ? '' : 'maybe'), short: ['.m4a'] },
      expect: ['music/bgm1.m4a', 'music/bgm1.opus', 'music/bgm2.m4a', 'music/bgm2.opus'] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const b = browser(c.options);
      b.music.init({ base: 'music/' });
      b.gesture();
      b.music.play('bgm1');
      await settle();
      b.music.play('bgm2');
      await settle();
      assert.deepStrictEqual(b.fetched.filter((u) => !u.endsWith('.json')), c.expect);
      assert.deepStrictEqual(b.playing().map((s) => s.buffer.file), [c.expect[c.expect.length - 1].slice(6)]);
    });
  }
});

test('where every file decodes shorter than the loop, the first decoded plays, looped over what it holds', async () => {
  const b = browser({ short: ['.opus', '.m4a'] });
  b.music.init({ base: 'music/' });
  b.gesture();
  b.music.play('bgm2');
  await settle();
  const [source] = b.playing();
  assert.strictEqual(source.buffer.file, 'bgm2.opus');
  assert.strictEqual(source.loopEnd, Math.floor(144000 / 1024) * 1024 / 48000);
});

test('missing or undecodable files leave the game silent without an error, and the next start tries again', async () => {
  const b = browser();
  b.missing.add('loops.json');
  b.music.init({ base: 'music/' });
  b.gesture();
  assert.doesNotThrow(() => b.music.play('bgm1'));
  await settle();
  assert.deepStrictEqual(b.playing(), []);

  b.missing.delete('loops.json');
  b.missing.add('bgm1.opus');
  b.missing.add('bgm1.m4a');
  assert.doesNotThrow(() => b.music.play('bgm1'));
  await settle();
  assert.deepStrictEqual(b.playing(), []);

  b.missing.clear();
  b.music.play('bgm1');
  await settle();
  assert.deepStrictEqual(b.playing().map((s) => s.buffer.file), ['bgm1.opus']);
  assert.deepStrictEqual(b.fetched, ['music/loops.json', 'music/loops.json', 'music/bgm1.opus',
    'music/bgm1.m4a', 'music/bgm1.opus']);

  const nothing = browser({ undecodable: ['.opus', '.m4a'] });
  nothing.music.init({ base: 'music/' });
  nothing.gesture();
  assert.doesNotThrow(() => nothing.music.play('bgm1'));
  assert.doesNotThrow(() => nothing.music.play('no-such-tune'));
  await settle();
  assert.deepStrictEqual(nothing.sources, []);
});

test('the speaker button mutes and unmutes, says so in words, and the choice is kept', async (t) => {
  await t.test('a kept choice to mute', async () => {
    const b = browser({ stored: '1' });
    const button = element();
    b.music.init({ base: 'music/', muteButton: button });
    assert.strictEqual(button.getAttribute('aria-label'), '音楽');
    assert.strictEqual(button.getAttribute('aria-pressed'), 'false');
    assert.strictEqual(button.title, '音楽を鳴らす');
    assert.strictEqual(button.children[0].textContent, '\u{1F507}');
    assert.strictEqual(button.children[0].getAttribute('aria-hidden'), 'true');
    b.music.play('bgm2');
    b.gesture();
    await settle();
    // Muted, nothing is fetched and the audio is not even rendered,
    // whatever the player clicks and whichever tune is wanted.
    assert.strictEqual(b.playing().length, 0);
    assert.deepStrictEqual(b.fetched, []);
    assert.strictEqual(b.gains.length, 1);
    assert.strictEqual(b.gains[0].gain.value, 0);
    assert.strictEqual(b.contexts[0].state, 'suspended');
    b.gesture('click');
    b.music.play('bgm1');
    await settle();
    assert.strictEqual(b.contexts[0].state, 'suspended');
    assert.deepStrictEqual(b.fetched, []);

    button.click();
    await settle();
    assert.deepStrictEqual(b.playing().map((s) => s.buffer.file), ['bgm1.opus']);
    assert.strictEqual(b.store['marovane.music.muted'], '0');
    assert.strictEqual(button.getAttribute('aria-pressed'), 'true');
    assert.strictEqual(button.title, '音楽を消す');
    assert.strictEqual(button.children[0].textContent, '\u{1F50A}');
    assert.strictEqual(button.children.length, 1);
    assert.strictEqual(b.gains[0].gain.value, 1);
    assert.strictEqual(b.music.muted, false);
    assert.strictEqual(b.contexts[0].state, 'running');
  });

  await t.test('muting fades the tune, then suspends the audio; unmuting goes on with the same tune', async () => {
    const b = browser();
    const button = element();
    b.music.init({ base: 'music/', muteButton: button });
    b.music.play('bgm1');
    b.gesture();
    await settle();
    assert.strictEqual(b.contexts[0].state, 'running');

    button.click();
    assert.strictEqual(b.gains[0].gain.value, 0);
    assert.strictEqual(b.contexts[0].state, 'running');  // still fading
    await new Promise((resolve) => setTimeout(resolve, 250));
    assert.strictEqual(b.contexts[0].state, 'suspended');

    // Unmuted before the fade is over: it is never suspended.
    button.click();
    assert.strictEqual(b.contexts[0].state, 'running');
    button.click();
    button.click();
    await new Promise((resolve) => setTimeout(resolve, 250));
    await settle();
    assert.strictEqual(b.contexts[0].state, 'running');
    assert.strictEqual(b.gains[0].gain.value, 1);
    assert.strictEqual(b.playing().length, 1);
    assert.strictEqual(b.playing()[0], b.sources[0]);
  });

  await t.test('muted and unmuted while a tune loads, it starts once', async () => {
    const b = browser();
    const button = element();
    b.music.init({ base: 'music/', muteButton: button });
    const release = b.hold('bgm2.opus');
    b.music.play('bgm2');
    b.gesture();
    await settle();
    button.click();
    button.click();
    release();
    await settle();
    assert.strictEqual(b.sources.length, 1);
    assert.strictEqual(b.playing().length, 1);
    assert.strictEqual(b.fetched.filter((url) => url === 'music/bgm2.opus').length, 1);
  });

  await t.test('storage that throws', async () => {
    const b = browser({ storageThrows: true });
    const button = element();
    assert.doesNotThrow(() => b.music.init({ base: 'music/', muteButton: button }));
    assert.strictEqual(button.getAttribute('aria-pressed'), 'true');
    assert.doesNotThrow(() => button.click());
    assert.strictEqual(button.getAttribute('aria-pressed'), 'false');
    assert.strictEqual(b.music.muted, true);
  });
});
