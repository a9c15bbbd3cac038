// The contests window on Windows: 名前の強さ and リーグ戦 in one window of
// standard controls, drawn as the contests flow asks and forwarding its
// clicks and a timer there. Its tables are virtual list views that read
// their cells from the flow, so a league of a million matches costs only
// the rows on screen.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "window/contests.h"

namespace marovane::win32 {

inline constexpr wchar_t kContestsClass[] = L"MarovaneContests";

// The main window's menu of contests: its commands, and the menu itself,
// added at the end of the main window's menu bar.
inline constexpr int kMenuStrength = 101;
inline constexpr int kMenuLeague = 102;
void AppendContestsMenu(HMENU bar);

// Control identifiers of the contests window, by which tests find them.
enum ContestsId : int {
    kIdStrength = 2001,
    kIdOdds,
    kIdStrengthStatus,
    kIdOddsTitle,
    kIdNames,
    kIdNamesCount,
    kIdNameProblems,
    kIdK,
    kIdSeed,
    kIdStart,
    kIdStop,
    kIdProgress,
    kIdLeagueStatus,
    kIdLink,
    kIdOpenLink,
    kIdCopyLink,
    kIdStandings,
    kIdMatches,
    kIdOpenMatch,
};

class ContestsWindow final : public window::ContestView {
public:
    explicit ContestsWindow(window::SheetAccess sheet, unsigned threads = 0);
    ~ContestsWindow() override;
    ContestsWindow(const ContestsWindow&) = delete;
    ContestsWindow& operator=(const ContestsWindow&) = delete;

    // Shows the window in front, the keyboard on the names box for a league.
    void Open(bool league);
    void Hide();
    HWND Handle() const { return window_; }
    HWND Item(int id) const { return ::GetDlgItem(window_, id); }
    window::ContestFlow& Flow() { return *flow_; }

    void SetText(window::ContestText which, const std::u16string& text) override;
    void SetEnabled(window::ContestButton which, bool enabled) override;
    void SetProgress(bool visible, double fraction) override;
    void ShowRows(window::ContestTable table, std::size_t rows) override;
    void SetSortMark(int column, bool ascending) override;
    void SetLeagueEntry(const std::u16string& names, const std::u16string& k, const std::u16string& seed) override;
    void Focus(window::ContestField field) override;
    void Copy(const std::u16string& text) override;
    void Announce(const std::u16string& text) override;
    void SetTicking(bool on) override;
    void Wake() override;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    HWND Add(const wchar_t* cls, const std::wstring& text, DWORD style, int id, DWORD exStyle = 0);
    HWND AddTable(window::ContestTable table, int id);
    void Layout();
    void OpenSelectedMatch();
    std::wstring Text(int id) const;

    std::unique_ptr<window::ContestFlow> flow_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    std::map<window::ContestTable, HWND> tables_;
    std::map<int, HWND> labels_;  // each field's label, placed beside it
    std::wstring cell_;           // the text of the cell last asked for
};

}  // namespace marovane::win32
