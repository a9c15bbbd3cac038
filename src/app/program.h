// The program's start, written once for every front end: the game data,
// the two start-up windows one after the other, then the main window.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "game/profile.h"
#include "game/random.h"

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
    // Shows a start-up window until its own timer closes it after `ms`
    // milliseconds, and returns true then. Returns false as soon as the
    // window is closed otherwise (its close box, the system ending the
    // program), also when that close comes in the same turn of events as
    // the timer: the program is to end.
    virtual bool ShowStartWindow(StartWindow which, int ms) = 0;
    // The main window. A close meant for a start-up window that arrives
    // once the main window exists is the main window's close.
    virtual std::unique_ptr<MainWindow> MakeMainWindow() = 0;
    // Runs the window's events until the main window ends the program;
    // returns the exit status. Not called when the program ended before.
    virtual int Run() = 0;
};

// What the program keeps while its main window is open: the names and
// abilities, the window and its screen flow.
class Session {
public:
    Session() { data_.InitData(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Makes the main window from `platform`, loads and shows it, with
    // `names` already entered where not empty (from a shared link). A window
    // closed while it loads is not shown.
    void OpenMainWindow(Platform& platform, sound::Mci& mci, RandomSource& random,
                        const std::array<std::u16string, kPlayers>& names);
    window::Form1& Form() { return *form_; }
    // True when the program has ended already: the window was closed while
    // it opened.
    bool Ended() const { return form_->Ending(); }

private:
    GameData data_;
    std::unique_ptr<MainWindow> view_;
    std::optional<window::Form1> form_;
};

// Makes the game data, shows the maker's splash and the title for
// `splashMs` each, then the main window, with `names` entered where given.
// Returns once the main window shows; its events are the caller's to run.
// Returns null when a start-up window was closed: no more windows open.
// `random` is the program's one source of chance and `mci` plays the music;
// both outlive the session.
std::unique_ptr<Session> Open(Platform& platform, sound::Mci& mci, RandomSource& random, int splashMs,
                              const std::array<std::u16string, kPlayers>& names = {});

// True when the start-up has left a main window that goes on: false for no
// session (a start-up window was closed) and for a main window closed as it
// loaded.
inline bool Going(const Session* session)
{
    return session != nullptr && !session->Ended();
}

// Runs the main window's events until it ends the program and returns the
// exit status. Returns 0 at once when the start-up left nothing going, where
// an event loop started now would never hear of the close.
int Run(Platform& platform, const Session* session);

// Seeds the program's chance from the clock, opens the game as above and
// runs until the main window is closed. A close at any moment of the
// start-up ends it at once, with status 0 as any close does.
int Main(Platform& platform, sound::Mci& mci, int splashMs = kSplashMs);

}  // namespace marovane::app
