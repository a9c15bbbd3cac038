// The program's start, written once for every front end: the game data,
// the two start-up windows one after the other, then the main window.
#pragma once

#include <memory>
#include <string_view>

#include "window/form1.h"
#include "window/view.h"

namespace marovane::sound {
class Mci;
}

namespace marovane::app {

// The version shown in the main window's caption.
inline constexpr std::u16string_view kAppVersion = u"1.00";

// How long each start-up window stays up.
inline constexpr int kSplashMs = 3000;

enum class StartWindow { frmInit, frmTitle };

// The main window of a front end: the screen flow's view, which sends its
// clicks, its timer and its close box to the flow attached to it.
class MainWindow : public window::FormView {
public:
    virtual void Attach(window::Form1& flow) = 0;
    virtual void Show() = 0;
};

// What the start-up needs of a front end.
class Platform {
public:
    virtual ~Platform() = default;
    // Shows a start-up window and returns once its own timer has closed it
    // after `ms` milliseconds.
    virtual void ShowStartWindow(StartWindow which, int ms) = 0;
    virtual std::unique_ptr<MainWindow> MakeMainWindow() = 0;
    // Runs the window's events until the main window ends the program;
    // returns the exit status.
    virtual int Run() = 0;
};

// Seeds the program's chance from the clock, makes the game data, shows the
// maker's splash and the title for `splashMs` each, then the main window,
// and runs until it is closed. `mci` plays the music for the whole run.
int Main(Platform& platform, sound::Mci& mci, int splashMs = kSplashMs);

}  // namespace marovane::app
