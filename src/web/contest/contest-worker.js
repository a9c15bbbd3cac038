// The page's Web Worker for contests: strength tests, odds and leagues run
// here, off the page's main thread, by the rules built a second time
// (marovane-contest.js), a slice at a time so that a message (a stop, a
// question about a league's matches) is answered between two slices.
//
// Messages in (each with an id the answers carry back):
//   {type: "strength", name, battles, seed}   -> {type: "strength", result}
//   {type: "odds", a, b, battles, seed}       -> {type: "odds", result}
//   {type: "strengths", names, battles, seed} -> {type: "strengths", results: [{index, result}]}, in batches, then done
//   {type: "check", text}                     -> {type: "check", check}
//   {type: "league", text, k, seed}           -> {type: "check", check} when the names do not check out; else
//                                                {type: "progress", played, total} now and then, then
//                                                {type: "league", result, ms, memory}
//   {type: "matches", league, entry, offset, count} -> {type: "matches", result}
//   {type: "link", fragment}                  -> {type: "link", result}
//   {type: "stop"} (the id of the run)        -> {type: "stopped", played, total}
//   {type: "cancel"} (the id of the run)      -> nothing
// A league's run is kept (its id is the message's) until the next league
// starts, so its matches can be asked for.
"use strict";

var ready = false;
var waiting = [];     // messages that came before the module was ready
var jobs = [];        // runs in progress, the most urgent first
var league = null;    // the last league: { id, run }
var SLICE_MS = 12;    // a slice's length: a stop is heard within about this
var PROGRESS_MS = 100;

self.Module = {
  onRuntimeInitialized: function () {
    ready = true;
    waiting.splice(0).forEach(handle);
    schedule();
  }
};
importScripts("marovane-contest.js");

self.onmessage = function (event) {
  if (ready) handle(event.data);
  else waiting.push(event.data);
};

// --- the module's side -------------------------------------------------------

function utf16(text) {
  var pointer = Module._malloc(2 * text.length + 2);
  var heap = Module.HEAPU16, at = pointer >> 1;
  for (var i = 0; i < text.length; ++i) heap[at + i] = text.charCodeAt(i);
  return pointer;
}

function utf8(text) {
  var size = Module.lengthBytesUTF8(text) + 1;
  var pointer = Module._malloc(size);
  Module.stringToUTF8(text, pointer, size);
  return pointer;
}

function answer(pointer) {
  var text = Module.UTF8ToString(pointer);
  Module._free(pointer);
  return JSON.parse(text);
}

// Calls `fn` with the texts in the module's memory, freed afterwards.
function withTexts(texts, fn) {
  var pointers = texts.map(function (t) { return "utf8" in t ? utf8(t.utf8) : utf16(t.text); });
  try {
    return fn.apply(null, pointers);
  } finally {
    pointers.forEach(function (p) { Module._free(p); });
  }
}

function checkNames(text) {
  return withTexts([{ text: text }], function (p) { return answer(Module._contest_check_names(p, text.length)); });
}

// --- runs, a slice at a time ---------------------------------------------------

function post(message) { self.postMessage(message); }

function add(job) {
  job.rate = job.rate || 2000;  // battles a millisecond, a first guess
  jobs.push(job);
  jobs.sort(function (a, b) { return a.priority - b.priority; });
  schedule();
}

function drop(id) {
  for (var i = 0; i < jobs.length; ++i) {
    if (jobs[i].id === id) {
      var job = jobs.splice(i, 1)[0];
      if (job.run && job !== (league && league.job)) Module._contest_free(job.run);
      return job;
    }
  }
  return null;
}

// Runs the next slice on a fresh task, after any message that came meanwhile.
var channel = new MessageChannel(), scheduled = false;
channel.port1.onmessage = function () {
  scheduled = false;
  slice();
};
function schedule() {
  if (!scheduled && ready && jobs.length) {
    scheduled = true;
    channel.port2.postMessage(0);
  }
}

function slice() {
  var job = jobs[0];
  if (!job) return;
  if (!job.run) job.begin();
  var began = performance.now();
  var budget = Math.max(1, Math.floor(job.rate * SLICE_MS));
  var done = Module._contest_step(job.run, budget) === 1;
  var now = performance.now();
  job.spent += now - began;
  if (now > began) job.rate = Math.max(1, 0.5 * job.rate + 0.5 * budget / (now - began));
  if (done) {
    // A job with more to do begins its next run on a later slice.
    if (job.finish()) job.run = 0;
    else jobs.shift();
  } else if (job.progress && now - job.told >= PROGRESS_MS) {
    job.told = now;
    job.progress();
  }
  schedule();
}

