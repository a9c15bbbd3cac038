// The game in Qt: its start-up windows, its main window and its event loop,
// put together for the start-up order.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QStringList>

#include "app/program.h"
#include "sound/mci.h"

namespace marovane::qt {

// What the game is made of. The program uses the defaults; tests hand in a
// silent music device and short start-up windows.
struct Shell {
    std::function<std::unique_ptr<sound::Mci>()> makeMci;  // empty: the system's device
    int splashMs = app::kSplashMs;  // how long each start-up window stays
    std::string link;  // a battle link to open on the sheet (`marovane --link URL`)
};

// Reads the game's command line: `--link URL` (or `--link=URL`) sets the
// link to open. False, with the reason in `error`, for `--link` without one.
bool ReadCommandLine(const QStringList& arguments, Shell& shell, QString& error);

// Runs the game on the QApplication that exists already and returns the
// exit status once the main window has been closed.
int RunGame(const Shell& shell = {});

}  // namespace marovane::qt
