// The page's side of Marovane: it draws what the game asks for, forwards
// clicks and keys, and keeps what a browser owns (the address, the
// clipboard, the name box, the screen reader's live region). Every rule and
// every step of the screen flow runs in the game's module (marovane.js).
"use strict";

var MarovanePage = (function () {
  var Ctl = { lblPlayer: 0, Label1: 1, lblPlayerName: 2, lblName: 3, lblStatus: 4, lblShiji: 5, cmdInputName: 6,
              cmdStart: 7, cmdBack: 9 };
  var STATUS_ROWS = 5;  // vocal, dance, charm, stability, skill
  var FORM_WIDTH = 508, FORM_HEIGHT = 518;
  // The longest name a link carries; the name box takes no more.
  var NAME_MAX = 256;

  // What was wrong with the link the page was opened with, by the game's
  // number for it.
  var LINK_PROBLEMS = [
    "",
    "リンクに、このゲームの知らない項目があります。",
    "リンクに同じ項目が二つあります。",
    "リンクの名前が壊れていて読めません。",
    "リンクの名前が長すぎます（" + NAME_MAX + "文字まで）。",
    "このリンクは別の版のゲームのもので、対戦は再現できません。",
    "リンクの対戦の情報が壊れていて、対戦は再現できません。",
    "リンクに二人の名前がそろっていないので、対戦は再現できません。"
  ];

  var $ = function (id) { return document.getElementById(id); };
  var controls = {};  // "ctl:index" -> element
  var busy = null;    // a click the game is still answering (a battle, the name box)
  var link = "";      // the fragment to share
  var linkIsBattle = false;

  function key(ctl, index) { return ctl + ":" + index; }
  function control(ctl, index) { return controls[key(ctl, index)]; }
  // The game's line breaks are CR LF; a CR alone reads as a space.
  function plain(text) { return text.replace(/\r\n/g, "\n").replace(/\r/g, " "); }

  // The form keeps its designed size and is scaled as one piece to fill the
  // browser's window (a phone held upright shows it whole). Text is drawn at
  // the final size, so it stays sharp.
  function fit() {
    var win = $("window"), box = $("fit");
    if (box.hidden) return;
    // Measured with the box out of the way: the form at its designed size
    // could overflow a narrow window, and the scrollbar that brings would
    // take its width off the room measured.
    box.style.width = "0";
    box.style.height = "0";
    var width = win.offsetWidth, height = win.offsetHeight;
    // The viewport as laid out, not window.innerWidth: on a phone the form's
    // own width, before it is scaled, would widen the latter.
    var viewWidth = document.documentElement.clientWidth, viewHeight = document.documentElement.clientHeight;
    var bar = $("bar").offsetHeight;
    var room = Math.max(120, viewHeight - bar - 16);
    var scale = Math.min((viewWidth - 8) / width, room / height, 2);
    if (!(scale > 0)) scale = 1;
    win.style.transform = "scale(" + scale + ")";
    // The box that clips the scaled form, rounded up to whole device pixels:
    // rounded down, it would cut off the form's right and bottom borders.
    var pixel = window.devicePixelRatio || 1;
    box.style.width = Math.ceil(width * scale * pixel - 1e-6) / pixel + "px";
    box.style.height = Math.ceil(height * scale * pixel - 1e-6) / pixel + "px";
  }

  // How long a line stays in the live region: long enough for a screen
  // reader to have fetched it, short enough that the region holds nothing
  // old. A reader announces what a region gains, and a region whose old
  // lines come back into the page (the name box closing, the page read from
  // the top) would be read out again.
  var LINE_MS = 3000;
  // Lines said in one turn of the game go into the region one after another,
  // this far apart: added at once, they reach a screen reader in one batch,
  // in any order.
  var LINE_GAP_MS = 250;
  // How long a control that had the focus stays, unseen, in the page once the
  // focus has left it (see leave()): the browser tells a screen reader of
  // changes a few hundred milliseconds late, and the reader must hear of the
  // focus moving before it hears the control go.
  var LEAVE_MS = 1500;
  // How long the focus waits to come to a button that the same turn of the
  // game enabled: the browser tells a screen reader of the focus at once,
  // of the button's new state only a moment later, and focused sooner the
  // button is announced as disabled.
  var FOCUS_MS = 500;

  var lines = [], lastLine = -Infinity, pump = null;
  function say(text) {
    lines.push(plain(text));
    sayNext();
  }
  function sayNext() {
    if (pump || !lines.length) return;
    var wait = lastLine + LINE_GAP_MS - performance.now();
    if (wait > 0) {
      pump = setTimeout(function () { pump = null; sayNext(); }, wait);
      return;
    }
    var line = document.createElement("p");
    line.textContent = lines.shift();
    $("narration").appendChild(line);
    lastLine = performance.now();
    setTimeout(function () { if (line.parentNode) line.parentNode.removeChild(line); }, LINE_MS);
    sayNext();
  }

  // Something that holds the keyboard focus and is about to go (the name
  // box, a button the game hides) is only made unseen at once, and leaves
  // the page LEAVE_MS after the game has moved the focus on (or, should it
  // never, a while later). A screen reader that finds the control it was on
  // already gone takes the next focus for a new page and says nothing of it.
  // `gone` does the leaving; the returned function calls it off.
  function leave(element, gone) {
    var holds = function () {
      var active = document.activeElement;
      return !!active && (active === element || element.contains(active));
    };
    if (!holds()) {
      gone();
      return function () {};
    }
    element.classList.add("leaving");
    var started = performance.now(), left = null, timer = null;
    (function wait() {
      var now = performance.now();
      if (left === null && !holds()) left = now;
      if ((left !== null && now - left >= LEAVE_MS) || now - started >= 3 * LEAVE_MS) {
        element.classList.remove("leaving");
        gone();
        return;
      }
      timer = setTimeout(wait, 100);
    })();
    return function () {
      clearTimeout(timer);
      element.classList.remove("leaving");
    };
  }
  var enabledNow = [];  // the buttons enabled in the game's current turn
  var focusLater = null;
  var leaving = {};  // "ctl:index" -> calls off a hidden button's leaving

  // The score sheet read by a screen reader: each value cell carries its
  // player and its row ("Player1 ボーカル"), spoken before its value but
  // never shown, so the headings and row captions, which only repeat that,
  // are left out of what is read.
  function labelSheet() {
    var heads = [control(Ctl.lblPlayer, 0), control(Ctl.lblPlayer, 1)];
    var rows = [];
    for (var k = 0; k < 7; ++k) rows.push(control(Ctl.lblName, k));
    if (heads.indexOf(undefined) >= 0 || rows.indexOf(undefined) >= 0) return;
    var context = function (element, player, row) {
      if (element) element.dataset.context = heads[player].textContent + "\u3000" + rows[row].textContent;
    };
    for (var p = 0; p < 2; ++p) {
      context(control(Ctl.lblPlayerName, p), p, 0);
      for (var r = 0; r < STATUS_ROWS; ++r) context(control(Ctl.lblStatus, r + STATUS_ROWS * p), p, r + 1);
      context(control(Ctl.lblShiji, p), p, 6);
    }
    heads.concat(rows).forEach(function (e) { e.setAttribute("aria-hidden", "true"); });
  }

  function setStatus(text) { $("status").textContent = text; }

  // A fast double click on the hidden switch counts as on Windows, where the
  // switch takes its second press as a double click and no click: the first
  // click flips the rows, the second does not, a third is a plain click that
  // flips again and a fourth pairs with it. Clicks further apart than the
  // system's double-click time or distance each flip. The browser counts the
  // clicks of a run in `detail` (1, 2, 3, ..., or 0 for a click not made
  // with a pointer; Chromium starts again at 1 after 3); a click continuing
  // a run is the second of a pair only when the click before it was not.
  var pairOpen = false;  // the last click on the switch could start a pair
  function secondOfDoubleClick(event) {
    var second = event.detail >= 2 && pairOpen;
    pairOpen = !second;
    return second;
  }

  function forward(ctl, index) {
    if (busy || !window.Module || !Module.calledRun) return;
    busy = Promise.resolve(Module.ccall("web_click", null, ["number", "number"], [ctl, index], { async: true }))
      .catch(function (error) { console.error(error); })
      .then(function () { busy = null; });
  }

  var SELECTED_TO_COPY = "リンクを選択しました。コピーしてお使いください。";

  // Puts `address` on the clipboard and tells `report` whether it got there.
  // Without the clipboard (an insecure address, a refusal) the address is
  // shown selected in `field`, ready to copy by hand.
  function copyAddress(address, field, report) {
    field.value = address;
    var fallback = function () {
      field.hidden = false;
      field.focus();
      field.select();
      var copied = false;
      try { copied = document.execCommand("copy"); } catch (e) { copied = false; }
      report(copied);
    };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(address).then(function () {
        field.hidden = true;
        report(true);
      }, fallback);
    } else {
      fallback();
    }
  }

  function copyLink() {
    if (!link) return;
    var done = linkIsBattle ? "この対戦のリンクをコピーしました。" : "二人の名前のリンクをコピーしました。";
    copyAddress(location.origin + location.pathname + "#" + link, $("link-text"), function (copied) {
      setStatus(copied ? done : SELECTED_TO_COPY);
    });
  }

  // The name box being answered: resolves the game's question and closes it.
  // (The box may stay in the page, unseen, a while after it is answered: see
  // leave().)
  var answer = function () {};
  var asking = false;

  function init() {
    $("copy-link").addEventListener("click", copyLink);
    window.addEventListener("resize", fit);
    // Another link pasted into the address bar changes only the fragment:
    // start again from it, as a fresh visit would.
    window.addEventListener("hashchange", function () { location.reload(); });
    if (window.MarovaneMusic) MarovaneMusic.init({ base: "music/", muteButton: $("mute") });
    else $("mute").hidden = true;
    var dialog = $("name-dialog"), input = $("name-input");
    $("name-ok").addEventListener("click", function () { answer(true); });
    $("name-cancel").addEventListener("click", function () { answer(false); });
    // The Enter or Esc that commits or drops a Japanese input method's
    // conversion belongs to the conversion: only one typed outside a
    // conversion answers OK or キャンセル.
    var composing = false;
    input.addEventListener("compositionstart", function () { composing = true; });
    input.addEventListener("compositionend", function () { setTimeout(function () { composing = false; }, 0); });
    input.addEventListener("keydown", function (event) {
      if (event.key !== "Enter") return;
      event.preventDefault();
      if (!(composing || event.isComposing || event.keyCode === 229)) answer(true);
    });
    dialog.addEventListener("keydown", function (event) {
      if (event.key !== "Escape" && event.key !== "Esc") return;
      event.preventDefault();
      if (!(composing || event.isComposing || event.keyCode === 229)) answer(false);
    });
    input.maxLength = NAME_MAX;
  }

  return {
    init: init,
    copyAddress: copyAddress,
    SELECTED_TO_COPY: SELECTED_TO_COPY,

    // One control of the score sheet, as the game's layout table designs it.
    addControl: function (c) {
      var element = document.createElement(c.button ? "button" : "div");
      element.className = c.button ? "button" : "label" + (c.border ? " border" : "");
      if (c.button) {
        element.type = "button";
        element.textContent = c.caption;
        element.addEventListener("click", function () {
          // A button on its way out (see leave()) is no longer there to press.
          if (element.classList.contains("leaving")) return;
          // Some browsers (Safari) leave the focus where it was on a click;
          // the game's focus moves from the button pressed, as on the desktop.
          element.focus();
          forward(c.ctl, c.index);
        });
      }
      element.dataset.control = c.name;
      element.style.left = c.left + "px";
      element.style.top = c.top + "px";
      element.style.width = c.width + "px";
      element.style.height = c.height + "px";
      element.style.fontSize = c.pixels + "px";
      element.style.lineHeight = c.pixels + "px";
      element.style.fontWeight = c.bold ? "bold" : "normal";
      element.style.fontStyle = c.italic ? "italic" : "normal";
      if (!c.button) {
        element.style.textAlign = c.centre ? "center" : "left";
        // Every label starts with its design caption; the game writes over
        // those it fills.
        element.textContent = c.caption;
      }
      if (c.ctl === Ctl.Label1) {
        // The hidden switch: an invisible area between the two headings.
        element.classList.add("switch");
        // It answers during a battle too, while the game sleeps in a hold:
        // called directly, since ccall would take the game's sleep for one
        // of its own and the battle's click would never finish.
        element.addEventListener("click", function (event) {
          if (asking || secondOfDoubleClick(event)) return;
          if (window.Module && Module.calledRun) Module._web_switch();
        });
      }
      controls[key(c.ctl, c.index)] = element;
      $("form1").appendChild(element);
      // The back button lies over the commentary box's corner; the buttons
      // follow one another in the game's focus order.
      if (c.button) {
        var buttons = Array.prototype.slice.call($("form1").querySelectorAll("button"));
        var order = ["cmdInputName(0)", "cmdInputName(1)", "cmdStart", "cmdBack"];
        buttons.sort(function (a, b) { return order.indexOf(a.dataset.control) - order.indexOf(b.dataset.control); });
        buttons.forEach(function (button) { $("form1").appendChild(button); });
      }
    },

    setCaption: function (text) {
      document.title = text;
      $("caption-text").textContent = text;
    },
    setText: function (ctl, index, text) {
      var element = control(ctl, index);
      if (element) element.textContent = plain(text);
    },
    setEnabled: function (ctl, index, enabled) {
      var element = control(ctl, index);
      if (!element) return;
      // (Buttons shown for the first time in this turn are new to a screen
      // reader: nothing of theirs is out of date.)
      if (enabled && element.disabled && !$("fit").hidden) {
        if (!enabledNow.length) setTimeout(function () { enabledNow = []; }, 0);
        enabledNow.push(element);
      }
      element.disabled = !enabled;
    },
    setVisible: function (ctl, index, visible) {
      var element = control(ctl, index);
      if (!element) return;
      var id = key(ctl, index);
      if (leaving[id]) leaving[id]();
      delete leaving[id];
      if (visible) {
        element.hidden = false;
      } else if (!element.hidden) {
        leaving[id] = leave(element, function () { delete leaving[id]; element.hidden = true; });
      }
    },
    setFocus: function (ctl, index) {
      var element = control(ctl, index);
      if (!element) return;
      clearTimeout(focusLater);
      if (enabledNow.indexOf(element) < 0) {
        element.focus();
        return;
      }
      // A button enabled in this same turn of the game: see FOCUS_MS. Unless
      // the player has moved the focus meanwhile.
      var from = document.activeElement;
      focusLater = setTimeout(function () {
        if (document.activeElement === from && !element.disabled && !element.hidden) element.focus();
      }, FOCUS_MS);
    },
    announce: say,

    showStart: function (which, s) {
      var shown = which === 0 ? $("frmInit") : $("frmTitle");
      var other = which === 0 ? $("frmTitle") : $("frmInit");
      other.hidden = true;
      // What a screen reader says as the window shows, the game starting, is
      // the page's title as it loads: words in the live region would come
      // twice, once as they are added and again as the loaded page is read.
      document.title = s.title;
      shown.style.width = s.width + "px";
      shown.style.height = s.height + "px";
      if (which === 1) {
        var credit = shown.querySelector(".credit");
        credit.textContent = s.credit;
        credit.style.left = s.creditLeft + "px";
        credit.style.top = s.creditTop + "px";
        credit.style.width = s.creditWidth + "px";
        credit.style.height = s.creditHeight + "px";
        credit.style.fontSize = s.creditPixels + "px";
      }
      // (The first frame with the splash on screen is marked for measuring
      // start-up by the page itself, which shows it before the game starts.)
      shown.hidden = false;
    },
    showMain: function () {
      var first = $("fit").hidden;
      $("frmInit").hidden = true;
      $("frmTitle").hidden = true;
      $("fit").hidden = false;
      $("bar").hidden = false;
      fit();
      if (first) {
        labelSheet();
        // A desktop screen reader says a window's title as it opens; the
        // page's main window is told once, by its caption.
        say($("caption-text").textContent);
      }
    },

    // The name box: resolves with the typed text on OK (Enter), "" on
    // キャンセル (Esc). A text field, so every input method works.
    // The rest of the page is inert while it is open; the live region is
    // left out of that, so that nothing it held comes back when the box
    // closes. On closing, the focus goes back to the button pressed while
    // the box is still there (see leave()).
    askName: function (prompt, title, preset) {
      var dialog = $("name-dialog"), input = $("name-input");
      var opener = document.activeElement;
      if (leaving.box) leaving.box();
      delete leaving.box;
      $("name-title").textContent = title;
      $("name-prompt").textContent = prompt;
      input.value = preset;
      var behind = [$("fit"), $("bar")];
      var inert = null;
      return new Promise(function (resolve) {
        answer = function (ok) {
          answer = function () {};
          asking = false;
          var text = ok ? input.value : "";
          clearTimeout(inert);
          behind.forEach(function (e) { e.inert = false; });
          var shut = function () {
            delete leaving.box;
            // The text selected in the field would otherwise move, as the box
            // closes, to the next text in the page, and a screen reader would
            // follow it there.
            var selection = window.getSelection && window.getSelection();
            if (selection && !dialog.contains(document.activeElement)) selection.removeAllRanges();
            dialog.close();
          };
          if (opener && opener.focus && !opener.disabled && !opener.hidden) {
            leaving.box = leave(dialog, shut);
            opener.focus();
          } else {
            shut();
          }
          resolve(text);
        };
        asking = true;
        // Opened by its attribute (show() would focus the box itself), and
        // the field focused in the same turn, so that keys typed as soon as
        // the box is seen land in it. The name in it is selected once the
        // field has the focus: selected before, Chromium tells a screen
        // reader of the caret in the field ahead of the focus, and Orca 48
        // may take the caret for the focus and say nothing of the box.
        if (!dialog.open) dialog.setAttribute("open", "");
        input.focus();
        if (input.value) input.setSelectionRange(0, input.value.length);
        // The rest of the page is made inert LEAVE_MS later: a screen reader
        // whose control vanished at once would say nothing of the box.
        // (Until then a click behind it finds the game busy, and the hidden
        // switch looks for the question itself.)
        inert = setTimeout(function () { behind.forEach(function (e) { e.inert = true; }); }, LEAVE_MS);
      });
    },

    setLink: function (fragment, battle) {
      link = fragment;
      linkIsBattle = battle;
      var button = $("copy-link");
      button.disabled = !fragment;
      button.textContent = battle ? "この対戦のリンクをコピー" : "名前のリンクをコピー";
      $("link-text").hidden = true;
      if (window.MarovaneCard) MarovaneCard.setLink(fragment, battle);
    },
    linkProblem: function (problem) {
      if (problem > 0) setStatus(LINK_PROBLEMS[problem] || "リンクを読めませんでした。");
    },

    // Is the game still answering a click, or the page still saying what
    // it answered? (for tests and tools)
    busy: function () { return !!busy || lines.length > 0; }
  };
})();

// The game's module: loaded by marovane.js, started once it is ready, with
// the address's fragment (a shared battle or names).
var Module = {
  noInitialRun: true,
  // The module the page began compiling in its head, or, where that could
  // not be done, the module fetched and compiled now.
  instantiateWasm: function (imports, receive) {
    Promise.resolve(window.MarovaneEarlyModule).then(function (module) {
      if (module) {
        return WebAssembly.instantiate(module, imports).then(function (instance) { receive(instance, module); });
      }
      return fetch("marovane.wasm", { credentials: "same-origin" })
        .then(function (response) {
          if (!response.ok) throw new Error("marovane.wasm: " + response.status);
          return response.arrayBuffer();
        })
        .then(function (bytes) { return WebAssembly.instantiate(bytes, imports); })
        .then(function (result) { receive(result.instance, result.module); });
    }).catch(function (error) { console.error(error); });
    return {};
  },
  onRuntimeInitialized: function () {
    MarovanePage.init();
    Module.ccall("web_start", null, [], [], { async: true });
  }
};
