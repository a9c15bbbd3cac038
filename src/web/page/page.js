// The page's side of Marovane: it draws what the game asks for, forwards
// clicks and keys, and keeps what a browser owns (the address, the
// clipboard, the name box, the screen reader's live region). Every rule and
// every step of the screen flow runs in the game's module (marovane.js).
"use strict";

var MarovanePage = (function () {
  var Ctl = { lblPlayer: 0, Label1: 1, cmdInputName: 6, cmdStart: 7, cmdBack: 9 };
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
    var width = win.offsetWidth, height = win.offsetHeight;
    // The viewport as laid out, not window.innerWidth: on a phone the form's
    // own width, before it is scaled, would widen the latter.
    var viewWidth = document.documentElement.clientWidth, viewHeight = document.documentElement.clientHeight;
    var bar = $("bar").offsetHeight;
    var room = Math.max(120, viewHeight - bar - 16);
    var scale = Math.min((viewWidth - 8) / width, room / height, 2);
    if (!(scale > 0)) scale = 1;
    win.style.transform = "scale(" + scale + ")";
    box.style.width = Math.floor(width * scale) + "px";
    box.style.height = Math.floor(height * scale) + "px";
  }

  function say(text) {
    var region = $("narration");
    var line = document.createElement("p");
    line.textContent = plain(text);
    region.appendChild(line);
    // A live region only needs what is new; keep the last few for readers
    // that look back.
    while (region.childNodes.length > 40) region.removeChild(region.firstChild);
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

  function copyLink() {
    if (!link) return;
    var address = location.origin + location.pathname + "#" + link;
    var done = linkIsBattle ? "この対戦のリンクをコピーしました。" : "二人の名前のリンクをコピーしました。";
    var field = $("link-text");
    field.value = address;
    var fallback = function () {
      // Without the clipboard (an insecure address, a refusal) the link is
      // shown selected, ready to copy by hand.
      field.hidden = false;
      field.focus();
      field.select();
      var copied = false;
      try { copied = document.execCommand("copy"); } catch (e) { copied = false; }
      setStatus(copied ? done : "リンクを選択しました。コピーしてお使いください。");
    };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(address).then(function () {
        field.hidden = true;
        setStatus(done);
      }, fallback);
    } else {
      fallback();
    }
  }

  function init() {
    $("copy-link").addEventListener("click", copyLink);
    window.addEventListener("resize", fit);
    // Another link pasted into the address bar changes only the fragment:
    // start again from it, as a fresh visit would.
    window.addEventListener("hashchange", function () { location.reload(); });
    if (window.MarovaneMusic) MarovaneMusic.init({ base: "music/", muteButton: $("mute") });
    else $("mute").hidden = true;
    var dialog = $("name-dialog"), input = $("name-input");
    $("name-cancel").addEventListener("click", function () { dialog.close("cancel"); });
    // The Enter that commits a Japanese input method's conversion belongs to
    // the conversion: only an Enter typed outside one answers OK.
    var composing = false;
    input.addEventListener("compositionstart", function () { composing = true; });
    input.addEventListener("compositionend", function () { setTimeout(function () { composing = false; }, 0); });
    input.addEventListener("keydown", function (event) {
      if (event.key === "Enter" && (composing || event.isComposing || event.keyCode === 229)) event.preventDefault();
    });
    input.maxLength = NAME_MAX;
  }

  return {
    init: init,

    // One control of the score sheet, as the game's layout table designs it.
    addControl: function (c) {
      var element = document.createElement(c.button ? "button" : "div");
      element.className = c.button ? "button" : "label" + (c.border ? " border" : "");
      if (c.button) {
        element.type = "button";
        element.textContent = c.caption;
        element.addEventListener("click", function () {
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
          if (secondOfDoubleClick(event)) return;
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
      if (element) element.disabled = !enabled;
    },
    setVisible: function (ctl, index, visible) {
      var element = control(ctl, index);
      if (element) element.hidden = !visible;
    },
    setFocus: function (ctl, index) {
      var element = control(ctl, index);
      if (element) element.focus();
    },
    announce: say,

    showStart: function (which, s) {
      var shown = which === 0 ? $("frmInit") : $("frmTitle");
      var other = which === 0 ? $("frmTitle") : $("frmInit");
      other.hidden = true;
      // What a screen reader says as the window shows: the game is starting.
      shown.setAttribute("aria-label", s.title);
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
      shown.hidden = false;
      if (which === 0) {
        // A page has no window of its own to be announced as it opens: the
        // screen reader is told once that the game is starting.
        say(s.title);
        // The first frame with the splash on screen, for measuring start-up.
        requestAnimationFrame(function () {
          setTimeout(function () { performance.mark("marovane-splash-painted"); }, 0);
        });
      }
    },
    showMain: function () {
      $("frmInit").hidden = true;
      $("frmTitle").hidden = true;
      $("fit").hidden = false;
      $("bar").hidden = false;
      fit();
    },

    // The name box: resolves with the typed text on OK (Enter), "" on
    // キャンセル (Esc). A text field, so every input method works.
    askName: function (prompt, title, preset) {
      var dialog = $("name-dialog"), input = $("name-input");
      var opener = document.activeElement;
      $("name-title").textContent = title;
      $("name-prompt").textContent = prompt;
      input.value = preset;
      dialog.returnValue = "";
      return new Promise(function (resolve) {
        dialog.addEventListener("close", function closed() {
          dialog.removeEventListener("close", closed);
          var text = dialog.returnValue === "ok" ? input.value : "";
          if (opener && opener.focus && !opener.disabled) opener.focus();
          resolve(text);
        });
        dialog.showModal();
        input.focus();
        input.select();
      });
    },

    setLink: function (fragment, battle) {
      link = fragment;
      linkIsBattle = battle;
      var button = $("copy-link");
      button.disabled = !fragment;
      button.textContent = battle ? "この対戦のリンクをコピー" : "名前のリンクをコピー";
      $("link-text").hidden = true;
    },
    linkProblem: function (problem) {
      if (problem > 0) setStatus(LINK_PROBLEMS[problem] || "リンクを読めませんでした。");
    },

    // Is the game still answering a click? (for tests and tools)
    busy: function () { return !!busy; }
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
