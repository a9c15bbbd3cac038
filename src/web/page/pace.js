// The battle's pace (早送り): the game's own pace, four times faster, or
// straight to the result. Only the page's holds change speed: the battle is
// worked out whole before it is shown, so its draws, texts and link are the
// same at any pace. The page remembers the choice, as it remembers the mute.
//
//   MarovanePace.hold(ms)    a promise kept after `ms` of the game's time
//   MarovanePace.skipping()  true while the choice is 結果へ
(function (global) {
  "use strict";

  var STORAGE_KEY = "marovane.pace";
  var CHOICES = [
    { value: "1", label: "ふつう", rate: 1 },
    { value: "4", label: "4倍速", rate: 4 },
    { value: "result", label: "結果へ", rate: Infinity }
  ];

  var choice = read();
  var pending = null;  // the hold in progress: { left, last, timer, resolve }

  function byValue(value) {
    for (var i = 0; i < CHOICES.length; ++i) if (CHOICES[i].value === value) return CHOICES[i];
    return CHOICES[0];
  }

  function read() {
    try {
      return byValue(global.localStorage.getItem(STORAGE_KEY));
    } catch (e) {
      return CHOICES[0];
    }
  }

  function save() {
    try { global.localStorage.setItem(STORAGE_KEY, choice.value); } catch (e) { /* a private window */ }
  }

  // Counts the time since the hold's last look at the clock at the pace
  // that was in force, then sleeps for what is left at the pace now chosen.
  // Timers may wake a little early: then it sleeps again, so no hold is short.
  function tick(rate) {
    var p = pending;
    if (!p) return;
    clearTimeout(p.timer);
    var now = performance.now();
    p.left -= (now - p.last) * rate;
    p.last = now;
    if (p.left <= 0 || choice.rate === Infinity) {
      pending = null;
      p.resolve();
      return;
    }
    p.timer = setTimeout(function () { tick(choice.rate); }, Math.ceil(p.left / choice.rate));
  }

  function choose(value) {
    var before = choice.rate;
    choice = byValue(value);
    save();
    // A hold in progress goes on at the new pace (or ends, for 結果へ).
    if (pending) tick(before);
  }

  function hold(ms) {
    return new Promise(function (resolve) {
      if (pending) pending.resolve();  // never happens: the game holds one thing at a time
      pending = { left: ms, last: performance.now(), timer: 0, resolve: resolve };
      tick(choice.rate === Infinity ? 0 : choice.rate);
    });
  }

  // The three choices as radio buttons under the form, beside the music.
  function build(bar) {
    var box = global.document.createElement("fieldset");
    box.id = "pace";
    var legend = global.document.createElement("legend");
    legend.textContent = "早送り";
    box.appendChild(legend);
    CHOICES.forEach(function (c) {
      var label = global.document.createElement("label");
      var input = global.document.createElement("input");
      input.type = "radio";
      input.name = "pace";
      input.value = c.value;
      input.checked = c === choice;
      input.addEventListener("change", function () { if (input.checked) choose(c.value); });
      label.appendChild(input);
      label.appendChild(global.document.createTextNode(c.label));
      box.appendChild(label);
    });
    var status = global.document.getElementById("status");
    bar.insertBefore(box, status && status.parentNode === bar ? status : null);
  }

  var bar = global.document && global.document.getElementById("bar");
  if (bar) build(bar);

  global.MarovanePace = {
    hold: hold,
    skipping: function () { return choice.rate === Infinity; },
    // For tests and tools: the choice as stored ("1", "4" or "result").
    choice: function () { return choice.value; },
    choose: function (value) {
      var input = global.document.querySelector('#pace input[value="' + byValue(value).value + '"]');
      if (input) input.checked = true;
      choose(value);
    }
  };
})(typeof window !== "undefined" ? window : this);
