// The program's start: the game data, the music device, the two start-up
// windows and then the main window.
#pragma once

#include <functional>
#include <memory>

#include "sound/mci.h"
#include "window/splash.h"

namespace marovane::app {

// The version shown in the main window's caption.
inline constexpr char16_t kAppVersion[] = u"1.00";

// What Main is made of. The program uses the defaults; tests hand in a
// silent music device and short start-up windows.
struct Shell {
    std::function<std::unique_ptr<sound::Mci>()> makeMci;  // empty: the system's device
    int splashMs = window::kSplashMs;  // how long each start-up window stays
};

// Runs the game on the QApplication that exists already and returns the exit
// status once the main window has been closed.
int Main(const Shell& shell = {});

}  // namespace marovane::app
