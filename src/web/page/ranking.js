// ランキング: the ranking of names that every player shares, where the page
// comes from marovane-server (it answers api/v1/health). Served as plain
// files, none of it shows and nothing else changes. Every figure is the
// server's own: it works each name's strength out again itself. The panel
// opens beside 名前の強さ and リーグ戦; each strength row gains
// ランキングに登録. Names and nicknames are only ever set as text.
"use strict";

var MarovaneRanking = (function () {
  var PAGE = 100;        // ranking lines and 王座戦 matches asked for at a time
  var FINDER_MAX = 20;   // a finder's nickname, as the server takes it
  var NAME_MAX = 256;
  var FINDER_KEY = "marovane.finder";
  var OFFLINE = "サーバーにつながりません。通信を確かめて、もう一度お試しください。";
  var REASONS = ["不適切な言葉", "個人の情報", "なりすまし・迷惑", "その他"];

  var $ = function (id) { return document.getElementById(id); };
  var C = MarovaneContest, el = C.el;
  var numbers = new Intl.NumberFormat("ja-JP");
  var day = new Intl.DateTimeFormat("ja-JP", { year: "numeric", month: "2-digit", day: "2-digit" });

  var asked = false, built = false;
  var entries = [null, null];         // each strength row's answer from the server
  var view = { from: 1, total: 0, mark: 0 };  // the ranking page shown; the entry number marked
  var matchesFrom = 1;                // the first 王座戦 match shown (from 1)
  var throneRetry = 0;
  var reporting = "", reportFrom = null;  // the name the report box is about, and the button that opened it

  // --- talking to the server ------------------------------------------------

  // An address of the API beside the page (the site may live under a path).
  function api(path) { return new URL("api/v1/" + path, document.baseURI).href; }

  // A name as one segment of a path: percent-encoded UTF-8, dots too (a
  // name "." or ".." would otherwise be taken for a folder). Null for a
  // name with half a surrogate pair, which no address can carry.
  function segment(name) {
    try {
      return encodeURIComponent(name).replace(/\./g, "%2E");
    } catch (e) {
      return null;
    }
  }

  // Resolves with { status, body, retry } (status 0: no answer at all); the
  // body is the answer's JSON, or null.
  function call(method, path, body) {
    var init = { method: method, cache: "no-store", credentials: "same-origin", headers: {} };
    if (body !== undefined) {
      init.headers["Content-Type"] = "application/json";
      init.body = JSON.stringify(body);
    }
    return fetch(api(path), init).then(function (response) {
      return response.text().then(function (text) {
        var data = null;
        try { data = text ? JSON.parse(text) : null; } catch (e) { data = null; }
        return { status: response.status, body: data, retry: response.headers.get("Retry-After") };
      });
    }).catch(function () { return { status: 0, body: null, retry: null }; });
  }

  // Seconds from a Retry-After header (seconds, or an HTTP date).
  function retrySeconds(value) {
    if (!value) return 0;
    if (/^\s*\d+\s*$/.test(value)) return Math.max(1, Number(value));
    var when = Date.parse(value);
    return isNaN(when) ? 0 : Math.max(1, Math.ceil((when - Date.now()) / 1000));
  }

  // What went wrong, in the player's words. The server says what it refused
  // in a sentence of its own ({"error", "message"}); `notFound` is what a
  // 404 means where it was asked.
  function trouble(a, notFound) {
    if (!a.status) return OFFLINE;
    if (a.status === 429) {
      var wait = retrySeconds(a.retry);
      return "サーバーへの問い合わせが多すぎます。" + (wait ? numbers.format(wait) + "秒ほど" : "少し") +
        "待ってから、もう一度お試しください。";
    }
    if (a.status === 404 && notFound) return notFound;
    if (a.body && typeof a.body.message === "string" && a.body.message) return a.body.message;
    if (a.status === 502 || a.status === 504) return OFFLINE;
    if (a.status === 503) return "サーバーは今、受け付けを休んでいます。しばらくしてから、もう一度お試しください。";
    return "サーバーで問題が起きました（" + a.status + "）。しばらくしてから、もう一度お試しください。";
  }

  function place(e) { return numbers.format(e.rank) + "位／" + numbers.format(e.total) + "名"; }
  function strengthText(e) {
    return numbers.format(e.strength) + "（" + numbers.format(e.low) + "–" + numbers.format(e.high) + "）";
  }
  function date(text) {
    var t = Date.parse(text);
    return isNaN(t) ? String(text || "") : day.format(new Date(t));
  }
  function isEntry(e) {
    return !!e && typeof e.name === "string" && typeof e.rank === "number" && typeof e.strength === "number";
  }
  function say(text) { MarovanePage.announce(text); }
  function setText(node, text) { node.textContent = text; }

  // --- ランキングに登録, in each strength row ------------------------------------

  function buildEntries() {
    var table = $("strength-table");
    table.querySelector("thead tr").appendChild(el("th", { scope: "col" }, ["ランキング"]));
    [0, 1].forEach(function (i) {
      $("strength-row-" + i).appendChild(el("td", { className: "ranking-cell" }, [
        el("button", { type: "button", className: "ranking-enter", "data-row": String(i) }, ["ランキングに登録"]),
        el("div", { className: "ranking-entry" })
      ]));
    });
    var finder = el("input", { id: "finder", type: "text", maxLength: FINDER_MAX, autocomplete: "nickname",
                               spellcheck: false, "aria-describedby": "finder-note" });
    try { finder.value = localStorage.getItem(FINDER_KEY) || ""; } catch (e) { finder.value = ""; }
    table.parentNode.parentNode.insertBefore(el("div", { className: "league-options", id: "finder-row" }, [
      el("label", { for: "finder" }, ["発見者"]), finder,
      el("span", { id: "finder-note", className: "note" }, ["ランキングに登録するときに添える名前（任意、" + FINDER_MAX +
        "文字まで）。最初に登録した人が発見者になります。"])
    ]), table.parentNode.nextSibling);
    table.addEventListener("click", function (event) {
      var button = event.target.closest("button.ranking-enter");
      if (button) enter(Number(button.getAttribute("data-row")));
    });
    C.watchNames(function (i) {
      entries[i] = null;
      var cell = $("strength-row-" + i).querySelector(".ranking-cell");
      cell.querySelector(".ranking-entry").textContent = "";
      cell.querySelector("button").disabled = false;
    });
  }

  function enter(i) {
    var name = C.names()[i];
    if (!name) return;
    var cell = $("strength-row-" + i).querySelector(".ranking-cell");
    var button = cell.querySelector("button"), shown = cell.querySelector(".ranking-entry");
    var finder = $("finder").value.trim();
    try { localStorage.setItem(FINDER_KEY, finder); } catch (e) { /* a private window */ }
    var body = { name: name };
    if (finder) body.by = finder;
    button.disabled = true;
    setText(shown, "登録しています…");
    call("POST", "names", body).then(function (a) {
      if (C.names()[i] !== name) return;  // another name meanwhile
      button.disabled = false;
      if ((a.status === 200 || a.status === 201) && isEntry(a.body)) {
        var e = a.body;
        entries[i] = e;
        shown.textContent = "";
        [["ranking-place", place(e)], ["", "サーバーの強さ " + strengthText(e)],
         ["", "登録番号 " + numbers.format(e.number) + (a.status === 200 ? "（登録済み）" : "")],
         ["", e.by ? "発見者 " + e.by : ""]].forEach(function (line) {
          if (line[1]) shown.appendChild(el("span", { className: line[0] }, [line[1]]));
        });
        say(name + "：" + place(e));
        if (!$("ranking").hidden) {
          loadRanking(Math.floor((e.rank - 1) / PAGE) * PAGE + 1, e.number);
          loadThrone();
        }
      } else {
        var text = trouble(a);
        setText(shown, text);
        say(text);
      }
    });
  }

  // --- the panel ------------------------------------------------------------------

  function buildPanel() {
    var heads = ["順位", "名前", "強さ", "95%の範囲", "発見者", "登録番号", "登録日"].map(function (t) {
      return el("th", { scope: "col", className: t === "名前" ? "name" : "" }, [t]);
    });
    heads.push(el("th", { scope: "col" }, [el("span", { className: "screen-reader-only" }, ["報告"])]));
    var throneHeads = ["順位", "名前", "勝", "分", "敗", "勝ち点", "得票率"].map(function (t) {
      return el("th", { scope: "col", className: t === "名前" ? "name" : "" }, [t]);
    });
    var reason = el("select", { id: "report-reason" }, REASONS.map(function (r) { return el("option", { value: r }, [r]); }));
    return el("section", { id: "ranking", hidden: true, "aria-labelledby": "ranking-title" }, [
      el("h2", { id: "ranking-title" }, ["ランキング"]),
      el("p", { className: "note" }, ["みんなが登録した名前の強さの順位です。強さはサーバーが計算し直したもの（基準の" +
        numbers.format(1000) + "人と" + numbers.format(10000) + "回戦ったときの強さ）。同じ強さなら、先に登録された名前が上です。"]),
      el("div", { className: "league-options" }, [
        el("label", { for: "ranking-find" }, ["名前で探す"]),
        el("input", { id: "ranking-find", type: "search", maxLength: NAME_MAX, autocomplete: "off", spellcheck: false,
                      enterKeyHint: "search" }),
        el("button", { id: "ranking-find-go", type: "button" }, ["探す"])
      ]),
      el("p", { id: "ranking-found" }),
      el("p", { id: "ranking-status", role: "status" }),
      el("div", { className: "table-scroll standings-scroll" }, [
        el("table", { id: "ranking-table" }, [el("caption", { className: "screen-reader-only" }, ["ランキング"]), el("thead", {}, [el("tr", {}, heads)]),
                                              el("tbody")])]),
      el("div", { className: "match-pages" }, [
        el("button", { id: "ranking-back", type: "button", disabled: true }, ["前の" + PAGE + "位"]),
        el("span", { id: "ranking-where" }),
        el("button", { id: "ranking-next", type: "button", disabled: true }, ["次の" + PAGE + "位"]),
        el("button", { id: "ranking-reload", type: "button" }, ["最新にする"])
      ]),
      el("div", { id: "report", hidden: true, role: "group", "aria-labelledby": "report-title" }, [
        el("h3", { id: "report-title" }),
        el("div", { className: "league-options" }, [
          el("label", { for: "report-reason" }, ["理由"]), reason,
          el("label", { for: "report-detail" }, ["くわしく（任意）"]),
          el("input", { id: "report-detail", type: "text", maxLength: 200, autocomplete: "off" })
        ]),
        el("div", { className: "league-buttons" }, [
          el("button", { id: "report-send", type: "button" }, ["報告する"]),
          el("button", { id: "report-cancel", type: "button" }, ["やめる"])
        ])
      ]),
      el("h3", { id: "throne-title" }, ["王座戦"]),
      el("p", { className: "note" }, ["ランキングの上位" + PAGE + "名による総当たり戦（各組10回）。上位の顔ぶれが変わると、組み直されます。"]),
      el("p", { id: "throne-status" }),
      el("div", { id: "throne-result", hidden: true }, [
        el("div", { className: "league-share" }, [el("a", { id: "throne-league", href: "#" }, ["リーグ戦の画面で開く"])]),
        el("div", { className: "table-scroll standings-scroll" }, [
          el("table", { id: "throne-standings" }, [el("caption", {}, ["王座戦の順位表"]),
                                                  el("thead", {}, [el("tr", {}, throneHeads)]), el("tbody")])]),
        el("h3", { id: "throne-matches-title" }, ["王座戦の対戦"]),
        el("div", { className: "table-scroll" }, [
          el("table", { id: "throne-matches", "aria-labelledby": "throne-matches-title" }, [
            el("thead", {}, [el("tr", {}, ["番号", "Player1", "Player2", "結果", "票", ""].map(function (t, k) {
              return el("th", { scope: "col", className: k === 1 || k === 2 ? "name" : "" },
                        k === 5 ? [el("span", { className: "screen-reader-only" }, ["対戦を見る"])] : [t]);
            }))]),
            el("tbody")])]),
        el("div", { className: "match-pages" }, [
          el("button", { id: "throne-back", type: "button" }, ["前へ"]),
          el("span", { id: "throne-where" }),
          el("button", { id: "throne-next", type: "button" }, ["次へ"])
        ]),
        el("p", { id: "throne-match-status", role: "status" })
      ])
    ]);
  }

  function toggle(open) {
    $("ranking").hidden = !open;
    $("ranking-toggle").setAttribute("aria-expanded", open ? "true" : "false");
    if (open) {
      loadRanking(view.from, view.mark);
      loadThrone();
    }
  }

  function status(text) { setText($("ranking-status"), text); }

  // The ranking from place `from`, a page of it; the row of entry number
  // `mark` (a name looked up or entered) marked.
  function loadRanking(from, mark) {
    call("GET", "ranking?from=" + from + "&count=" + PAGE).then(function (a) {
      var b = a.body;
      if (a.status !== 200 || !b || !Array.isArray(b.entries) || typeof b.total !== "number") {
        status(trouble(a));
        return;
      }
      status("");
      view = { from: from, total: b.total, mark: mark || 0 };
      var part = document.createDocumentFragment();
      b.entries.forEach(function (e) {
        var report = el("button", { type: "button", className: "report", "data-name": e.name }, ["報告"]);
        report.setAttribute("aria-label", e.name + "を報告");
        var row = el("tr", { "data-number": String(e.number) }, [
          el("td", { className: "number" }, [numbers.format(e.rank)]),
          el("th", { scope: "row", className: "name" }, [e.name]),
          el("td", { className: "number" }, [numbers.format(e.strength)]),
          el("td", { className: "number" }, [numbers.format(e.low) + "–" + numbers.format(e.high)]),
          el("td", { className: "name finder" }, [e.by || ""]),
          el("td", { className: "number" }, [numbers.format(e.number)]),
          el("td", { className: "number" }, [date(e.entered)]),
          el("td", {}, [report])
        ]);
        if (mark && e.number === mark) row.setAttribute("aria-current", "true");
        part.appendChild(row);
      });
      var tbody = $("ranking-table").querySelector("tbody");
      tbody.textContent = "";
      tbody.appendChild(part);
      var last = from + b.entries.length - 1;
      setText($("ranking-where"), b.total ? numbers.format(from) + "–" + numbers.format(last) + "位 / " +
              numbers.format(b.total) + "名" : "まだ誰も登録していません。");
      C.pageButtons($("ranking-back"), $("ranking-next"), from > 1, last < b.total);
      var marked = tbody.querySelector('tr[aria-current="true"]');
      if (marked && marked.scrollIntoView) marked.scrollIntoView({ block: "nearest" });
    });
  }

  function rankingPage(step) {
    loadRanking(Math.max(1, view.from + step * PAGE), 0);
  }

  function find() {
    var name = $("ranking-find").value, found = $("ranking-found");
    if (!name) {
      setText(found, "探す名前を入れてください。");
      return;
    }
    var path = segment(name);
    if (path === null) {
      setText(found, "名前に壊れた文字があります。");
      return;
    }
    setText(found, "探しています…");
    call("GET", "names/" + path).then(function (a) {
      var text;
      if (a.status === 200 && isEntry(a.body)) {
        var e = a.body;
        text = e.name + "：" + place(e);
        found.textContent = "";
        found.appendChild(el("span", { className: "ranking-place" }, [text]));
        found.appendChild(document.createTextNode("（強さ " + strengthText(e) + "、登録番号 " + numbers.format(e.number) +
                                                  (e.by ? "、発見者 " + e.by : "") + "）"));
        loadRanking(Math.floor((e.rank - 1) / PAGE) * PAGE + 1, e.number);
      } else {
        text = trouble(a, "「" + name + "」はまだランキングに登録されていません。");
        setText(found, text);
      }
      say(text);
    });
  }

  // --- reports -----------------------------------------------------------------------

  function openReport(name, from) {
    reporting = name;
    setText($("report-title"), "「" + name + "」を報告する");
    $("report").hidden = false;
    $("report-detail").value = "";
    reportFrom = from;
    $("report-reason").focus();
  }

  function closeReport() {
    var from = reportFrom;
    reportFrom = null;
    $("report").hidden = true;
    reporting = "";
    if (from && from.isConnected) from.focus();
    else $("ranking-find").focus();
  }

  function sendReport() {
    var name = reporting;
    if (!name) return;
    var detail = $("report-detail").value.trim();
    var reason = $("report-reason").value + (detail ? "：" + detail : "");
    $("report-send").disabled = true;
    call("POST", "reports", { name: name, reason: reason }).then(function (a) {
      $("report-send").disabled = false;
      if (a.status === 202 || a.status === 200) {
        closeReport();
        status("「" + name + "」を報告しました。ありがとうございます。");
      } else {
        status(trouble(a, "「" + name + "」はランキングに見当たりません。"));
      }
    });
  }

  // --- 王座戦 -------------------------------------------------------------------------

  function loadThrone() {
    clearTimeout(throneRetry);
    call("GET", "throne?from=" + matchesFrom + "&count=" + PAGE).then(function (a) {
      var b = a.body;
      if (a.status !== 200 || !b || !Array.isArray(b.standings) || !b.standings.length) {
        $("throne-result").hidden = true;
        var code = b && b.error;
        setText($("throne-status"), a.status === 404 ? "王座戦はまだありません。ランキングに2名以上そろうと始まります。"
                : code === "throne_pending" ? "王座戦を組んでいます…" : trouble(a));
        // Being played: asked again once the server says it may be ready.
        if (code === "throne_pending" && !$("ranking").hidden) {
          throneRetry = setTimeout(loadThrone, 1000 * (retrySeconds(a.retry) || 5));
        }
        return;
      }
      $("throne-result").hidden = false;
      var k = b.k || 10;
      setText($("throne-status"), numbers.format(b.standings.length) + "名、各組" + numbers.format(k) + "回" +
              (b.ran ? "（" + date(b.ran) + "に組まれました）" : "") + "。");
      $("throne-league").href = "#" + b.link;
      var part = document.createDocumentFragment();
      b.standings.forEach(function (l) {
        part.appendChild(el("tr", {}, [
          el("td", { className: "number" }, [numbers.format(l.rank)]),
          el("th", { scope: "row", className: "name" }, [l.name]),
          el("td", { className: "number" }, [numbers.format(l.wins)]),
          el("td", { className: "number" }, [numbers.format(l.draws)]),
          el("td", { className: "number" }, [numbers.format(l.losses)]),
          el("td", { className: "number" }, [numbers.format(l.points)]),
          el("td", { className: "number" }, [C.pct(l.voteShare)])
        ]));
      });
      var tbody = $("throne-standings").querySelector("tbody");
      tbody.textContent = "";
      tbody.appendChild(part);
      showThroneMatches(b);
    });
  }

  function showThroneMatches(b) {
    var matches = Array.isArray(b.matches) ? b.matches : [];
    var first = typeof b.from === "number" ? b.from : matchesFrom;
    var total = typeof b.matchCount === "number" ? b.matchCount : matches.length;
    var part = document.createDocumentFragment();
    matches.forEach(function (m, k) {
      var verdict = m.winner === 0 ? "引き分け" : (m.winner === 1 ? m.p1 : m.p2) + "の勝ち";
      var n = typeof m.match === "number" ? m.match : first + k;
      var open = el("a", { href: "#" + m.link, className: "open-match", "data-link": m.link }, ["見る"]);
      open.setAttribute("aria-label", "対戦" + numbers.format(n) + "を見る");
      part.appendChild(el("tr", {}, [
        el("td", { className: "number" }, [numbers.format(n)]),
        el("td", { className: "name" }, [m.p1]), el("td", { className: "name" }, [m.p2]),
        el("td", {}, [verdict]), el("td", { className: "number" }, [m.votes[0] + "–" + m.votes[1]]),
        el("td", {}, [open])
      ]));
    });
    var tbody = $("throne-matches").querySelector("tbody");
    tbody.textContent = "";
    tbody.appendChild(part);
    matchesFrom = first;
    setText($("throne-where"), total ? numbers.format(first) + "–" + numbers.format(first + matches.length - 1) +
            " / " + numbers.format(total) + "戦" : "対戦なし");
    C.pageButtons($("throne-back"), $("throne-next"), first > 1, first - 1 + matches.length < total);
  }

  function thronePage(step) {
    matchesFrom = Math.max(1, matchesFrom + step * PAGE);
    loadThrone();
  }

  // --- setting up ---------------------------------------------------------------------

  function build() {
    if (built) return;
    built = true;
    buildEntries();
    var toggleButton = el("button", { id: "ranking-toggle", type: "button", "aria-expanded": "false",
                                      "aria-controls": "ranking" }, ["ランキング"]);
    var league = $("league-toggle");
    league.parentNode.insertBefore(toggleButton, league.nextSibling);
    $("contest").appendChild(buildPanel());
    toggleButton.addEventListener("click", function () { toggle($("ranking").hidden); });
    $("ranking-find-go").addEventListener("click", find);
    var composing = false;
    $("ranking-find").addEventListener("compositionstart", function () { composing = true; });
    $("ranking-find").addEventListener("compositionend", function () { setTimeout(function () { composing = false; }, 0); });
    $("ranking-find").addEventListener("keydown", function (event) {
      if (event.key !== "Enter" || composing || event.isComposing || event.keyCode === 229) return;
      event.preventDefault();
      find();
    });
    $("ranking-back").addEventListener("click", function () { rankingPage(-1); });
    $("ranking-next").addEventListener("click", function () { rankingPage(1); });
    $("ranking-reload").addEventListener("click", function () {
      loadRanking(view.from, view.mark);
      loadThrone();
    });
    $("ranking-table").addEventListener("click", function (event) {
      var button = event.target.closest("button.report");
      if (button) openReport(button.getAttribute("data-name"), button);
    });
    $("report-send").addEventListener("click", sendReport);
    $("report-cancel").addEventListener("click", closeReport);
    $("report").addEventListener("keydown", function (event) {
      if (event.key === "Escape" || event.key === "Esc") closeReport();
    });
    $("throne-back").addEventListener("click", function () { thronePage(-1); });
    $("throne-next").addEventListener("click", function () { thronePage(1); });
    $("throne-matches").addEventListener("click", function (event) { C.openMatchIn(event, $("throne-match-status")); });
  }

  return {
    // The main window shows: is the page served by marovane-server?
    show: function () {
      if (asked) return;
      asked = true;
      call("GET", "health").then(function (a) {
        var b = a.body;
        if (a.status === 200 && b && typeof b.rules === "string" && typeof b.names === "number") build();
      });
    },
    // For tests and tools: is the panel there, and each row's entry.
    served: function () { return built; },
    entries: function () { return entries.slice(); }
  };
})();
