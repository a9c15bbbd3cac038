// The game in Qt: its start-up windows, its main window and its event loop,
// put together for the start-up order.
#pragma once

#include <functional>
#include <memory>

#include "app/module1.h"
#include "sound/mci.h"

namespace marovane::qt {

// What the game is made of. The program uses the defaults; tests hand in a
// silent music device and short start-up windows.
struct Shell {
    std::function<std::unique_ptr<sound::Mci>()> makeMci;  // empty: the system's device
    int splashMs = app::kSplashMs;  // how long each start-up window stays
};

// Runs the game on the QApplication that exists already and returns the
// exit status once the main window has been closed.
int RunGame(const Shell& shell = {});

}  // namespace marovane::qt
