// The game in the browser. The page loads this module and calls web_start
// with its address's fragment; from then on it forwards the clicks of the
// score sheet. A battle shared by link is told from the chance it started
// with, so whoever opens the link sees the very same battle.
#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "app/module1.h"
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
    const marovane::Link link = marovane::ReadLink(fragment);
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
    game.platform.Window()->onResult = [&game] {
        game.battleRunning = false;
        game.PublishLink();
    };
    game.busy = false;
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
        form.cmdBack_Click();
        break;
    default:
        break;
    }
    game.busy = false;
    game.PublishLink();
}

// The hidden switch between the player headings; it answers in a battle too.
EMSCRIPTEN_KEEPALIVE void web_switch() {
    auto& game = TheGame();
    if (game.session) game.session->Form().Label1_Click();
}

}  // extern "C"
