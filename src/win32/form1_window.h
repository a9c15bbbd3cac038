// The main window on Windows: the score sheet of the two performers, the
// buttons and the commentary box, built with the Windows API from the game's
// layout table. It draws what the screen flow tells it and forwards its
// clicks, its timer and its close box.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "app/program.h"
#include "game/random.h"
#include "window/layout.h"
#include "window/watch.h"

namespace marovane::win32 {

// The window class, which is also the window's name for tests and drivers.
inline constexpr wchar_t kForm1Class[] = L"Form1";

// The control identifier of each control: its place in the layout table
// plus this.
inline constexpr int kFirstControlId = 1000;

// The menu bar's commands: 早送り's three choices in their order, then
// リンク's two.
inline constexpr int kPaceCommand = 2000;  // + the choice's place in window::kPaceChoices
inline constexpr int kCopyLinkCommand = 2100;
inline constexpr int kOpenLinkCommand = 2101;

// Where the game keeps the pace chosen between runs: HKEY_CURRENT_USER\<this>,
// value "Pace" ("1", "4" or "result", as the web page stores it).
inline constexpr wchar_t kSettingsKey[] = L"Software\\Marovane";
inline constexpr wchar_t kPaceValue[] = L"Pace";

class ContestsWindow;

class Form1Window final : public app::MainWindow {
public:
    // Every hold lasts `holdScale` times the time asked; the game uses 1,
    // tests less to play a battle quickly. `random` is the program's one
    // source of chance, which a link opened sets (nothing: the links copied
    // name the performers only).
    explicit Form1Window(double holdScale = 1.0, GameRandom* random = nullptr);
    ~Form1Window() override;
    Form1Window(const Form1Window&) = delete;
    Form1Window& operator=(const Form1Window&) = delete;

    void Attach(window::Form1& flow) override;
    void Show() override;

    void SetCaption(const std::u16string& text) override;
    void SetText(window::ControlId label, const std::u16string& text) override;
    void SetEnabled(window::ControlId button, bool enabled) override;
    void SetVisible(window::ControlId button, bool visible) override;
    void SetFocus(window::ControlId button) override;
    std::u16string AskName(std::u16string_view prompt, std::u16string_view title,
                           const std::u16string& preset) override;
    void Repaint() override;
    void Hold(std::int32_t ms) override;
    void SetMusicCheck(bool enabled) override;
    void End() override;
    void Announce(const std::u16string& text) override;

    // Opens a battle link on the sheet (the menu's リンクを開く…, or the
    // command line's): what was wrong is told in a message box.
    void OpenLink(const std::string& text);

    HWND Handle() const { return window_; }
    HMENU Menu() const { return menu_; }
    // The contests window, made when first asked for (from the menu).
    ContestsWindow* Contests();
    HWND Control(window::ControlId id) const;
    bool MusicCheckOn() const { return musicCheck_; }
    bool Ended() const { return ending_; }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Command(int id, int code);
    void MenuCommand(int id);
    void RefreshMenu();
    void CopyLink();
    void DrawLabel(const DRAWITEMSTRUCT& item);
    void Layout(UINT dpi);
    HFONT FontFor(const window::Face& face);
    void FreeFonts();

    double holdScale_;
    window::Watch watch_;
    HWND window_ = nullptr;
    HMENU menu_ = nullptr;
    UINT dpi_ = 96;
    window::Form1* flow_ = nullptr;
    bool ending_ = false;
    bool musicCheck_ = false;
    HWND lastFocus_ = nullptr;
    std::map<std::pair<int, int>, HWND> controls_;
    std::map<std::tuple<double, bool, bool>, HFONT> fonts_;
    std::unique_ptr<ContestsWindow> contests_;
};

}  // namespace marovane::win32
