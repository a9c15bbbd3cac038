// The contests window on Windows.
#include "contests_window.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "look.h"
#include "narrator.h"
#include "pump.h"

namespace marovane::win32 {

using window::ContestButton;
using window::ContestField;
using window::ContestFlow;
using window::ContestTable;
using window::ContestText;

namespace {

// Each timer id is distinct so that WM_TIMER in Handle can tell the flow's periodic Tick apart
// from the check of the names box.
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT_PTR kCheckTimer = 2;  // the names box checked once typing stops
// Wake posts this message, and Handle answers it with the same Tick as the tick timer. It lies in
// the WM_APP range, which the system leaves to the application, so it cannot clash with a standard
// message.
constexpr UINT kWakeMessage = WM_APP + 1;
// There is no WS_THICKFRAME and no maximize box, so the window keeps the fixed size Layout gives
// it. WS_EX_CONTROLPARENT lets dialog-style Tab navigation step into the child controls.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;
// The client area at 96 dpi. Layout scales it to the window's dpi and OuterSize adds the frame.
constexpr int kWidth = 880;
constexpr int kHeight = 826;

// Where each control goes, in pixels at 96 dpi.
struct Place {
    int id, x, y, w, h;
};
// Every control that Add creates with an id is listed here. Each one is born at 1×1 and only gets
// its real place when Layout walks this table.
constexpr Place kPlaces[] = {
    {kIdStrengthStatus, 10, 48, 860, 20}, {kIdStrength, 10, 70, 860, 70},     {kIdOddsTitle, 10, 146, 860, 20},
    {kIdOdds, 10, 168, 860, 86},          {kIdNames, 10, 326, 300, 150},     {kIdNamesCount, 10, 480, 300, 20},
    {kIdNameProblems, 10, 502, 300, 60},  {kIdK, 470, 302, 80, 22},          {kIdSeed, 470, 330, 200, 22},
    {kIdStart, 330, 362, 100, 28},        {kIdStop, 440, 362, 100, 28},      {kIdProgress, 470, 398, 400, 18},
    {kIdLeagueStatus, 330, 422, 540, 40}, {kIdLink, 470, 466, 300, 22},      {kIdOpenLink, 780, 464, 90, 26},
    {kIdCopyLink, 330, 496, 200, 28},     {kIdStandings, 10, 592, 420, 222}, {kIdMatches, 450, 592, 420, 190},
    {kIdOpenMatch, 450, 786, 420, 28},
};
// The labels, each just before its control in the tab order, which is
// where a screen reader takes a control's name from.
struct LabelPlace {
    int forId;
    const wchar_t* text;
    int x, y, w, h;
};
// The labels are created without SS_NOPREFIX, so the & in the k label marks an access key that
// reaches the control after it in the tab order.
constexpr LabelPlace kLabels[] = {
    {kIdStrength, L"名前の強さ", 10, 10, 860, 36},
    {kIdNames, L"名前（1行に1つ、2〜1,000個）", 10, 304, 300, 20},
    {kIdK, L"各組の対戦回数 &k", 330, 304, 130, 20},
    {kIdSeed, L"乱数の種", 330, 332, 130, 20},
    {kIdProgress, L"リーグ戦の進み具合", 330, 398, 130, 20},
    {kIdLink, L"リーグのリンク", 330, 468, 130, 20},
    {kIdStandings, L"順位表", 10, 570, 420, 20},
    {kIdMatches, L"対戦一覧", 450, 570, 420, 20},
};

// Any value outside the listed cases gives id 0, the id every label carries.
int IdOf(ContestText which) {
    switch (which) {
    case ContestText::StrengthStatus: return kIdStrengthStatus;
    case ContestText::OddsTitle: return kIdOddsTitle;
    case ContestText::NamesCount: return kIdNamesCount;
    case ContestText::NameProblems: return kIdNameProblems;
    case ContestText::LeagueStatus: return kIdLeagueStatus;
    }
    return 0;
}

int IdOf(ContestButton which) {
    switch (which) {
    case ContestButton::Start: return kIdStart;
    case ContestButton::Stop: return kIdStop;
    case ContestButton::CopyLink: return kIdCopyLink;
    case ContestButton::OpenMatch: return kIdOpenMatch;
    }
    return 0;
}

// Only the four list views send LVN_GETDISPINFOW, so every id other than these three has to be
// kIdMatches.
ContestTable TableOf(int id) {
    switch (id) {
    case kIdStrength: return ContestTable::Strength;
    case kIdOdds: return ContestTable::Odds;
    case kIdStandings: return ContestTable::Standings;
    default: return ContestTable::Matches;
    }
}

// Lines of the flow (LF) as an edit or static control shows them (CR LF).
std::wstring Lines(const std::u16string& text) {
    std::wstring out;
    for (const char16_t unit : text) {
        if (unit == u'\n') out += L'\r';
        out += static_cast<wchar_t>(unit);
    }
    return out;
}

}  // namespace

// The two menu commands go to the window that owns the bar, not to this one.
void AppendContestsMenu(HMENU bar) {
    HMENU contests = ::CreatePopupMenu();
    ::AppendMenuW(contests, MF_STRING, kMenuStrength, L"名前の強さ(&S)…");
    ::AppendMenuW(contests, MF_STRING, kMenuLeague, L"リーグ戦(&L)…");
    ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(contests), L"強さ・リーグ戦(&S)");
}

