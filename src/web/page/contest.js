// Under the score sheet: 名前の強さ (each name's strength against the field
// of reference names and the odds of the pairing on the sheet) and リーグ戦
// (a round robin of up to 1,000 names, its standings, its matches and a link
// to it). The battles are played by contest-worker.js, off the page's main
// thread, fetched only when first needed. Names are only ever set as text.
"use strict";

var MarovaneContest = (function () {
  var BATTLES = 10000;      // of a strength test and of the odds
  var SEED = "1";           // the rules' default seed, as marovane-sim's
  var MATCH_PAGE = 100;     // matches listed at a time
  // Standings rows shown at a time. A browser lays a table out again whole
  // when one cell changes (as each name's strength comes in), which for a
  // thousand rows takes longer than a page may stay busy.
  var STANDINGS_PAGE = 100;
  var FILTER_PER_TASK = 100;  // names added to the matches' name chooser at a time
  // Rows go into their tables a few at a time within FRAME_BUDGET ms of each
  // animation frame, shared by every table being filled and their layout
  // included: the first time a browser shows a name it looks up fonts for
  // its characters and shapes it, and a hundred names of many scripts at
  // once held the page longer than it may stay busy.
  var FRAME_BUDGET = 10;   // ms
  var ROWS_AT_ONCE = 8;    // rows put in between two looks at the clock, at most

  var $ = function (id) { return document.getElementById(id); };
  var numbers = new Intl.NumberFormat("ja-JP");
  var percent = new Intl.NumberFormat("ja-JP", { minimumFractionDigits: 1, maximumFractionDigits: 1 });

  // --- building blocks ------------------------------------------------------

  // An element with properties, attributes (names starting "aria-", "data-",
  // or given in `attrs`) and children (nodes or plain text).
  function el(tag, props, children) {
    var node = document.createElement(tag);
    Object.keys(props || {}).forEach(function (key) {
      if (/^(aria-|data-|role$|for$|scope$)/.test(key)) node.setAttribute(key, props[key]);
      else node[key] = props[key];
    });
    (children || []).forEach(function (child) {
      node.appendChild(typeof child === "string" ? document.createTextNode(child) : child);
    });
    return node;
  }

  // Puts `count` rows, make(0) … make(count - 1), into `tbody` in place of
  // what it held, a part in each animation frame from the next one (this
  // turn lays out what else changed); then calls `done`. A new filling of
  // the same body drops the rows still waiting.
  var fills = [];          // { tbody, count, make, at, done }, first come first filled
  var frame = 0, inFill = false, rowsAtOnce = 1;
  function fillRows(tbody, count, make, done) {
    fills = fills.filter(function (f) { return f.tbody !== tbody; });
    tbody.textContent = "";
    fills.push({ tbody: tbody, count: count, make: make, at: 0, done: done });
    if (!frame && !inFill) frame = requestAnimationFrame(fillSome);
  }

  function fillSome() {
    frame = 0;
    inFill = true;
    var began = performance.now();
    var last = began;
    while (fills.length) {
      var f = fills[0], part = document.createDocumentFragment();
      void f.tbody.offsetHeight;  // what went in before laid out now, within the budget
      var now = performance.now();
      if (now - began >= FRAME_BUDGET) break;
      // Rows whose names cost nothing new go in more at a time; after a
      // costly one, one at a time again.
      rowsAtOnce = now - last < 1 ? Math.min(2 * rowsAtOnce, ROWS_AT_ONCE) : 1;
      last = now;
      for (var end = Math.min(f.count, f.at + rowsAtOnce); f.at < end; ++f.at) part.appendChild(f.make(f.at));
      f.tbody.appendChild(part);
      if (f.at >= f.count) {
        fills.shift();
        if (f.done) f.done();
      }
    }
    inFill = false;
    if (fills.length) frame = requestAnimationFrame(fillSome);
  }

  function pct(share) { return percent.format(100 * share) + "%"; }
  function range(low, high) { return percent.format(100 * low) + "–" + percent.format(100 * high) + "%"; }

  // --- the worker -------------------------------------------------------------

  var worker = null, broken = false, nextId = 1, waiting = {};

  function ensureWorker() {
    if (worker || broken) return worker;
    try {
      worker = new Worker("contest-worker.js");
    } catch (e) {
      broken = true;
      return null;
    }
    worker.onmessage = function (event) {
      var m = event.data, handler = waiting[m.id];
      if (handler) handler(m);
    };
    worker.onerror = function () {
      broken = true;
      setText($("strength-status"), "このブラウザーでは強さを計算できません。");
      setText($("league-status"), "このブラウザーではリーグ戦を行えません。");
    };
    return worker;
  }

  // Sends `message`; `handler` hears every answer to it until forget().
  function ask(message, handler) {
    if (!ensureWorker()) return 0;
    message.id = nextId++;
    waiting[message.id] = handler;
    worker.postMessage(message);
    return message.id;
  }
  function forget(id) { delete waiting[id]; }

  function setText(node, text) { if (node) node.textContent = text; }

  // --- 名前の強さ ---------------------------------------------------------------

  var names = ["", ""];
  var strengths = {};  // name -> worker's strength result
  var pending = {};    // name -> true while asked
  var odds = {};       // JSON [a, b] -> result
  var refreshTimer = 0;
  var nameWatchers = [];

  function buildStrength() {
    var head = el("tr", {}, ["名前", "強さ", "95%の範囲", "スキル", "スキル発動"].map(function (text) {
      return el("th", { scope: "col" }, [text]);
    }));
    var rows = [0, 1].map(function (i) {
      return el("tr", { id: "strength-row-" + i, hidden: true }, [
        el("th", { scope: "row" }, [el("span", { className: "slot" }, ["Player" + (i + 1) + " "]),
                                     el("span", { className: "name" })]),
        el("td", { className: "number" }), el("td", { className: "number" }), el("td"), el("td", { className: "number" })
      ]);
    });
    var oddsHead = el("tr", {}, [el("td"), el("th", { scope: "col" }, ["勝ち"]), el("th", { scope: "col" }, ["引き分け"]),
                                 el("th", { scope: "col" }, ["負け"])]);
    var oddsRows = [["both", "合計"], ["asPlayer1", "Player1のとき"], ["asPlayer2", "Player2のとき"]].map(function (r) {
      return el("tr", { "data-slot": r[0] }, [el("th", { scope: "row" }, [r[1]]), el("td", { className: "number" }),
                                               el("td", { className: "number" }), el("td", { className: "number" })]);
    });
    return el("section", { id: "strength", "aria-labelledby": "strength-title" }, [
      el("h2", { id: "strength-title" }, ["名前の強さ"]),
      el("p", { className: "note" }, ["基準の" + numbers.format(1000) + "人と" + numbers.format(BATTLES) +
        "回戦ったときの強さ：（勝ち＋引き分けの半分）÷対戦数×10,000。範囲は95%の信頼区間です。"]),
      el("p", { id: "strength-status" }, ["名前を入れると、ここに強さが出ます。"]),
      el("div", { className: "table-scroll" }, [
        el("table", { id: "strength-table", hidden: true }, [el("thead", {}, [head]), el("tbody", {}, rows)])]),
      el("div", { id: "odds", hidden: true }, [
        el("h3", { id: "odds-title" }),
        el("div", { className: "table-scroll" }, [
          el("table", { id: "odds-table", "aria-labelledby": "odds-title" },
             [el("thead", {}, [oddsHead]), el("tbody", {}, oddsRows)])])
      ]),
      el("button", { id: "league-toggle", type: "button", "aria-expanded": "false", "aria-controls": "league" },
         ["リーグ戦"])
    ]);
  }

  function showStrength() {
    var shown = names.filter(function (n) { return n; }).length;
    $("strength-table").hidden = !shown;
    var busy = false;
    names.forEach(function (name, i) {
      var row = $("strength-row-" + i);
      row.hidden = !name;
      if (!name) return;
      row.querySelector(".name").textContent = name;
      var cells = row.querySelectorAll("td"), r = strengths[name];
      if (!r) busy = true;
      cells[0].textContent = r ? numbers.format(r.strength) : "計算中…";
      cells[1].textContent = r ? numbers.format(r.low) + "–" + numbers.format(r.high) : "";
      cells[2].textContent = r ? r.skill : "";
      cells[3].textContent = r ? pct(r.battlesWithSkill / r.battles) + "の対戦" : "";
    });
    var pair = names[0] && names[1] ? odds[JSON.stringify(names)] : null;
    $("odds").hidden = !(names[0] && names[1]);
    if (names[0] && names[1]) {
      $("odds-title").textContent = names[0] + " 対 " + names[1] + "（" + names[0] + "から見た" +
        numbers.format(BATTLES) + "回の結果）";
      if (!pair) busy = true;
      Array.prototype.forEach.call($("odds-table").querySelectorAll("tbody tr"), function (row) {
        var t = pair && pair[row.getAttribute("data-slot")];
        var cells = row.querySelectorAll("td");
        ["win", "draw", "loss"].forEach(function (key, k) {
          // The interval on a line of its own, so the table fits a phone.
          cells[k].textContent = t ? pct(t[key].share) + "\n（" + range(t[key].low, t[key].high) + "）" : "計算中…";
        });
      });
    }
    $("strength").setAttribute("aria-busy", busy ? "true" : "false");
    setText($("strength-status"), broken ? "このブラウザーでは強さを計算できません。"
            : shown ? "" : "名前を入れると、ここに強さが出ます。");
    $("strength-status").hidden = !!shown && !broken;
  }

  function refresh() {
    refreshTimer = 0;
    names.forEach(function (name) {
      if (!name || strengths[name] || pending[name]) return;
      pending[name] = true;
      var id = ask({ type: "strength", name: name, battles: BATTLES, seed: SEED }, function (m) {
        forget(id);
        delete pending[name];
        strengths[name] = m.result;
        showStrength();
      });
    });
    var key = JSON.stringify(names);
    if (names[0] && names[1] && !odds[key] && !pending[key]) {
      pending[key] = true;
      var pair = names.slice();
      var id = ask({ type: "odds", a: pair[0], b: pair[1], battles: BATTLES, seed: SEED }, function (m) {
        forget(id);
        delete pending[key];
        odds[key] = m.result;
        showStrength();
      });
    }
    showStrength();
  }

  // --- リーグ戦 ------------------------------------------------------------------

  var COLUMNS = [
    { key: "rank", label: "順位", number: true, up: true },
    { key: "name", label: "名前", up: true },
    { key: "wins", label: "勝", number: true },
    { key: "draws", label: "分", number: true },
    { key: "losses", label: "敗", number: true },
    { key: "points", label: "勝ち点", number: true },
    { key: "voteShare", label: "得票率", number: true },
    { key: "strength", label: "強さ", number: true }
  ];

  // The league shown: { id, names, result, order (its standings lines in the
  // chosen order), offset (the first of them shown), rows (entry -> row shown),
  // strength, sort: {key, up} }
  var league = null;
  var running = 0;        // the id of the league being played
  var checkTimer = 0, checkId = 0;
  var matchView = { entry: -1, offset: 0 };

  function buildLeague() {
    var heads = COLUMNS.map(function (c) {
      return el("th", { scope: "col", className: c.key === "name" ? "name" : "" }, [
        el("button", { type: "button", "data-key": c.key }, [c.label])]);
    });
    return el("section", { id: "league", hidden: true, "aria-labelledby": "league-title" }, [
      el("h2", { id: "league-title" }, ["リーグ戦"]),
      el("p", { className: "note" }, ["総当たり戦です。各組がk回ずつ、先攻と後攻を入れ替えて戦います。勝ちは2点、引き分けは1点。" +
        "勝ち点が同じなら得票率の高い順、それも同じなら入れた順です。"]),
      el("ul", { id: "league-link-problems", className: "problems", hidden: true, "aria-label": "リンクの問題" }),
      el("label", { for: "league-names" }, ["名前（1行に1つ、2〜" + numbers.format(1000) + "個）"]),
      el("textarea", { id: "league-names", rows: 8, spellcheck: false, autocomplete: "off", wrap: "off",
                       "aria-describedby": "league-count league-problems" }),
      el("p", { id: "league-count", className: "note" }),
      el("ul", { id: "league-problems", className: "problems" }),
      el("div", { className: "league-options" }, [
        el("label", { for: "league-k" }, ["各組の対戦回数 k"]),
        el("input", { id: "league-k", type: "number", min: 1, max: 100, value: 1, inputMode: "numeric" }),
        el("label", { for: "league-seed" }, ["乱数の種"]),
        el("input", { id: "league-seed", type: "text", value: SEED, inputMode: "numeric", autocomplete: "off",
                      spellcheck: false, pattern: "[0-9]{1,20}" })
      ]),
      el("div", { className: "league-buttons" }, [
        el("button", { id: "league-start", type: "button" }, ["開始"]),
        el("button", { id: "league-stop", type: "button", disabled: true }, ["中止"])
      ]),
      el("progress", { id: "league-progress", max: 1, value: 0, hidden: true, "aria-label": "リーグ戦の進み具合" }),
      el("p", { id: "league-status" }),
      el("div", { id: "league-result", hidden: true }, [
        el("div", { className: "league-share" }, [
          el("button", { id: "league-copy", type: "button" }, ["リーグのリンクをコピー"]),
          el("button", { id: "league-card", type: "button", hidden: true }),
          el("input", { id: "league-link", type: "text", readOnly: true, hidden: true, "aria-label": "このリーグ戦のリンク" })
        ]),
        el("div", { className: "table-scroll standings-scroll" }, [
          el("table", { id: "standings" }, [el("caption", {}, ["順位表"]), el("thead", {}, [el("tr", {}, heads)]),
                                            el("tbody")])]),
        el("div", { id: "standings-pages", className: "match-pages", hidden: true }, [
          el("button", { id: "standings-back", type: "button" }, ["前の" + STANDINGS_PAGE + "人"]),
          el("span", { id: "standings-where" }),
          el("button", { id: "standings-next", type: "button" }, ["次の" + STANDINGS_PAGE + "人"])
        ]),
        el("h3", { id: "matches-title" }, ["対戦一覧"]),
        el("div", { className: "league-options" }, [
          el("label", { for: "match-filter" }, ["名前"]),
          el("select", { id: "match-filter" })
        ]),
        el("div", { className: "table-scroll" }, [
          el("table", { id: "matches", "aria-labelledby": "matches-title" }, [
            el("thead", {}, [el("tr", {}, ["番号", "Player1", "Player2", "結果", "票", ""].map(function (t, k) {
              return el("th", { scope: "col", className: k === 1 || k === 2 ? "name" : "" },
                        k === 5 ? [el("span", { className: "screen-reader-only" }, ["対戦を見る"])] : [t]);
            }))]),
            el("tbody")])]),
        el("div", { className: "match-pages" }, [
          el("button", { id: "matches-back", type: "button" }, ["前へ"]),
          el("span", { id: "matches-where" }),
          el("button", { id: "matches-next", type: "button" }, ["次へ"])
        ]),
        el("p", { id: "match-status", role: "status" })
      ])
    ]);
  }

  function toggleLeague(open) {
    var view = $("league"), button = $("league-toggle");
    view.hidden = !open;
    button.setAttribute("aria-expanded", open ? "true" : "false");
    if (open) ensureWorker();
  }

  // The names box checked in the worker (a paste may be megabytes long),
  // a moment after the typing stops.
  function checkSoon() {
    clearTimeout(checkTimer);
    checkTimer = setTimeout(function () {
      if (checkId) forget(checkId);
      checkId = ask({ type: "check", text: $("league-names").value }, function (m) {
        forget(m.id);
        checkId = 0;
        showCheck(m.check);
      });
    }, 250);
  }

  // A paste larger than any list the league can take (1,000 names of 256
  // units) is checked in the worker without entering the box: a text field
  // of megabytes takes the browser a minute to lay out. The box keeps what
  // it had; a sound paste enters it as its names, one a line.
  var BIG_PASTE = 300000;
  function paste(event) {
    var text = event.clipboardData ? event.clipboardData.getData("text/plain") : "";
    if (text.length <= BIG_PASTE) return;
    event.preventDefault();
    clearTimeout(checkTimer);
    if (checkId) forget(checkId);
    setText($("league-count"), "貼り付けを確かめています（" + numbers.format(text.length) + "文字）…");
    checkId = ask({ type: "check", text: text }, function (m) {
      forget(m.id);
      checkId = 0;
      var check = m.check;
      if (!check.problems.length && !check.leftOut) {
        var box = $("league-names");
        box.value = check.names.join("\n");
        checkSoon();
        return;
      }
      showCheck(check);
      setText($("league-count"), "貼り付けた" + numbers.format(text.length) + "文字（" + numbers.format(check.lines) +
              "行）は大きすぎるので、欄には入れずに確かめました。問題 " +
              numbers.format(check.problems.length + check.leftOut) + "件（行は貼り付けた文字の行です）。" +
              "直してから、もう一度貼り付けてください。");
    });
  }

  function showCheck(check) {
    var list = $("league-problems");
    list.textContent = "";
    check.problems.forEach(function (p) { list.appendChild(el("li", {}, [p.text])); });
    if (check.leftOut) list.appendChild(el("li", {}, ["ほかに" + numbers.format(check.leftOut) + "件の問題があります。"]));
    var bad = check.problems.length + check.leftOut;
    $("league-names").setAttribute("aria-invalid", bad ? "true" : "false");
    setText($("league-count"), check.nameLines ? "名前 " + numbers.format(check.nameLines) + "行" +
            (bad ? "、問題 " + numbers.format(bad) + "件（直すと開始できます）" : "") : "");
    return bad;
  }

  function problemsSummary(check) {
    var bad = check.problems.length + check.leftOut;
    return "名前に問題が" + numbers.format(bad) + "件あります。直すまでリーグ戦は始まりません。" +
      (check.problems.length ? "最初の問題：" + check.problems[0].text : "");
  }

  function readK() {
    var k = Math.floor(Number($("league-k").value));
    return k >= 1 && k <= 100 ? k : 0;
  }

  function start() {
    if (running) return;
    var k = readK(), seed = $("league-seed").value.trim();
    if (!k) {
      setText($("league-status"), "対戦回数 k は1から100までの整数にしてください。");
      $("league-k").focus();
      return;
    }
    if (!/^[0-9]{1,20}$/.test(seed) || (seed.length === 20 && seed > "18446744073709551615")) {
      setText($("league-status"), "乱数の種は0から18446744073709551615までの整数にしてください。");
      $("league-seed").focus();
      return;
    }
    seed = String(BigInt(seed));
    $("league-seed").value = seed;
    if (league && league.strengthId) {
      forget(league.strengthId);
      worker.postMessage({ type: "cancel", id: league.strengthId });
    }
    var text = $("league-names").value;
    var began = performance.now();
    setText($("league-status"), "名前を確かめています…");
    running = ask({ type: "league", text: text, k: k, seed: seed }, function (m) {
      if (m.type === "check") {
        finishRun();
        showCheck(m.check);
        setText($("league-status"), "");
        MarovanePage.announce(problemsSummary(m.check));
        $("league-names").focus();
      } else if (m.type === "progress") {
        if (m.names) showCheck({ problems: [], leftOut: 0, nameLines: m.names });
        showProgress(m.played, m.total);
      } else if (m.type === "league") {
        finishRun();
        showProgress(1, 1);
        shown(m, began);
      } else if (m.type === "stopped") {
        finishRun();
        setText($("league-status"), "中止しました（" + numbers.format(m.played) + " / " + numbers.format(m.total) +
                " 戦）。");
      }
    });
    if (!running) return;
    $("league-start").disabled = true;
    $("league-stop").disabled = false;
  }

  function finishRun() {
    forget(running);
    running = 0;
    $("league-start").disabled = false;
    $("league-stop").disabled = true;
    $("league-progress").hidden = true;
  }

  function stop() {
    if (running) worker.postMessage({ type: "stop", id: running });
  }

  function showProgress(played, total) {
    var bar = $("league-progress");
    bar.hidden = false;
    bar.max = total || 1;
    bar.value = played;
    setText($("league-status"), "対戦中… " + numbers.format(played) + " / " + numbers.format(total) + " 戦");
  }

  // --- the standings ------------------------------------------------------------

  function shown(m, began) {
    var result = m.result;
    // (began, answered, built: the page's clock at the start, the worker's
    // answer and the standings shown, for tools)
    league = { id: m.id, names: m.names, result: result, order: result.standings.slice(), offset: 0, rows: {},
               strength: {}, sort: { key: "rank", up: true },
               began: began, answered: performance.now(), built: 0, worker: { ms: m.ms, memory: m.memory } };
    $("league-result").hidden = false;
    $("league-link").hidden = true;
    setText($("league-status"), numbers.format(m.names.length) + "人、" +
            numbers.format(m.names.length * (m.names.length - 1) * result.k) + "戦が終わりました。");
    markSorted();
    var lines = result.standings, mine = league;
    showStandings(false, function () {
      mine.built = performance.now();
      setTimeout(function () { fillFilter(m.names, mine); }, 0);
      whenIdle(function () { if (league === mine) makeCard(mine); });
    });
    matchView = { entry: -1, offset: 0 };
    showMatches();
    // Each name's strength, from the top of the table down; those already
    // worked out are kept.
    var known = function (entry, result) {
      mine.strength[entry] = result;
      strengths[m.names[entry]] = result;
      var row = mine.rows[entry];
      if (row) row.lastChild.textContent = numbers.format(result.strength);
    };
    var unknown = lines.map(function (l) { return l.entry; }).filter(function (entry) {
      var r = strengths[m.names[entry]];
      if (r) known(entry, r);
      return !r;
    });
    if (unknown.length) {
      league.strengthId = ask({ type: "strengths", names: unknown.map(function (e) { return m.names[e]; }),
                                battles: BATTLES, seed: SEED }, function (a) {
        if (a.done) forget(a.id);
        if (league !== mine) return;
        a.results.forEach(function (r) { known(unknown[r.index], r.result); });
      });
    }
    var top = lines.slice(0, 3).map(function (l) { return l.rank + "位 " + m.names[l.entry]; });
    MarovanePage.announce("リーグ戦が終わりました。" + top.join("、") + "。");
    // The top places as a picture to share, made once the table is in and
    // the page is idle, so that a phone's share sheet opens at the tap.
    var card = $("league-card");
    card.hidden = !window.MarovaneCard;
    if (window.MarovaneCard) {
      card.textContent = MarovaneCard.phone() ? "順位表を共有" : "順位表を画像で保存";
      league.cardData = cardOf(m, top);
    }
  }

  // What a league's card shows: its size, its top five places and its link.
  function cardOf(m, top) {
    var k = m.result.k;
    var heading = "リーグ戦 " + numbers.format(m.names.length) + "人" + (k > 1 ? "・各組" + k + "回" : "");
    var version = "";
    try { version = new URLSearchParams(m.result.link).get("v") || ""; } catch (e) { version = ""; }
    return {
      heading: heading,
      lines: m.result.standings.slice(0, 5).map(function (l) {
        return { rank: l.rank, name: m.names[l.entry], points: numbers.format(l.points), share: pct(l.voteShare) };
      }),
      link: location.origin + location.pathname + "#" + m.result.link,
      version: version,
      shareText: heading + "：" + top.join("、")
    };
  }

  function makeCard(mine) {
    if (!mine.card && mine.cardData) mine.card = MarovaneCard.leagueCard(mine.cardData);
  }

  function whenIdle(work) {
    if (window.requestIdleCallback) requestIdleCallback(work, { timeout: 2000 });
    else setTimeout(work, 200);
  }

  function shareLeagueCard() {
    if (!league || !league.cardData) return;
    makeCard(league);
    league.card.share(function (text) { setText($("league-status"), text); }, copyLeague);
  }

  function value(line, key) {
    if (key === "name") return league.names[line.entry];
    if (key === "strength") {
      var s = league.strength[line.entry];
      return s ? s.strength : -1;
    }
    return line[key];
  }

  function sortBy(key, up) {
    league.sort = { key: key, up: up };
    markSorted();
    var collator = new Intl.Collator("ja");
    var keyed = league.order.map(function (line) { return { line: line, value: value(line, key) }; });
    keyed.sort(function (a, b) {
      var order = key === "name" ? collator.compare(a.value, b.value) : a.value - b.value;
      if (!up) order = -order;
      return order || a.line.rank - b.line.rank || a.line.entry - b.line.entry;
    });
    league.order = keyed.map(function (k) { return k.line; });
    league.offset = 0;
    showStandings(true);
  }

  // The page of the standings at league.offset, in the chosen order; `top`
  // scrolls its box back to the first row (a new table starts there anyway,
  // and scrolling would make the browser lay the page out at once).
  function showStandings(top, done) {
    var mine = league, lines = mine.order.slice(mine.offset, mine.offset + STANDINGS_PAGE);
    mine.rows = {};
    fillRows($("standings").querySelector("tbody"), lines.length, function (i) {
      var line = lines[i], strength = mine.strength[line.entry];
      var row = el("tr", {}, [
        el("td", { className: "number" }, [String(line.rank)]),
        el("th", { scope: "row", className: "name" }, [mine.names[line.entry]]),
        el("td", { className: "number" }, [numbers.format(line.wins)]),
        el("td", { className: "number" }, [numbers.format(line.draws)]),
        el("td", { className: "number" }, [numbers.format(line.losses)]),
        el("td", { className: "number" }, [numbers.format(line.points)]),
        el("td", { className: "number" }, [pct(line.voteShare)]),
        el("td", { className: "number" }, [strength ? numbers.format(strength.strength) : "…"])
      ]);
      mine.rows[line.entry] = row;
      return row;
    }, done);
    if (top) $("standings").parentNode.scrollTop = 0;
    var total = mine.order.length, first = mine.offset;
    $("standings-pages").hidden = total <= STANDINGS_PAGE;
    setText($("standings-where"), numbers.format(first + 1) + "–" +
            numbers.format(Math.min(total, first + STANDINGS_PAGE)) + " / " + numbers.format(total) + "人");
    pageButtons($("standings-back"), $("standings-next"), first > 0, first + STANDINGS_PAGE < total);
  }

  // Enables a pair of page buttons; the one pressed, when it can go no
  // further, hands the focus to the other.
  function pageButtons(back, next, canBack, canNext) {
    var focused = document.activeElement;
    back.disabled = !canBack;
    next.disabled = !canNext;
    if (focused === back && !canBack && canNext) next.focus();
    if (focused === next && !canNext && canBack) back.focus();
  }

  function standingsPage(step) {
    if (!league) return;
    league.offset = Math.max(0, league.offset + step * STANDINGS_PAGE);
    showStandings(true);
  }

  function markSorted() {
    Array.prototype.forEach.call($("standings").querySelectorAll("thead th"), function (th) {
      var key = th.firstChild.getAttribute("data-key");
      if (league && league.sort.key === key) th.setAttribute("aria-sort", league.sort.up ? "ascending" : "descending");
      else th.removeAttribute("aria-sort");
    });
  }

  function headerClicked(event) {
    var button = event.target.closest("button[data-key]");
    if (!button || !league) return;
    var key = button.getAttribute("data-key");
    var column = COLUMNS.filter(function (c) { return c.key === key; })[0];
    var up = league.sort.key === key ? !league.sort.up : !!column.up;
    sortBy(key, up);
  }

  // --- the matches ----------------------------------------------------------------

  // The name chooser of the matches, a few hundred choices a task, so that
  // a league of 1,000 names does not hold the page.
  function fillFilter(list, mine) {
    var select = $("match-filter"), at = 0;
    select.textContent = "";
    select.appendChild(el("option", { value: "-1" }, ["全員の対戦"]));
    select.value = "-1";
    (function more() {
      if (league !== mine) return;
      var part = document.createDocumentFragment();
      for (var end = Math.min(list.length, at + FILTER_PER_TASK); at < end; ++at) {
        part.appendChild(el("option", { value: String(at) }, [list[at]]));
      }
      select.appendChild(part);
      if (at < list.length) setTimeout(more, 0);
    })();
  }

  function showMatches() {
    if (!league) return;
    var mine = league;
    var id = ask({ type: "matches", league: league.id, entry: matchView.entry, offset: matchView.offset,
                   count: MATCH_PAGE }, function (m) {
      forget(id);
      if (league !== mine || !m.result) return;
      var rows = m.result.rows;
      fillRows($("matches").querySelector("tbody"), rows.length, function (i) {
        var r = rows[i], p1 = mine.names[r.p1], p2 = mine.names[r.p2];
        var verdict = r.winner < 0 ? "引き分け" : (r.winner === 0 ? p1 : p2) + "の勝ち";
        var open = el("a", { href: "#" + r.link, className: "open-match", "data-link": r.link }, ["見る"]);
        open.setAttribute("aria-label", "対戦" + numbers.format(r.n + 1) + "を見る");
        return el("tr", {}, [
          el("td", { className: "number" }, [numbers.format(r.n + 1)]),
          el("td", { className: "name" }, [p1]), el("td", { className: "name" }, [p2]),
          el("td", {}, [verdict]), el("td", { className: "number" }, [r.votes[0] + "–" + r.votes[1]]),
          el("td", {}, [open])
        ]);
      });
      var total = m.result.total, first = matchView.offset;
      setText($("matches-where"), total ? numbers.format(first + 1) + "–" +
              numbers.format(first + m.result.rows.length) + " / " + numbers.format(total) + "戦" : "対戦なし");
      pageButtons($("matches-back"), $("matches-next"), first > 0, first + MATCH_PAGE < total);
    });
  }

  function page(step) {
    matchView.offset = Math.max(0, matchView.offset + step * MATCH_PAGE);
    showMatches();
  }

  // A match on the sheet: its names entered and its chance set, ready for
  // バトル開始！ to tell it at the game's pace. A click on a link of class
  // "open-match" inside `event`'s target does it, saying in `status` when the
  // sheet cannot take it now; any other click is left to the browser.
  function openMatchIn(event, status) {
    var link = event.target.closest("a.open-match");
    if (!link) return;
    if (event.button || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;  // a new tab
    event.preventDefault();
    var answer = window.Module && Module.calledRun ? Module.ccall("web_open_battle", "number", ["string"],
                                                                  [link.getAttribute("data-link")]) : 1;
    if (answer !== 0) {
      setText(status, "対戦を見せている間は開けません。結果が出てから、もう一度押してください。");
      return;
    }
    setText(status, "");
    window.scrollTo(0, 0);
    var start = document.querySelector('[data-control="cmdStart"]');
    if (start) start.focus();
  }
  function openMatch(event) { openMatchIn(event, $("match-status")); }

  function copyLeague() {
    if (!league) return;
    MarovanePage.copyAddress(location.origin + location.pathname + "#" + league.result.link, $("league-link"),
                             function (copied) {
                               setText($("league-status"), copied ? "リーグのリンクをコピーしました。"
                                                                  : MarovanePage.SELECTED_TO_COPY);
                             });
  }

  // --- a league's link -------------------------------------------------------------

  function openLeague(fragment) {
    toggleLeague(true);
    var id = ask({ type: "link", fragment: fragment }, function (m) {
      forget(id);
      var r = m.result;
      $("league-names").value = r.names.join("\n");
      $("league-k").value = r.k;
      $("league-seed").value = r.seed;
      var list = $("league-link-problems");
      list.textContent = "";
      r.problems.forEach(function (text) { list.appendChild(el("li", {}, [text])); });
      list.hidden = !r.problems.length;
      setText($("league-count"), r.names.length ? "名前 " + numbers.format(r.names.length) + "個" : "");
      if (r.problems.length) MarovanePage.announce("リーグ戦のリンクに問題があります。" + r.problems[0]);
      if (r.names.length >= 2) start();
    });
  }

  // --- setting up ---------------------------------------------------------------------

  var built = false;
  function build() {
    if (built) return;
    built = true;
    var box = el("div", { id: "contest", hidden: true }, [buildStrength(), buildLeague()]);
    $("stage").appendChild(box);
    $("league-toggle").addEventListener("click", function () { toggleLeague($("league").hidden); });
    $("league-names").addEventListener("input", checkSoon);
    $("league-names").addEventListener("paste", paste);
    $("league-start").addEventListener("click", start);
    $("league-stop").addEventListener("click", stop);
    $("league-copy").addEventListener("click", copyLeague);
    $("league-card").addEventListener("click", shareLeagueCard);
    $("standings").querySelector("thead").addEventListener("click", headerClicked);
    $("match-filter").addEventListener("change", function () {
      matchView = { entry: Number($("match-filter").value), offset: 0 };
      showMatches();
    });
    $("standings-back").addEventListener("click", function () { standingsPage(-1); });
    $("standings-next").addEventListener("click", function () { standingsPage(1); });
    $("matches-back").addEventListener("click", function () { page(-1); });
    $("matches-next").addEventListener("click", function () { page(1); });
    $("matches").addEventListener("click", openMatch);
  }
  build();

  return {
    // The main window shows: so does everything under it.
    show: function () {
      $("contest").hidden = false;
      showStrength();
      if (window.MarovaneRanking) MarovaneRanking.show();
    },
    // A performer's name changed on the sheet.
    setName: function (index, name) {
      if (names[index] === name) return;
      names[index] = name;
      nameWatchers.forEach(function (watch) { watch(index, name); });
      if (!refreshTimer) refreshTimer = setTimeout(refresh, 0);
    },
    // For the ranking panel: the names on the sheet and their changes, the
    // building blocks, and a match opened on the sheet.
    names: function () { return names.slice(); },
    watchNames: function (watch) { nameWatchers.push(watch); },
    el: el,
    pct: pct,
    openMatchIn: openMatchIn,
    pageButtons: pageButtons,
    openLeague: openLeague,
    // For tests and tools: the league shown and whether one is being played.
    league: function () { return league; },
    running: function () { return !!running; }
  };
})();
