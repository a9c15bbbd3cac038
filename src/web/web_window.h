// The web front end: the main window, the start-up windows and the name box
// drawn by the page, which this side drives through a short list of page
// functions. The page only draws and forwards clicks; every rule and every
// step of the screen flow runs here.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/program.h"

namespace marovane::web {

// Holds for at least `ms` milliseconds without busy waiting: the page sleeps
// on the browser's timers and keeps answering clicks meanwhile.
void Hold(int ms);

class WebWindow final : public app::MainWindow {
public:
    WebWindow();

    // Clicks reach the flow through the page's exported functions (main.cpp).
    void Attach(window::Form1&) override {}
    void Show() override;

    void SetCaption(const std::u16string& text) override;
    void SetText(window::ControlId label, const std::u16string& text) override;
    void SetEnabled(window::ControlId button, bool enabled) override;
    void SetVisible(window::ControlId button, bool visible) override;
    void SetFocus(window::ControlId button) override;
    std::u16string AskName(std::u16string_view prompt, std::u16string_view title,
                           const std::u16string& preset) override;
    void Announce(const std::u16string& text) override;
    void Repaint() override {}  // the page draws as soon as the flow holds or returns
    // The battle's holds go at the pace the page's player chose (早送り).
    void Hold(std::int32_t ms) override;
    // The page loops its tunes itself, so the music needs no check.
    void SetMusicCheck(bool) override {}
    void End() override { ended_ = true; }

    // A battle is about to be told (at the pace chosen under the form).
    void BattleBegins();

    // The names the sheet shows now.
    const std::array<std::u16string, kPlayers>& Names() const { return names_; }
    // Called when the result face shows (the back button appears).
    std::function<void()> onResult;

private:
    std::array<std::u16string, kPlayers> names_;
    std::array<std::u16string, kPlayers> rates_;  // the support-rate labels
    std::u16string box_;                          // the commentary box
    bool ended_ = false;
    bool battle_ = false;    // from the start button to the result
    bool skipping_ = false;  // going straight to the result
    bool heldBack_ = false;  // something was not read out while skipping
};

class WebPlatform final : public app::Platform {
public:
    // A page has no close box: leaving it (a reload, a closed tab) ends its
    // whole program, so each start-up window always takes its time.
    bool ShowStartWindow(app::StartWindow which, int ms) override;
    std::unique_ptr<app::MainWindow> MakeMainWindow() override;
    // The page runs the events; nothing waits here.
    int Run() override { return 0; }

    WebWindow* Window() const { return window_; }

private:
    WebWindow* window_ = nullptr;
};

}  // namespace marovane::web