// Proc stores this pointer at WM_NCCREATE, but flow_ is still null until the line after, so every
// message sent while the window is being created goes to DefWindowProc. The flow must exist before
// AddTable, which asks it for the column headings. Controls are added in their tab order, each
// label just before its control. The font can only be made once window_ exists, because it is
// sized from the window's dpi.
ContestsWindow::ContestsWindow(window::SheetAccess sheet, unsigned threads) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES;
    ::InitCommonControlsEx(&controls);
    RegisterGameClass(kContestsClass, Proc, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    window_ = ::CreateWindowExW(kExStyle, kContestsClass, L"名前の強さとリーグ戦 - Marovane", kStyle, CW_USEDEFAULT,
                                CW_USEDEFAULT, 100, 100, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    flow_ = std::make_unique<ContestFlow>(*this, std::move(sheet), threads);
    font_ = MakeGameFont(9, false, false, DpiOf(window_));

    // Labels take id 0 and are found again through labels_, keyed by the id of the control they
    // name.
    const auto label = [this](int forId) {
        for (const LabelPlace& l : kLabels) {
            if (l.forId == forId) labels_[forId] = Add(L"STATIC", l.text, SS_LEFT, 0);
        }
    };
    const DWORD text = SS_LEFT | SS_NOPREFIX;
    label(kIdStrength);
    Add(L"STATIC", L"", text, kIdStrengthStatus);
    AddTable(ContestTable::Strength, kIdStrength);
    Add(L"STATIC", L"", text, kIdOddsTitle);
    AddTable(ContestTable::Odds, kIdOdds);
    label(kIdNames);
    Add(WC_EDITW, L"", WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, kIdNames,
        WS_EX_CLIENTEDGE);
    Add(L"STATIC", L"", text, kIdNamesCount);
    Add(L"STATIC", L"", text, kIdNameProblems);
    label(kIdK);
    Add(WC_EDITW, L"1", WS_TABSTOP | ES_AUTOHSCROLL, kIdK, WS_EX_CLIENTEDGE);
    label(kIdSeed);
    Add(WC_EDITW, L"1", WS_TABSTOP | ES_AUTOHSCROLL, kIdSeed, WS_EX_CLIENTEDGE);
    Add(L"BUTTON", L"開始", WS_TABSTOP | BS_PUSHBUTTON, kIdStart);
    Add(L"BUTTON", L"中止", WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, kIdStop);
    label(kIdProgress);
    Add(PROGRESS_CLASSW, L"", 0, kIdProgress);
    ::SendMessageW(Item(kIdProgress), PBM_SETRANGE32, 0, 1000);
    Add(L"STATIC", L"", text, kIdLeagueStatus);
    label(kIdLink);
    Add(WC_EDITW, L"", WS_TABSTOP | ES_AUTOHSCROLL, kIdLink, WS_EX_CLIENTEDGE);
    Add(L"BUTTON", L"リンクを開く", WS_TABSTOP | BS_PUSHBUTTON, kIdOpenLink);
    Add(L"BUTTON", L"リーグのリンクをコピー", WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, kIdCopyLink);
    label(kIdStandings);
    AddTable(ContestTable::Standings, kIdStandings);
    label(kIdMatches);
    AddTable(ContestTable::Matches, kIdMatches);
    Add(L"BUTTON", L"選んだ対戦をメイン画面で見る", WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, kIdOpenMatch);
    ::ShowWindow(Item(kIdProgress), SW_HIDE);
    ::ShowWindow(labels_[kIdProgress], SW_HIDE);
    // This must run after every child exists, because it also sends the font to each child.
    Layout();
    AddDialogWindow(window_);
}

// The window's user data is cleared before DestroyWindow, so the messages sent during destruction
// find null in Proc and go to DefWindowProc instead of reaching Handle. The font is deleted last,
// once no control can draw with it.
ContestsWindow::~ContestsWindow() {
    // The work stops before the controls it writes to go.
    flow_.reset();
    if (window_ != nullptr && ::IsWindow(window_)) {
        RemoveDialogWindow(window_);
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
    if (font_ != nullptr) ::DeleteObject(font_);
}

// The creation order sets the z-order, and that z-order is the order in which Tab moves between
// controls.
HWND ContestsWindow::Add(const wchar_t* cls, const std::wstring& text, DWORD style, int id, DWORD exStyle) {
    HWND control = ::CreateWindowExW(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 1, 1, window_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                                     nullptr);
    return control;
}

// LVS_OWNERDATA makes the list virtual: it stores no rows, ShowRows sets the row count, and Handle
// fetches each cell from the flow through LVN_GETDISPINFOW. Only Standings keeps clickable
// headings, for sorting. The widths are fixed: in Strength and Odds the first column is 200 and
// the others 160; elsewhere columns are 68, except Standings column 1 (130) and Matches columns 1
// to 3 (90). Numeric columns are right-aligned, except column 0.
HWND ContestsWindow::AddTable(ContestTable table, int id) {
    HWND list = Add(WC_LISTVIEWW, L"",
                    WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                        (table == ContestTable::Standings ? 0 : LVS_NOSORTHEADER),
                    id, WS_EX_CLIENTEDGE);
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    for (int c = 0; c < ContestFlow::Columns(table); ++c) {
        std::wstring heading = W(flow_->Heading(table, c));
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        column.fmt = ContestFlow::Numeric(table, c) && c > 0 ? LVCFMT_RIGHT : LVCFMT_LEFT;
        column.cx = table == ContestTable::Strength || table == ContestTable::Odds ? (c == 0 ? 200 : 160) : 68;
        if (table == ContestTable::Standings && c == 1) column.cx = 130;
        if (table == ContestTable::Matches && (c == 1 || c == 2 || c == 3)) column.cx = 90;
        column.pszText = heading.data();
        column.iSubItem = c;
        ::SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
    }
    ::ShowWindow(list, SW_HIDE);
    tables_[table] = list;
    return list;
}

// px scales a 96-dpi length. At 144 dpi, px(860) = 860·144/96 = 1290. FALSE in WM_SETFONT skips an
// immediate redraw of each control.
void ContestsWindow::Layout() {
    const UINT dpi = DpiOf(window_);
    const auto px = [dpi](int at96) { return ::MulDiv(at96, static_cast<int>(dpi), 96); };
    const SIZE outer = OuterSize(px(kWidth), px(kHeight), kStyle, kExStyle, dpi);
    ::SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (const Place& p : kPlaces) {
        ::SetWindowPos(Item(p.id), nullptr, px(p.x), px(p.y), px(p.w), px(p.h), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (const LabelPlace& l : kLabels) {
        ::SetWindowPos(labels_[l.forId], nullptr, px(l.x), px(l.y), px(l.w), px(l.h), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (HWND child = ::GetWindow(window_, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
}

// The window is centred only when it is hidden, so an open window keeps wherever the user moved
// it. Focus goes to the names box for a league and to the strength table otherwise. Form_Activate
// runs again when WM_ACTIVATE arrives.
void ContestsWindow::Open(bool league) {
    if (!::IsWindowVisible(window_)) {
        RECT outer;
        ::GetWindowRect(window_, &outer);
        const POINT at = CentredOn(SIZE{outer.right - outer.left, outer.bottom - outer.top}, nullptr);
        ::SetWindowPos(window_, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::ShowWindow(window_, SW_SHOW);
    ::SetForegroundWindow(window_);
    ::SetFocus(Item(league ? kIdNames : kIdStrength));
    flow_->Form_Activate();
}

// The window is only hidden, never destroyed, so the same object can be opened again later.
void ContestsWindow::Hide() {
    flow_->Form_Unload();
    ::ShowWindow(window_, SW_HIDE);
}

std::wstring ContestsWindow::Text(int id) const { return TextOf(Item(id)); }

// Starting from -1 searches from the first row, and -1 comes back when no row is selected. With
// LVS_SINGLESEL at most one row can be selected.
void ContestsWindow::OpenSelectedMatch() {
    const auto row = ::SendMessageW(tables_[ContestTable::Matches], LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                    LVNI_SELECTED);
    if (row >= 0) flow_->OpenMatch(static_cast<std::size_t>(row));
}

void ContestsWindow::SetText(ContestText which, const std::u16string& text) {
    ::SetWindowTextW(Item(IdOf(which)), Lines(text).c_str());
}

void ContestsWindow::SetEnabled(ContestButton which, bool enabled) {
    ::EnableWindow(Item(IdOf(which)), enabled ? TRUE : FALSE);
}

// The fraction is expected to be 0 to 1: 0.375 gives position 375 of 1000. SW_SHOWNA shows the
// control without activating it.
void ContestsWindow::SetProgress(bool visible, double fraction) {
    ::ShowWindow(Item(kIdProgress), visible ? SW_SHOWNA : SW_HIDE);
    ::ShowWindow(labels_[kIdProgress], visible ? SW_SHOWNA : SW_HIDE);
    ::SendMessageW(Item(kIdProgress), PBM_SETPOS, static_cast<WPARAM>(fraction * 1000.0), 0);
}

// After the count changes, the invalidation makes the list ask for its cells again. A table with
// no rows is hidden.
void ContestsWindow::ShowRows(ContestTable table, std::size_t rows) {
    HWND list = tables_[table];
    ::SendMessageW(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), 0);
    ::InvalidateRect(list, nullptr, TRUE);
    ::ShowWindow(list, rows > 0 ? SW_SHOWNA : SW_HIDE);
}

// Every heading loses its arrow first, so a column outside the range clears all marks.
void ContestsWindow::SetSortMark(int column, bool ascending) {
    HWND header = reinterpret_cast<HWND>(::SendMessageW(tables_[ContestTable::Standings], LVM_GETHEADER, 0, 0));
    for (int c = 0; c < ContestFlow::Columns(ContestTable::Standings); ++c) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        ::SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&item));
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (c == column) item.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
        ::SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&item));
    }
}

// Only the names go through Lines. k and seed are single-line boxes, so they are passed with W
// alone.
void ContestsWindow::SetLeagueEntry(const std::u16string& names, const std::u16string& k, const std::u16string& seed) {
    ::SetWindowTextW(Item(kIdNames), Lines(names).c_str());
    ::SetWindowTextW(Item(kIdK), W(k).c_str());
    ::SetWindowTextW(Item(kIdSeed), W(seed).c_str());
}

// Any field other than Names, K and Seed puts focus on the link box.
void ContestsWindow::Focus(ContestField field) {
    const int id = field == ContestField::Names ? kIdNames
                   : field == ContestField::K   ? kIdK
                   : field == ContestField::Seed ? kIdSeed
                                                 : kIdLink;
    ::SetFocus(Item(id));
}

// The copy includes the terminating NUL. After SetClipboardData succeeds the system owns the
// memory, so it is freed here only when a step fails. If the clipboard cannot be opened, nothing
// is copied and nothing is reported.
void ContestsWindow::Copy(const std::u16string& text) {
    if (!::OpenClipboard(window_)) return;
    ::EmptyClipboard();
    const std::wstring wide = W(text);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
    if (memory != nullptr) {
        if (void* at = ::GlobalLock(memory)) {
            std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, static_cast<wchar_t*>(at));
            ::GlobalUnlock(memory);
            if (::SetClipboardData(CF_UNICODETEXT, memory) == nullptr) ::GlobalFree(memory);
        } else {
            ::GlobalFree(memory);
        }
    }
    ::CloseClipboard();
}

void ContestsWindow::Announce(const std::u16string& text) { Narrate(window_, text); }

// SetTimer with an id already in use replaces that timer, so calling this twice with on set does
// not stack ticks.
void ContestsWindow::SetTicking(bool on) {
    if (on) {
        ::SetTimer(window_, kTickTimer, ContestFlow::kTickMs, nullptr);
    } else {
        ::KillTimer(window_, kTickTimer);
    }
}

// PostMessageW returns at once, and Tick runs later on the window's own thread through Handle.
void ContestsWindow::Wake() { ::PostMessageW(window_, kWakeMessage, 0, 0); }

// WM_NCCREATE is the first message that carries the pointer given to CreateWindowExW. Messages
// that come before it, or that arrive while flow_ is null, find no usable object and get the
// default handling.
LRESULT CALLBACK ContestsWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<ContestsWindow*>(create->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<ContestsWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || !self->flow_) return ::DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT ContestsWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        // Each edit in the names box restarts the 250 ms timer. So NamesChanged runs once typing
        // pauses, not on every keystroke.
        if (id == kIdNames && code == EN_CHANGE) {
            ::SetTimer(window_, kCheckTimer, 250, nullptr);
        } else if (code == BN_CLICKED) {
            switch (id) {
            case kIdStart:
                // Start reads the three boxes as they stand when the button is clicked.
                flow_->cmdStart_Click(U16(Text(kIdNames)), U16(Text(kIdK)), U16(Text(kIdSeed)));
                break;
            case kIdStop: flow_->cmdStop_Click(); break;
            case kIdCopyLink: flow_->cmdCopyLink_Click(); break;
            case kIdOpenLink: flow_->OpenLeagueLink(U16(Text(kIdLink))); break;
            case kIdOpenMatch: OpenSelectedMatch(); break;
            default: break;
            }
        }
        return 0;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // The cell is cut to fit the list's buffer together with its NUL. For example, with
        // cchTextMax 260, a 300-character cell gives 259 characters.
        if (header->code == LVN_GETDISPINFOW) {
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
            if ((info->item.mask & LVIF_TEXT) != 0 && info->item.cchTextMax > 0) {
                cell_ = W(flow_->Cell(TableOf(static_cast<int>(header->idFrom)),
                                      static_cast<std::size_t>(info->item.iItem), info->item.iSubItem));
                const std::size_t n = std::min<std::size_t>(cell_.size(), static_cast<std::size_t>(info->item.cchTextMax - 1));
                std::copy(cell_.c_str(), cell_.c_str() + n, info->item.pszText);
                info->item.pszText[n] = L'\0';
            }
            return 0;
        }
        // The other tables have LVS_NOSORTHEADER, so only Standings sends useful column clicks.
        if (header->code == LVN_COLUMNCLICK && header->idFrom == kIdStandings) {
            flow_->SortStandings(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
            return 0;
        }
        // Activating a row, by double click or Enter, does the same as the open-match button.
        if (header->code == LVN_ITEMACTIVATE && header->idFrom == kIdMatches) {
            OpenSelectedMatch();
            return 0;
        }
        // All other notifications get the default handling.
        break;
    }
    case WM_TIMER:
        // The check timer is killed as soon as it fires, so it acts as a one-shot delay.
        if (wParam == kCheckTimer) {
            ::KillTimer(window_, kCheckTimer);
            flow_->NamesChanged(U16(Text(kIdNames)));
        } else if (wParam == kTickTimer) {
            flow_->Tick();
        }
        return 0;
    case kWakeMessage:
        flow_->Tick();
        return 0;
    // This falls through to DefWindowProc, so the default activation and focus handling still
    // takes place.
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) flow_->Form_Activate();
        break;
    // Returning 0 without calling DefWindowProc stops the default handling, which would destroy
    // the window. The window is hidden instead.
    case WM_CLOSE:
        Hide();
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace marovane::win32
