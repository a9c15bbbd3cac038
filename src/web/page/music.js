// Background music of the web page: the two tunes, rendered ahead of time into
// loops (tools/web/render-music), looped without a gap by Web Audio.
//
//   MarovaneMusic.init({ base: 'music/', muteButton: button })
//   MarovaneMusic.play('bgm2')   // the setup face
//   MarovaneMusic.play('bgm1')   // the battle and its result
//   MarovaneMusic.stop()
//
// A browser lets a page sound only after the player's first click, key or
// touch on it. Until then play() only remembers the tune; the first such
// gesture starts it from its beginning. A tune's file is fetched and decoded
// the first time the tune is wanted. Nothing here ever throws at the caller:
// a file that cannot be had or decoded leaves the game silent.
//
// The speaker button mutes and unmutes, and the page remembers the choice.
// While muted the page's audio is suspended altogether and no tune is fetched
// or decoded, so the browser does no work for it (a phone's battery and data
// are spared); unmuted, the tune goes on from where it stood, or starts.
(function (global) {
  'use strict';

  var STORAGE_KEY = 'marovane.music.muted';
  // The rate the loops are rendered at; the page runs its audio at it too,
  // so the loop points fall on whole samples.
  var LOOP_RATE = 48000;
  var SPEAKER = '\uD83D\uDD0A';        // speaker with sound waves
  var MUTED_SPEAKER = '\uD83D\uDD07';  // speaker with a stroke
  var GESTURES = ['pointerdown', 'pointerup', 'mousedown', 'touchend', 'keydown', 'click'];

  var base = 'music/';
  var button = null;
  var listening = false;
  var muted = readMuted();

  var context = null;     // the AudioContext, made on the first gesture
  var volume = null;      // GainNode between the tunes and the speakers
  var unlocked = false;   // a gesture has let the page sound
  var wanted = null;      // the tune that should be playing, or null
  var source = null;      // the AudioBufferSourceNode now playing
  var turn = 0;           // counts play() and stop(), so a late decode starts nothing stale
  var startedTurn = -1;   // the turn whose tune has been started (it may still be loading)
  var loops = null;       // promise of loops.json
  var tunes = {};         // tune name -> promise of {buffer, samples, rate}, or of null
  var undecodable = {};   // file types this browser failed to decode
  var hushing = null;     // the timer that suspends the audio once it has faded

  function quietly(fn) {
    try {
      return fn();
    } catch (e) {
      return undefined;
    }
  }

  function readMuted() {
    return quietly(function () { return global.localStorage.getItem(STORAGE_KEY) === '1'; }) === true;
  }

  function saveMuted() {
    quietly(function () { global.localStorage.setItem(STORAGE_KEY, muted ? '1' : '0'); });
  }

  function showButton() {
    if (!button) return;
    quietly(function () {
      button.setAttribute('aria-label', '音楽');
      button.setAttribute('aria-pressed', muted ? 'false' : 'true');
      button.title = muted ? '音楽を鳴らす' : '音楽を消す';
      var symbol = button.querySelector('[data-symbol]');
      if (!symbol) {
        symbol = global.document.createElement('span');
        symbol.setAttribute('data-symbol', '');
        symbol.setAttribute('aria-hidden', 'true');
        button.textContent = '';
        button.appendChild(symbol);
      }
      symbol.textContent = muted ? MUTED_SPEAKER : SPEAKER;
    });
  }

  function suspendAudio() {
    quietly(function () {
      var done = context.suspend();
      if (done && done.catch) done.catch(function () {});
    });
  }

  function resumeAudio() {
    if (context.state === 'running') return;
    quietly(function () {
      var done = context.resume();
      if (done && done.catch) done.catch(function () {});
    });
  }

  function applyVolume() {
    if (!volume || !context) return;
    quietly(function () {
      var level = muted ? 0 : 1;
      // A few milliseconds' glide instead of a click.
      volume.gain.cancelScheduledValues(context.currentTime);
      volume.gain.setTargetAtTime(level, context.currentTime, 0.015);
    });
    quietly(function () { global.clearTimeout(hushing); });
    hushing = null;
    if (muted) {
      // Once the glide down has ended.
      hushing = quietly(function () {
        return global.setTimeout(function () {
          hushing = null;
          if (muted) suspendAudio();
        }, 100);
      });
    } else {
      resumeAudio();
      if (wanted && unlocked && startedTurn !== turn) start();
    }
  }

  function toggleMute() {
    muted = !muted;
    saveMuted();
    showButton();
    applyVolume();
  }

  function makeContext() {
    var Ctor = global.AudioContext || global.webkitAudioContext;
    if (!Ctor) return null;
    var made = quietly(function () { return new Ctor({ sampleRate: LOOP_RATE }); });
    if (!made) made = quietly(function () { return new Ctor(); });
    if (!made) return null;
    var gain = quietly(function () {
      var node = made.createGain();
      node.gain.value = muted ? 0 : 1;
      node.connect(made.destination);
      return node;
    });
    if (!gain) return null;
    volume = gain;
    return made;
  }

  function onGesture() {
    if (!context) context = makeContext();
    if (!context) return;
    // A context made in a gesture may start running at once.
    if (muted) {
      if (context.state === 'running' && hushing === null) suspendAudio();
    } else {
      resumeAudio();
    }
    if (!unlocked) {
      unlocked = true;
      if (wanted && !muted) start();
    }
  }

  function fetchBytes(url) {
    return global.fetch(url).then(function (response) {
      if (!response.ok) throw new Error(url + ': ' + response.status);
      return response.arrayBuffer();
    });
  }

  function loadLoops() {
    if (!loops) {
      loops = Promise.resolve().then(function () {
        return global.fetch(base + 'loops.json');
      }).then(function (response) {
        if (!response.ok) throw new Error('loops.json: ' + response.status);
        return response.json();
      });
      // Asked again at the next tune start after a failure.
      loops.catch(function () { loops = null; });
    }
    return loops;
  }

  function decode(bytes) {
    return new Promise(function (resolve, reject) {
      // Older Safari knows only the callback form.
      var promise = context.decodeAudioData(bytes, resolve, reject);
      if (promise && promise.then) promise.then(resolve, reject);
    });
  }

  function canPlay(type) {
    var probe = quietly(function () { return global.document.createElement('audio'); });
    if (!probe || !probe.canPlayType) return true;
    return probe.canPlayType(type) !== '';
  }

  // The decoded loop of a tune: each of its files in turn, those this browser
  // says it plays first, until one decodes to the whole loop. A file that
  // decodes shorter (an encoding without a tail past the loop's end, cut by
  // the decoder) serves only where no other decodes whole.
  function loadTune(name) {
    if (!tunes[name]) {
      var loaded = loadLoops().then(function (all) {
        var entry = all && Object.prototype.hasOwnProperty.call(all, name) ? all[name] : null;
        if (!entry || !(entry.samples > 0) || !(entry.rate > 0) || !entry.files) return null;
        var files = entry.files.filter(function (f) { return !undecodable[f.type]; });
        var likely = files.filter(function (f) { return canPlay(f.type); });
        var order = likely.concat(files.filter(function (f) { return likely.indexOf(f) < 0; }));
        var short = null;
        var tryFile = function (i) {
          if (i >= order.length) return short;
          return fetchBytes(base + order[i].src).then(function (bytes) {
            return decode(bytes).catch(function (error) {
              // Not this browser's format: the other tune skips it too.
              undecodable[order[i].type] = true;
              throw error;
            });
          }).then(function (buffer) {
            var tune = { buffer: buffer, samples: entry.samples, rate: entry.rate };
            if (buffer.duration * entry.rate >= entry.samples - 0.5) return tune;
            if (!short) short = tune;
            return tryFile(i + 1);
          }, function () {
            return tryFile(i + 1);
          });
        };
        return tryFile(0);
      });
      tunes[name] = loaded.then(function (tune) {
        if (!tune) delete tunes[name];
        return tune;
      }, function () {
        delete tunes[name];
        return null;
      });
    }
    return tunes[name];
  }

  function silence() {
    if (!source) return;
    var old = source;
    source = null;
    quietly(function () { old.stop(); });
    quietly(function () { old.disconnect(); });
  }

  function start() {
    var mine = turn;
    startedTurn = turn;
    var name = wanted;
    loadTune(name).then(function (tune) {
      if (mine !== turn || !tune || !context) return;
      quietly(function () {
        var node = context.createBufferSource();
        node.buffer = tune.buffer;
        node.loop = true;
        node.loopStart = 0;
        // Exactly the tune: a decoder may have padded the end.
        node.loopEnd = Math.min(tune.samples / tune.rate, tune.buffer.duration);
        node.connect(volume);
        node.start(0, 0);
        source = node;
      });
    }).catch(function () {});
  }

  function play(name) {
    quietly(function () {
      turn += 1;
      silence();
      wanted = typeof name === 'string' && name ? name : null;
      if (wanted && unlocked && context && !muted) start();
    });
  }

  function stop() {
    quietly(function () {
      turn += 1;
      silence();
      wanted = null;
    });
  }

  function init(options) {
    quietly(function () {
      options = options || {};
      if (typeof options.base === 'string') base = options.base;
      if (options.muteButton && options.muteButton !== button) {
        button = options.muteButton;
        button.type = 'button';
        button.addEventListener('click', toggleMute);
      }
      showButton();
      if (!listening) {
        listening = true;
        GESTURES.forEach(function (type) {
          // Seen before any handler of the page can stop it.
          global.addEventListener(type, onGesture, true);
        });
      }
    });
  }

  global.MarovaneMusic = {
    init: init,
    play: play,
    stop: stop,
    get muted() { return muted; }
  };
})(typeof window !== 'undefined' ? window : this);