function result(run) { return answer(Module._contest_result(run)); }

function newStrength(name, battles, seed) {
  return withTexts([{ text: name }, { utf8: seed }], function (p, s) {
    return Module._contest_strength(p, name.length, battles, s);
  });
}

// --- messages ----------------------------------------------------------------------

function handle(m) {
  switch (m.type) {
  case "strength":
    add({
      id: m.id, priority: 0, spent: 0, told: 0,
      begin: function () { this.run = newStrength(m.name, m.battles, m.seed); },
      finish: function () {
        var r = result(this.run);
        Module._contest_free(this.run);
        post({ type: "strength", id: m.id, result: r, ms: this.spent });
      }
    });
    break;
  case "odds":
    add({
      id: m.id, priority: 0, spent: 0, told: 0,
      begin: function () {
        this.run = withTexts([{ text: m.a }, { text: m.b }, { utf8: m.seed }], function (a, b, s) {
          return Module._contest_odds(a, m.a.length, b, m.b.length, m.battles, s);
        });
      },
      finish: function () {
        var r = result(this.run);
        Module._contest_free(this.run);
        post({ type: "odds", id: m.id, result: r, ms: this.spent });
      }
    });
    break;
  case "strengths":
    // The names one after another, behind every other run, answered in
    // batches.
    add({
      id: m.id, priority: 2, spent: 0, told: 0, next: 0, batch: [],
      begin: function () { this.run = newStrength(m.names[this.next], m.battles, m.seed); },
      finish: function () {
        this.batch.push({ index: this.next, result: result(this.run) });
        Module._contest_free(this.run);
        var more = ++this.next < m.names.length;
        if (!more) this.progress();
        return more;
      },
      progress: function () {
        var done = this.next >= m.names.length;
        if (this.batch.length || done) post({ type: "strengths", id: m.id, results: this.batch.splice(0), done: done });
      }
    });
    break;
  case "check":
    post({ type: "check", id: m.id, check: checkNames(m.text) });
    break;
  case "league":
    var check = checkNames(m.text);
    if (check.problems.length || check.leftOut) {
      post({ type: "check", id: m.id, check: check });
      break;
    }
    if (league) {
      drop(league.id);
      Module._contest_free(league.run);
      league = null;
    }
    var job = {
      id: m.id, priority: 1, spent: 0, told: 0, names: check.names,
      begin: function () {
        this.run = withTexts([{ text: m.text }, { utf8: m.seed }], function (p, s) {
          return Module._contest_league(p, m.text.length, m.k, s);
        });
        league = { id: m.id, run: this.run, job: this };
      },
      progress: function () {
        post({ type: "progress", id: m.id, played: Module._contest_played(this.run),
               total: Module._contest_total(this.run) });
      },
      finish: function () {
        post({ type: "league", id: m.id, names: this.names, result: result(this.run), ms: this.spent,
               memory: Module.HEAPU16.buffer.byteLength });
      }
    };
    add(job);
    // The names and the number of battles at once, for the progress bar.
    post({ type: "progress", id: m.id, played: 0, total: check.names.length * (check.names.length - 1) * m.k,
           names: check.names.length });
    break;
  case "matches":
    var found = league && league.id === m.league ? league.run : 0;
    post({ type: "matches", id: m.id,
           result: found ? answer(Module._contest_matches(found, m.entry, m.offset, m.count)) : null });
    break;
  case "link":
    var fragment = m.fragment;
    post({ type: "link", id: m.id,
           result: withTexts([{ utf8: fragment }], function (p) { return answer(Module._contest_read_league_link(p)); }) });
    break;
  case "stop":
    var stopped = drop(m.id);
    var run = stopped && stopped.run;
    post({ type: "stopped", id: m.id, played: run ? Module._contest_played(run) : 0,
           total: run ? Module._contest_total(run) : 0 });
    if (league && league.id === m.id) {
      Module._contest_free(league.run);
      league = null;
    }
    break;
  case "cancel":
    drop(m.id);
    break;
  }
}
