// Showing a battle to friends: the result card (a PNG picture of the
// battle's end, with its link as a QR code), the share and save control, and
// the current link as a QR code on screen.
//
// Everything the card says is read from the score sheet as the game left it
// at the end of the battle (names, grades, skills, final shares, the verdict
// in the commentary box); nothing here knows a rule of the game. Names are
// only ever drawn as text on a canvas or handed over as plain text: nothing
// from a link or a name becomes markup.
//
// The QR codes come from qrcode-generator (Kazuhiko Arase, MIT licence),
// served beside this file as qrcode.js.
"use strict";

var MarovaneCard = (function () {
  var WIDTH = 1200, HEIGHT = 630;
  // The card's colours: the title art's night stage and gold, and the score
  // sheet's grey window.
  var NIGHT = "#101038", NAVY = "#1c1e64", SPOT = "#3c4caa", GOLD = "#ffce3c", PALE = "#fff2aa",
      MAGENTA = "#e03090", PURPLE = "#682c9c", INK = "#000", SHEET = "#f0f0f0", BAR = "#dfe6ee";
  var ELLIPSIS = "\u2026";
  // A text set apart, in its own direction. Control characters, never
  // drawn: made from their numbers, out of the face's list of characters.
  var FSI = String.fromCharCode(0x2068), PDI = String.fromCharCode(0x2069);
  // The QR code's place on the card; a module narrower than this many
  // pixels would not survive a photo of the card.
  var QR_BOX = { x: 852, y: 28, w: 312, h: 312 };
  var QR_MIN_MODULE = 2;
  // The places every card shares: the headline beside the title art, the
  // score sheet's window and the gold line under it.
  var HEADLINE = { x: 384, y: 48, w: 440, h: 88 }, HEADLINE_STYLE = { size: 34, bold: true, colour: "#fff", outline: 6 };
  var SHEET_BOX = { x: 36, y: 176, w: 792, h: 372 };
  var VERDICT = { x: 36, y: 556, w: 792, h: 56 },
      VERDICT_STYLE = { size: 42, bold: true, colour: GOLD, outline: 8, outlineColour: "#3a1450" };
  // The biggest QR code the on-screen panel draws, in CSS pixels.
  var QR_SCREEN_MAX = 320;

  var $ = function (id) { return document.getElementById(id); };
  var link = "";         // the fragment the page shares now
  var linkIsBattle = false;
  var result = null;     // the last battle's end, as the sheet showed it
  var card = null;       // a promise of that battle's card as a PNG blob
  var qrWanted = false;  // the player opened the QR panel

  function address(fragment) { return location.origin + location.pathname + "#" + fragment; }
  function setStatus(text) { var s = $("status"); if (s) s.textContent = text; }
  function shown(name) {
    var element = document.querySelector('[data-control="' + name + '"]');
    return element ? element.textContent : "";
  }
  function field(fragment, key) {
    try { return new URLSearchParams(fragment).get(key) || ""; } catch (e) { return ""; }
  }

  // --- QR codes -------------------------------------------------------------------------------

  // The link as a QR code: medium error correction while the symbol stays
  // small enough to scan easily (version 20, 97 modules), low correction for
  // longer links; null for a link too long for any QR code. The library
  // finds a symbol's size by writing the whole text out again for each size
  // it tries: for a link longer than the largest symbol holds (a league's,
  // tens of thousands of bytes) that alone held the page for seconds, so such
  // a link is turned down by its length.
  var QR_BYTES_MAX = 2953;  // version 40 at low correction, bytes
  var QR_BYTES_M_SMALL = 666;  // version 20 at medium correction, bytes
  function encode(text) {
    if (typeof qrcode !== "function") return null;
    qrcode.stringToBytes = qrcode.stringToBytesFuncs["UTF-8"] || qrcode.stringToBytes;
    // (UTF-8 takes at least one byte for each UTF-16 unit of the text's
    // first QR_BYTES_MAX, so a text longer than that is never measured.)
    var bytes = text.length > QR_BYTES_MAX ? Infinity : qrcode.stringToBytes(text).length;
    if (bytes > QR_BYTES_MAX) return null;
    var levels = bytes > QR_BYTES_M_SMALL ? ["L"] : ["M", "L"];
    for (var k = 0; k < levels.length; ++k) {
      try {
        var qr = qrcode(0, levels[k]);
        qr.addData(text, "Byte");
        qr.make();
        if (levels[k] === "M" && qr.getModuleCount() > 97) continue;
        return qr;
      } catch (e) {
        // too long at this level
      }
    }
    return null;
  }

  // Draws `qr` with its quiet zone of four modules into the square
  // (x, y, size), on white, each module a whole number of pixels. Returns
  // the module's size, 0 when it would be narrower than `least`.
  function drawQr(ctx, qr, x, y, size, least) {
    var count = qr.getModuleCount();
    var module = Math.floor(size / (count + 8));
    if (module < least) return 0;
    var side = module * (count + 8);
    var left = Math.round(x + (size - side) / 2), top = Math.round(y + (size - side) / 2);
    ctx.fillStyle = "#fff";
    ctx.fillRect(left, top, side, side);
    ctx.fillStyle = INK;
    for (var row = 0; row < count; ++row) {
      for (var col = 0; col < count; ++col) {
        if (qr.isDark(row, col)) ctx.fillRect(left + (col + 4) * module, top + (row + 4) * module, module, module);
      }
    }
    return module;
  }

  // --- the battle's end, read from the sheet --------------------------------------------------

  function readResult(fragment) {
    var lines = shown("lblJikkyou").split("\n").map(function (line) { return line.trim(); })
      .filter(function (line) { return line !== ""; });
    var players = [0, 1].map(function (p) {
      var rows = [];
      for (var k = 0; k < 5; ++k) rows.push(shown("lblStatus(" + (k + 5 * p) + ")").trim());
      return { heading: shown("lblPlayer(" + p + ")"), name: shown("lblPlayerName(" + p + ")"), rows: rows,
               share: shown("lblShiji(" + p + ")").trim() };
    });
    var captions = [];
    for (var k = 1; k <= 5; ++k) captions.push(shown("lblName(" + k + ")"));
    return {
      players: players,
      captions: captions,                                   // ボーカル ... スキル
      shareCaption: (lines[0] || shown("lblName(6)")).replace(/^【(.*)】$/, "$1"),  // 最終支持率
      verdict: lines.length ? lines[lines.length - 1] : "",
      version: field(fragment, "v"),
      link: address(fragment),
      fragment: fragment
    };
  }

  // The ready line of a post: 「A vs B：Aの勝利！！」.
  function shareText(r) {
    return r.players[0].name + " vs " + r.players[1].name + "：" + r.verdict;
  }

  // --- drawing the card -----------------------------------------------------------------------

  // The page's font stack, read once (reading it lays out the page's style).
  var faceStack = "";
  function face() {
    if (!faceStack) {
      faceStack = getComputedStyle(document.documentElement).getPropertyValue("--marovane-face").trim() || "sans-serif";
    }
    return faceStack;
  }

  function graphemes(text) {
    if (window.Intl && Intl.Segmenter) {
      return Array.from(new Intl.Segmenter("ja", { granularity: "grapheme" }).segment(text), function (s) {
        return s.segment;
      });
    }
    return Array.from(text);  // whole characters at least, never half a surrogate pair
  }

  // `text` as it fits in `room` pixels: whole, or its longest head of whole
  // characters followed by an ellipsis.
  function cut(ctx, text, room) {
    if (ctx.measureText(text).width <= room) return text;
    var parts = graphemes(text), low = 0, high = parts.length;
    while (low < high) {
      var mid = (low + high + 1) >> 1;
      if (ctx.measureText(parts.slice(0, mid).join("") + ELLIPSIS).width <= room) low = mid;
      else high = mid - 1;
    }
    return parts.slice(0, low).join("").replace(/\s+$/, "") + ELLIPSIS;
  }

  // Draws a card's texts. They are kept until drawn() paints them, a few a
  // task: a name of characters the browser has not drawn before costs it a
  // font look-up a character, and a card's names at once held the page.
  // Every text is clipped to its own box, which nothing drawn later covers,
  // so the picture is the same as if each were painted at once.
  function Painter(ctx, stack) {
    this.ctx = ctx;
    this.stack = stack;
    this.layout = [];
    this.waiting = [];
  }
  var TEXT_BUDGET = 8;  // ms of texts painted in one task
  Painter.prototype.drawn = function () {
    var self = this;
    return new Promise(function (resolve) {
      (function some() {
        var began = performance.now();
        while (self.waiting.length && performance.now() - began < TEXT_BUDGET) self.waiting.shift()();
        if (self.waiting.length) setTimeout(some, 0);
        else resolve();
      })();
    });
  };
  // Text in a box, on one line, cut to fit and clipped to the box.
  // `pieces` is a text or a list of [text, cuttable] drawn one after the
  // other, each on its own (a name's direction never reaches the text after
  // it); only the cuttable ones are shortened. A cuttable piece takes the
  // direction of its own first letter, so a right-to-left name ends in its
  // ellipsis on the left.
  Painter.prototype.text = function (slot, pieces, box, style) {
    var self = this, font = this.font(style);
    // Each character measured first on a step of its own, which finds its
    // font once: the text is then shaped from fonts already at hand.
    (typeof pieces === "string" ? [pieces] : pieces.map(function (p) { return p[0]; })).forEach(function (text) {
      graphemes(text).forEach(function (g) {
        self.waiting.push(function () {
          self.ctx.save();
          self.ctx.font = font;
          self.ctx.measureText(g);
          self.ctx.restore();
        });
      });
    });
    this.waiting.push(function () { self.paint(slot, pieces, box, style); });
  };
  Painter.prototype.font = function (style) {
    return (style.bold ? "bold " : "") + style.size + "px " + this.stack;
  };
  Painter.prototype.paint = function (slot, pieces, box, style) {
    var ctx = this.ctx;
    if (typeof pieces === "string") pieces = [[pieces, true]];
    ctx.save();
    ctx.font = this.font(style);
    ctx.direction = "ltr";
    ctx.textBaseline = "middle";
    ctx.textAlign = "left";
    var pad = style.pad === undefined ? 8 : style.pad;
    var room = box.w - 2 * pad - (style.outline ? style.outline : 0);
    var fixed = 0, cuttable = 0;
    pieces.forEach(function (p) {
      var w = ctx.measureText(p[0]).width;
      if (p[1]) cuttable += w; else fixed += w;
    });
    var drawn = pieces.map(function (p) { return p[0]; });
    if (fixed + cuttable > room) {
      // The cuttable pieces share what the fixed ones leave, by their widths.
      var left = Math.max(0, room - fixed);
      drawn = pieces.map(function (p) {
        if (!p[1]) return p[0];
        var w = ctx.measureText(p[0]).width;
        return cut(ctx, p[0], cuttable > 0 ? left * w / cuttable : 0);
      });
    }
    var widths = drawn.map(function (t) { return ctx.measureText(t).width; });
    var total = widths.reduce(function (a, b) { return a + b; }, 0);
    var x = style.align === "left" ? box.x + pad : box.x + (box.w - total) / 2;
    var y = box.y + box.h / 2 + (style.nudge || 0);
    ctx.beginPath();
    ctx.rect(box.x, box.y, box.w, box.h);
    ctx.clip();
    drawn.forEach(function (t, k) {
      if (pieces[k][1]) t = FSI + t + PDI;
      if (style.outline) {
        ctx.lineJoin = "round";
        ctx.lineWidth = style.outline;
        ctx.strokeStyle = style.outlineColour || INK;
        ctx.strokeText(t, x, y);
      }
      ctx.fillStyle = style.colour || INK;
      ctx.fillText(t, x, y);
      x += widths[k];
    });
    ctx.restore();
    this.layout.push({ slot: slot, text: pieces.map(function (p) { return p[0]; }).join(""), drawn: drawn.join(""),
                       width: total, room: room, box: box });
  };

  // A label of the score sheet: grey with a sunken border.
  function sheetLabel(ctx, box) {
    ctx.fillStyle = SHEET;
    ctx.fillRect(box.x, box.y, box.w, box.h);
    ctx.fillStyle = "#a0a0a0";
    ctx.fillRect(box.x, box.y, box.w, 2);
    ctx.fillRect(box.x, box.y, 2, box.h);
    ctx.fillStyle = "#fff";
    ctx.fillRect(box.x, box.y + box.h - 2, box.w, 2);
    ctx.fillRect(box.x + box.w - 2, box.y, 2, box.h);
  }

  function polygon(ctx, points, colour) {
    ctx.fillStyle = colour;
    ctx.beginPath();
    ctx.moveTo(points[0], points[1]);
    for (var k = 2; k < points.length; k += 2) ctx.lineTo(points[k], points[k + 1]);
    ctx.closePath();
    ctx.fill();
  }

  // An image loaded and, where the browser can, decoded off the page's
  // thread before it is drawn; null if it cannot be had.
  function loadImage(src) {
    return new Promise(function (resolve) {
      var image = new Image();
      image.src = src;
      if (image.decode) {
        image.decode().then(function () { resolve(image); },
                             function () { resolve(image.complete && image.naturalWidth ? image : null); });
      } else {
        image.onload = function () { resolve(image); };
        image.onerror = function () { resolve(null); };
      }
    });
  }

  // A canvas of the card's size once the faces of `texts` and the art are
  // loaded: paint(ctx, painter, title art, icon) draws on it and says whether
  // the QR code is there; resolves with that, the canvas and where each text
  // went ({slot, text, drawn, width, room, box}).
  function canvasFor(texts, paint) {
    var stack = face();
    var fonts = document.fonts && document.fonts.load
      ? Promise.all([document.fonts.load("32px " + stack, texts), document.fonts.load("bold 32px " + stack, texts)])
          .catch(function () { return null; })
      : Promise.resolve();
    return Promise.all([fonts, loadImage("art/title.bmp"), loadImage("art/icon-256.png")]).then(function (loaded) {
      var canvas = document.createElement("canvas");
      canvas.width = WIDTH;
      canvas.height = HEIGHT;
      var ctx = canvas.getContext("2d");
      var painter = new Painter(ctx, stack);
      var made = paint(ctx, painter, loaded[1], loaded[2]);
      return painter.drawn().then(function () {
        made.canvas = canvas;
        made.layout = painter.layout;
        return made;
      });
    });
  }

  // The night stage with two spotlights and the stage's edge, and the title
  // logo as the game's start-up shows it.
  function stage(ctx, paint, title) {
    ctx.fillStyle = NIGHT;
    ctx.fillRect(0, 0, WIDTH, HEIGHT);
    polygon(ctx, [60, 0, 0, HEIGHT, 470, HEIGHT], NAVY);
    polygon(ctx, [1140, 0, 730, HEIGHT, 1200, HEIGHT], NAVY);
    polygon(ctx, [60, 0, 120, HEIGHT, 330, HEIGHT], SPOT);
    polygon(ctx, [1140, 0, 870, HEIGHT, 1080, HEIGHT], SPOT);
    ctx.fillStyle = MAGENTA;
    ctx.fillRect(0, HEIGHT - 14, WIDTH, 4);
    ctx.fillStyle = PURPLE;
    ctx.fillRect(0, HEIGHT - 10, WIDTH, 10);

    // The title logo, pixels kept sharp.
    ctx.imageSmoothingEnabled = false;
    if (title) {
      ctx.fillStyle = "#f0f0f0";
      ctx.fillRect(36, 24, 328, 136);
      ctx.drawImage(title, 40, 28, 320, 128);
    } else {
      paint.text("title", "Marovane", { x: 36, y: 24, w: 328, h: 136 }, { size: 64, bold: true, colour: GOLD });
    }
  }

  // The score sheet's window: grey, with a bar along its top.
  function sheetWindow(ctx, sheet) {
    ctx.fillStyle = "#707070";
    ctx.fillRect(sheet.x - 1, sheet.y - 1, sheet.w + 2, sheet.h + 2);
    ctx.fillStyle = SHEET;
    ctx.fillRect(sheet.x, sheet.y, sheet.w, sheet.h);
    ctx.fillStyle = BAR;
    ctx.fillRect(sheet.x, sheet.y, sheet.w, 34);
    ctx.fillStyle = "#b0b8c0";
    ctx.fillRect(sheet.x, sheet.y + 34, sheet.w, 1);
  }

  // A link as a QR code at the card's right, with what opening it does
  // (`notes`, two lines) and the rules version in small print, and the
  // game's icon below; the width of a module, 0 where the link is too long.
  function qrBlock(ctx, paint, link, notes, version, icon) {
    ctx.fillStyle = "#fff";
    ctx.fillRect(QR_BOX.x - 4, QR_BOX.y - 4, QR_BOX.w + 8, QR_BOX.h + 8);
    var qr = encode(link);
    var module = qr ? drawQr(ctx, qr, QR_BOX.x, QR_BOX.y, QR_BOX.w, QR_MIN_MODULE) : 0;
    var small = { size: 19, colour: "#fff", pad: 0 };
    if (module) {
      paint.text("qr-note1", notes[0], { x: 840, y: 352, w: 336, h: 28 }, small);
      paint.text("qr-note2", notes[1], { x: 840, y: 380, w: 336, h: 28 }, small);
    } else {
      paint.text("qr-none1", "リンクが長すぎて", { x: QR_BOX.x, y: QR_BOX.y + 120, w: QR_BOX.w, h: 36 },
                 { size: 22, colour: "#444" });
      paint.text("qr-none2", "QRコードにできません", { x: QR_BOX.x, y: QR_BOX.y + 156, w: QR_BOX.w, h: 36 },
                 { size: 22, colour: "#444" });
    }
    paint.text("version", version ? "ルール v" + version : "", { x: 840, y: 412, w: 336, h: 24 },
               { size: 15, colour: PALE, pad: 0 });
    if (icon) {
      ctx.imageSmoothingEnabled = true;
      ctx.imageSmoothingQuality = "high";
      ctx.drawImage(icon, 960, 460, 112, 112);
    }
    return { qr: !!module, qrModules: qr ? qr.getModuleCount() : 0 };
  }

  // The card of a battle's end `r`.
  function draw(r) {
    var texts = [r.verdict, r.shareCaption].concat(r.captions, r.players.map(function (p) {
      return p.name + p.heading + p.rows.join("") + p.share;
    })).join("");
    return canvasFor(texts, function (ctx, paint, title, icon) {
      stage(ctx, paint, title);

      // The battle's opening line, as the commentary box starts it.
      paint.text("versus", [[r.players[0].name, true], [" vs ", false], [r.players[1].name, true]], HEADLINE,
                 HEADLINE_STYLE);

      // The score sheet: both columns with the row captions between them,
      // in the window's grey.
      var sheet = SHEET_BOX;
      sheetWindow(ctx, sheet);
      var columns = [{ x: 48, w: 284 }, { x: 340, w: 184 }, { x: 532, w: 284 }];
      [0, 1].forEach(function (p) {
        var c = columns[p * 2];
        paint.text("heading" + p, r.players[p].heading, { x: c.x, y: sheet.y, w: c.w, h: 34 },
                   { size: 20, bold: true, align: "left", pad: 4 });
      });
      var rows = [{ y: 220, h: 52, size: 30, bold: true }];
      for (var k = 0; k < 5; ++k) rows.push({ y: 278 + k * 44, h: 40, size: 24 });
      rows.push({ y: 498, h: 44, size: 32, bold: true });
      rows.forEach(function (row, k) {
        var caption = k === 0 ? "" : k <= 5 ? r.captions[k - 1] : r.shareCaption;
        columns.forEach(function (c, column) {
          var box = { x: c.x, y: row.y, w: c.w, h: row.h };
          sheetLabel(ctx, box);
          if (column === 1) {
            if (caption) paint.text("caption" + k, caption, box, { size: 22 });
            return;
          }
          var p = r.players[column / 2];
          var value = k === 0 ? p.name : k <= 5 ? p.rows[k - 1] : p.share;
          paint.text((k === 0 ? "name" : k <= 5 ? "row" + k + "-" : "share") + column / 2, value, box,
                     { size: row.size, bold: row.bold });
        });
      });

      // The verdict, the winner's name cut before the rest is.
      var verdict = [[r.verdict, false]];
      var names = r.players.map(function (p) { return p.name; })
        .filter(function (n) { return n && r.verdict.indexOf(n) === 0; })
        .sort(function (a, b) { return b.length - a.length; });
      if (names.length) verdict = [[names[0], true], [r.verdict.slice(names[0].length), false]];
      paint.text("verdict", verdict, VERDICT, VERDICT_STYLE);

      // The battle's link as a QR code.
      return qrBlock(ctx, paint, r.link, ["カメラで読み取ると", "この対戦をそのまま再生できます"], r.version, icon);
    });
  }

  // A league's card: its top places as the standings show them, and the
  // league's link as a QR code. `r`: { heading, lines: [{ rank, name,
  // points, share }] (the top places, in order), link, version, shareText }.
  function drawLeague(r) {
    var texts = [r.heading, "順位名前勝ち点得票率位"].concat(r.lines.map(function (l) {
      return l.rank + l.name + l.points + l.share;
    })).join("");
    return canvasFor(texts, function (ctx, paint, title, icon) {
      stage(ctx, paint, title);
      paint.text("heading", r.heading, HEADLINE, HEADLINE_STYLE);
      var sheet = SHEET_BOX;
      sheetWindow(ctx, sheet);
      var columns = [{ x: 48, w: 96, title: "順位", key: "rank" }, { x: 152, w: 380, title: "名前", key: "name" },
                     { x: 540, w: 132, title: "勝ち点", key: "points" }, { x: 680, w: 136, title: "得票率", key: "share" }];
      columns.forEach(function (c) {
        paint.text("column-" + c.key, c.title, { x: c.x, y: sheet.y, w: c.w, h: 34 },
                   { size: 20, bold: true, align: "left", pad: 4 });
      });
      r.lines.forEach(function (line, k) {
        columns.forEach(function (c) {
          var box = { x: c.x, y: 220 + k * 64, w: c.w, h: 56 };
          sheetLabel(ctx, box);
          paint.text(c.key + k, c.key === "rank" ? line.rank + "位" : String(line[c.key]), box,
                     { size: k === 0 ? 32 : 28, bold: k === 0 });
        });
      });
      if (r.lines.length) {
        paint.text("verdict", [["1位 ", false], [r.lines[0].name, true]], VERDICT, VERDICT_STYLE);
      }
      return qrBlock(ctx, paint, r.link, ["カメラで読み取ると", "このリーグ戦をそのまま見られます"], r.version, icon);
    });
  }

  // The card as a PNG file. Encoding it is some 50 ms of a core, which the
  // page's own toBlob() spends on the page's thread at its next idle moment,
  // so a worker does it where the browser lets one draw (OffscreenCanvas);
  // elsewhere, or if the worker cannot, toBlob() does.
  var ENCODER = "onmessage = function (e) {" +
    " var d = e.data, done = function (blob) { postMessage({ id: d.id, blob: blob }); };" +
    " try {" +
    "   var c = new OffscreenCanvas(d.width, d.height);" +
    "   c.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(d.pixels), d.width, d.height), 0, 0);" +
    "   c.convertToBlob({ type: 'image/png' }).then(done, function () { done(null); });" +
    " } catch (x) { done(null); }" +
    "};";
  var encoder = null, encoderBroken = false, encodings = {}, nextEncoding = 1;

  function pngOnPage(canvas) {
    return new Promise(function (resolve, reject) {
      canvas.toBlob(function (blob) { if (blob) resolve(blob); else reject(new Error("no PNG")); }, "image/png");
    });
  }

  function startEncoder() {
    if (encoder || encoderBroken) return encoder;
    try {
      if (!window.OffscreenCanvas || !window.Worker || !window.Blob || !window.URL) throw new Error("no worker canvas");
      var url = URL.createObjectURL(new Blob([ENCODER], { type: "text/javascript" }));
      encoder = new Worker(url);
      URL.revokeObjectURL(url);
    } catch (e) {
      encoderBroken = true;
      return null;
    }
    encoder.onmessage = function (event) {
      var job = encodings[event.data.id];
      delete encodings[event.data.id];
      if (job) job(event.data.blob);
    };
    encoder.onerror = function () {
      encoderBroken = true;
      encoder = null;
      var jobs = encodings;
      encodings = {};
      Object.keys(jobs).forEach(function (id) { jobs[id](null); });
    };
    return encoder;
  }

  function pngOf(canvas) {
    if (!startEncoder()) return pngOnPage(canvas);
    var pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
    return new Promise(function (resolve) {
      var id = nextEncoding++;
      encodings[id] = function (blob) { resolve(blob || pngOnPage(canvas)); };
      encoder.postMessage({ id: id, width: canvas.width, height: canvas.height, pixels: pixels.data.buffer },
                          [pixels.data.buffer]);
    });
  }

  function fileName(r) {
    var state = field(r.fragment, "r");
    return "marovane-" + (/^[0-9a-f]{8,}$/.test(state) ? state.slice(0, 8) : "card") + ".png";
  }

  // --- sharing and saving ---------------------------------------------------------------------

  // A phone: a touch screen is its main pointer.
  function phone() { return !!(window.matchMedia && matchMedia("(pointer: coarse)").matches); }

  function download(blob, name) {
    var url = URL.createObjectURL(blob);
    var a = document.createElement("a");
    a.href = url;
    a.download = name;
    a.hidden = true;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
  }

  function copy(text) {
    if (!navigator.clipboard || !navigator.clipboard.writeText) return Promise.reject(new Error("no clipboard"));
    return navigator.clipboard.writeText(text);
  }

  // Without a share sheet that takes files: the card is saved and the link
  // copied, or, where the clipboard refuses, shown ready to copy by hand.
  function saveAndCopy(blob, what) {
    download(blob, what.file);
    return copy(what.link).then(function () { what.report(what.savedAndCopied); }, what.notCopied);
  }

  // Shares a card (`made`, a promise of its PNG) through a phone's share
  // sheet with its text and link, or saves it. `what`: { file, text, link,
  // report(message), saved, savedAndCopied, failed, notCopied() }.
  function shareCard(made, what) {
    var onPhone = phone();
    // The share sheet must open while the tap still counts: the card was
    // made beforehand, so nothing is awaited before it here.
    var sharing = function (blob) {
      var file = typeof File === "function" ? new File([blob], what.file, { type: "image/png" }) : null;
      var data = { files: file ? [file] : [], title: "Marovane", text: what.text, url: what.link };
      if (onPhone && file && navigator.share && navigator.canShare && navigator.canShare(data)) {
        return navigator.share(data).then(function () { what.report(""); }, function (error) {
          if (error && error.name === "AbortError") return;  // the player closed the sheet
          return saveAndCopy(blob, what);
        });
      }
      if (onPhone) return saveAndCopy(blob, what);
      download(blob, what.file);
      what.report(what.saved);
    };
    return made.then(sharing, function (error) {
      console.error(error);
      what.report(what.failed);
    });
  }

  function share() {
    if (!card || !result) return Promise.resolve();
    var r = result;
    return shareCard(card, {
      file: fileName(r), text: shareText(r), link: r.link, report: setStatus,
      saved: "結果カードを保存しました。", savedAndCopied: "結果カードを保存し、この対戦のリンクをコピーしました。",
      failed: "結果カードを作れませんでした。",
      notCopied: function () {
        var copyLink = $("copy-link");
        if (copyLink && !copyLink.disabled) copyLink.click();
        else setStatus("結果カードを保存しました。");
      }
    });
  }

  // A league's card, made once its standings are in (see drawLeague), and
  // shared or saved as the battle's is: `report` says how it went,
  // `notCopied` shows the link to copy by hand.
  function leagueCard(r) {
    var made = drawLeague(r).then(function (m) { return pngOf(m.canvas); });
    made.catch(function (error) { console.error(error); });
    return {
      share: function (report, notCopied) {
        return shareCard(made, {
          file: "marovane-league.png", text: r.shareText, link: r.link, report: report,
          saved: "順位表の画像を保存しました。",
          savedAndCopied: "順位表の画像を保存し、このリーグ戦のリンクをコピーしました。",
          failed: "順位表の画像を作れませんでした。", notCopied: notCopied
        });
      }
    };
  }

  // --- the controls ---------------------------------------------------------------------------

  function showQr() {
    var panel = $("qr-panel"), canvas = $("qr-code"), note = $("qr-note");
    var open = qrWanted && !!link;
    $("qr-toggle").setAttribute("aria-expanded", String(open));
    panel.hidden = !open;
    if (!open) return;
    var qr = encode(address(link));
    canvas.hidden = !qr;
    if (!qr) {
      note.textContent = typeof qrcode === "function"
        ? "このリンクは長すぎて QRコードにできません。リンクをコピーしてお使いください。"
        : "QRコードを作れませんでした。リンクをコピーしてお使いください。";
      return;
    }
    var size = Math.max(120, Math.min(QR_SCREEN_MAX, document.documentElement.clientWidth - 48));
    var ratio = window.devicePixelRatio || 1;
    var backing = Math.round(size * ratio);
    var count = qr.getModuleCount();
    // Whole device pixels per module, so every edge stays sharp.
    var module = Math.max(1, Math.floor(backing / (count + 8)));
    backing = module * (count + 8);
    canvas.width = canvas.height = backing;
    canvas.style.width = canvas.style.height = backing / ratio + "px";
    drawQr(canvas.getContext("2d"), qr, 0, 0, backing, 1);
    note.textContent = linkIsBattle
      ? "この対戦のリンクのQRコードです。ほかのスマホのカメラで読み取ると、同じ対戦を再生できます。"
      : "二人の名前のリンクのQRコードです。ほかのスマホのカメラで読み取れます。";
  }

  // 共有 on a phone, whose share sheet takes the picture on; 画像を保存 on a
  // desktop.
  function label() {
    var save = $("share-card");
    if (save) save.textContent = phone() ? "共有" : "画像を保存";
  }

  function init() {
    var copyLink = $("copy-link");
    if (!copyLink || $("qr-toggle")) return;
    var toggle = document.createElement("button");
    toggle.id = "qr-toggle";
    toggle.type = "button";
    toggle.textContent = "QRコード";
    toggle.disabled = true;
    toggle.setAttribute("aria-expanded", "false");
    toggle.setAttribute("aria-controls", "qr-panel");
    var save = document.createElement("button");
    save.id = "share-card";
    save.type = "button";
    save.hidden = true;
    copyLink.after(toggle, save);

    var panel = document.createElement("section");
    panel.id = "qr-panel";
    panel.hidden = true;
    panel.setAttribute("aria-label", "QRコード");
    var canvas = document.createElement("canvas");
    canvas.id = "qr-code";
    canvas.setAttribute("aria-hidden", "true");
    var note = document.createElement("p");
    note.id = "qr-note";
    panel.append(canvas, note);
    $("bar").after(panel);

    toggle.addEventListener("click", function () {
      qrWanted = !qrWanted;
      showQr();
      if (qrWanted && !panel.hidden && panel.scrollIntoView) panel.scrollIntoView({ block: "nearest" });
    });
    save.addEventListener("click", share);
    label();
    // A tablet that gains a keyboard and mouse, or loses them.
    var pointer = window.matchMedia && matchMedia("(pointer: coarse)");
    if (pointer && pointer.addEventListener) pointer.addEventListener("change", label);
    window.addEventListener("resize", function () { if (!panel.hidden) showQr(); });
  }

  // The page's link changed: names, a battle (once it has ended), or
  // nothing while a battle is told.
  function setLink(fragment, battle) {
    var fresh = battle && (!result || result.fragment !== fragment);
    link = fragment;
    linkIsBattle = battle;
    var toggle = $("qr-toggle"), save = $("share-card");
    if (!toggle) return;
    toggle.disabled = !fragment;
    if (fresh) {
      // The sheet still shows the battle's end only now: after 戻る the
      // link stays, but the commentary box does not.
      result = readResult(fragment);
      card = draw(result).then(function (made) { return pngOf(made.canvas); });
      card.catch(function (error) { console.error(error); });
    } else if (!battle) {
      result = null;
      card = null;
    }
    save.hidden = !battle || !result;
    showQr();
  }

  init();

  // A card drawn, as tests read it: the PNG as a data: URL and where each
  // text went.
  function asData(made) {
    return { png: made.canvas.toDataURL("image/png"), layout: made.layout, qr: made.qr, qrModules: made.qrModules };
  }

  return {
    setLink: setLink,
    // For tests and tools: the last battle's end as read from the sheet, its
    // card as a data: URL, and any battle's end drawn with where each text
    // went.
    result: function () { return result && JSON.parse(JSON.stringify(result)); },
    cardDataUrl: function () {
      if (!card) return Promise.resolve(null);
      return card.then(function (blob) {
        return new Promise(function (resolve) {
          var reader = new FileReader();
          reader.onload = function () { resolve(reader.result); };
          reader.readAsDataURL(blob);
        });
      });
    },
    draw: function (r) { return draw(r).then(asData); },
    shareText: function () { return result ? shareText(result) : ""; },
    leagueCard: leagueCard,
    drawLeague: function (r) { return drawLeague(r).then(asData); },
    phone: phone
  };
})();
