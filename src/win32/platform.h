// The game on Windows: its start-up windows, its main window and its event
// loop, put together for the start-up order.
#pragma once

#include <memory>
#include <string>

#include "app/program.h"
#include "game/random.h"

namespace marovane::sound {
class Mci;
}

namespace marovane::win32 {

class WinPlatform final : public app::Platform {
public:
    // Every hold of the main window lasts `holdScale` times the time asked
    // (1 in the game).
    explicit WinPlatform(double holdScale = 1.0) : holdScale_(holdScale) {}

    bool ShowStartWindow(app::StartWindow which, int ms) override;
    std::unique_ptr<app::MainWindow> MakeMainWindow() override;
    int Run() override;

    // The program's one source of chance, which a link opened sets.
    GameRandom* random = nullptr;
    class Form1Window* Window() const { return window_; }

private:
    double holdScale_;
    class Form1Window* window_ = nullptr;
};

// The link given on the command line (`marovane.exe --link URL`, or
// `--link=URL`) as UTF-8: empty when none. False for `--link` without one.
bool ReadCommandLine(const wchar_t* commandLine, std::string& link);

// Runs the game: the start-up windows, the main window with `link` opened
// on it (when not empty), until the main window is closed.
int RunGame(WinPlatform& platform, sound::Mci& mci, const std::string& link);

// Things every Windows program of the game does first: the common controls
// with the system's current look.
void InitControls();

}  // namespace marovane::win32
