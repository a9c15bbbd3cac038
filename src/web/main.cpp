// The game in the browser. The page loads this module and calls web_start
// with its address's fragment; from then on it forwards the clicks of the
// score sheet. A battle shared by link is told from the chance it started
// with, so whoever opens the link sees the very same battle.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "app/program.h"
#include "contest/contest.h"
#include "game/link.h"
#include "game/random.h"
#include "sound/music.h"
#include "web_window.h"
#include "window/form1.h"

namespace marovane::web {
namespace {

// The page's share bar: the fragment of the link to copy (empty: nothing to
// share yet) and whether it replays a battle or only names the performers.
EM_JS(void, js_set_link, (const char* fragment, int length, int battle), {
    var text = "";
    for (var i = 0; i < length; ++i) text += String.fromCharCode(HEAPU8[fragment + i]);
    MarovanePage.setLink(text, !!battle);
});
// The fragment of the page's address, as UTF-8 bytes the caller frees. It
// may be as long as a browser allows, so it goes over in the heap, not as an
// argument on the stack.
EM_JS(char*, js_fragment, (), {
    var bytes = new TextEncoder().encode(location.hash.replace(/^#/, ""));
    var text = _malloc(bytes.length + 1);
    HEAPU8.set(bytes, text);
    HEAPU8[text + bytes.length] = 0;
    return text;
});
// What was wrong with the link the page was opened with (a LinkProblem).
EM_JS(void, js_link_problem, (int problem), { MarovanePage.linkProblem(problem); });
// A league's link: the page's league view reads it and plays the league.
EM_JS(void, js_open_league, (const char* fragment, int length), {
    var text = new TextDecoder().decode(HEAPU8.slice(fragment, fragment + length));
    if (typeof MarovaneContest !== "undefined") MarovaneContest.openLeague(text);
});

struct Game {
    std::unique_ptr<sound::Mci> mci = sound::CreateSystemMci();
    WebPlatform platform;
    std::optional<GameRandom> random;
    std::unique_ptr<app::Session> session;
    bool busy = false;  // a handler is holding or waiting for the name box

    // The last battle: the names and the chance it started with.
    std::array<std::u16string, kPlayers> battleNames;
    std::optional<GameRandom::State> battleState;
    bool battleRunning = false;
    bool resultShown = false;  // the result face, with the back button

    void PublishLink();
};

Game& TheGame() {
    static Game game;
    return game;
}

// After a battle its link replays it, as long as the sheet still shows its
// performers; otherwise the link names the performers shown. Nothing is
// shared while a battle is being told.
void Game::PublishLink() {
    const WebWindow* window = platform.Window();
    if (window == nullptr) return;
    const auto& names = window->Names();
    const bool replay = battleState && !battleRunning && names == battleNames;
    std::optional<std::string> link;
    if (!battleRunning && (!names[0].empty() || !names[1].empty())) {
        link = WriteLink(names, replay ? battleState : std::nullopt);
    }
    const std::string text = link.value_or("");
    js_set_link(text.data(), static_cast<int>(text.size()), replay);
}

}  // namespace
}  // namespace marovane::web

using marovane::web::TheGame;
namespace window = marovane::window;

extern "C" {

// Opens the game: the two start-up windows, then the score sheet with the
// names of the page's link entered. A link with a battle sets the chance it
// started with.
EMSCRIPTEN_KEEPALIVE void web_start() {
    auto& game = TheGame();
    if (game.random) return;  // started already
    char* fragment = marovane::web::js_fragment();
    // A league's link names no battle: the sheet opens empty and the league
    // view takes the link.
    const bool league = marovane::contest::IsLeagueLink(fragment);
    const marovane::Link link = league ? marovane::Link{} : marovane::ReadLink(fragment);
    if (league) marovane::web::js_open_league(fragment, static_cast<int>(std::strlen(fragment)));
    std::free(fragment);
    if (link.state) {
        game.random = marovane::GameRandom::Restore(*link.state);
    } else {
        // The program's one source of chance, seeded from the clock so that
        // every visit gives different battles.
        game.random.emplace(marovane::GameRandom::ClockSeed());
    }
    marovane::web::js_link_problem(static_cast<int>(link.problem));
    game.busy = true;
    game.session = marovane::app::Open(game.platform, *game.mci, *game.random, marovane::app::kSplashMs, link.names);
    game.busy = false;
    if (!game.session) return;
    game.platform.Window()->onResult = [&game] {
        game.battleRunning = false;
        game.resultShown = true;
        game.PublishLink();
    };
    game.PublishLink();
}

// A button of the score sheet: cmdInputName(0..1), cmdStart or cmdBack.
EMSCRIPTEN_KEEPALIVE void web_click(int ctl, int index) {
    auto& game = TheGame();
    if (!game.session || game.busy) return;
    game.busy = true;
    window::Form1& form = game.session->Form();
    switch (static_cast<window::Ctl>(ctl)) {
    case window::Ctl::cmdInputName:
        form.cmdInputName_Click(index);
        break;
    case window::Ctl::cmdStart:
        // The chance as it stands now is all the battle draws from.
        game.battleNames = game.platform.Window()->Names();
        game.battleState = game.random->Save();
        game.battleRunning = true;
        game.PublishLink();
        game.platform.Window()->BattleBegins();
        form.cmdStart_Click();
        break;
    case window::Ctl::cmdBack:
        game.resultShown = false;
        form.cmdBack_Click();
        break;
    default:
        break;
    }
    game.busy = false;
    game.PublishLink();
}

// Sets a battle on the sheet from its link (a league's match): both names
// entered and the chance as it stood at the battle's start, so バトル開始！
// tells that very battle. From the result face the sheet goes back to the
// setup first. Returns 0 when done; 1 while the game is busy (a battle being
// told, the name box open); 2 for a link that replays no battle.
EMSCRIPTEN_KEEPALIVE int web_open_battle(const char* fragment) {
    auto& game = TheGame();
    if (!game.session || game.busy || game.battleRunning) return 1;
    const marovane::Link link = marovane::ReadLink(fragment != nullptr ? fragment : "");
    const auto random = link.state ? marovane::GameRandom::Restore(*link.state) : std::nullopt;
    if (!random || link.names[0].empty() || link.names[1].empty()) return 2;
    game.busy = true;
    window::Form1& form = game.session->Form();
    if (game.resultShown) {
        game.resultShown = false;
        form.cmdBack_Click();
    }
    for (int i = 0; i < marovane::kPlayers; ++i) form.EnterName(i, link.names[static_cast<std::size_t>(i)]);
    *game.random = *random;
    game.busy = false;
    game.PublishLink();
    return 0;
}

// The hidden switch between the player headings; it answers in a battle too.
EMSCRIPTEN_KEEPALIVE void web_switch() {
    auto& game = TheGame();
    if (game.session) game.session->Form().Label1_Click();
}

}  // extern "C"
