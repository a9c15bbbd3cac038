// The game on Windows: its start-up windows, its main window and its event
// loop, put together for the start-up order.
#pragma once

#include <memory>

#include "app/module1.h"

namespace marovane::win32 {

class WinPlatform final : public app::Platform {
public:
    // Every hold of the main window lasts `holdScale` times the time asked
    // (1 in the game).
    explicit WinPlatform(double holdScale = 1.0) : holdScale_(holdScale) {}

    bool ShowStartWindow(app::StartWindow which, int ms) override;
    std::unique_ptr<app::MainWindow> MakeMainWindow() override;
    int Run() override;

private:
    double holdScale_;
};

// Things every Windows program of the game does first: the common controls
// with the system's current look.
void InitControls();

}  // namespace marovane::win32
