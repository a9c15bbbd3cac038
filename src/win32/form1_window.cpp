// The main window on Windows.
#include "form1_window.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "contests_window.h"
#include "look.h"
#include "name_dialog.h"
#include "narrator.h"
#include "pump.h"
#include "resource.h"
#include "game/utf.h"
#include "window/form1.h"

namespace marovane::win32 {

namespace {

using window::ControlId;
using window::ControlSpec;
using window::Ctl;

constexpr UINT_PTR kBgmCheckTimer = 1;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;

std::pair<int, int> KeyOf(ControlId id) { return {static_cast<int>(id.ctl), id.index}; }

int IdOf(const ControlSpec& design) {
    return kFirstControlId + static_cast<int>(&design - window::kForm1Controls.data());
}

const ControlSpec* SpecOfId(int id) {
    const int at = id - kFirstControlId;
    if (at < 0 || at >= static_cast<int>(window::kForm1Controls.size())) return nullptr;
    return &window::kForm1Controls[static_cast<std::size_t>(at)];
}

// The pace chosen in an earlier run, from the registry.
window::Pace StoredPace() {
    wchar_t text[16] = {};
    DWORD size = sizeof text - sizeof text[0];
    if (::RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, kPaceValue, RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS) {
        return window::Pace::Game;
    }
    const std::wstring value(text);
    return window::PaceOfKey(std::string(value.begin(), value.end()));
}

void StorePace(window::Pace pace) {
    const std::string_view key = window::ChoiceOf(pace).key;
    const std::wstring value(key.begin(), key.end());
    HKEY settings = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &settings,
                          nullptr) != ERROR_SUCCESS) {
        return;  // the choice holds for this run only
    }
    ::RegSetValueExW(settings, kPaceValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(settings);
}

// Above the score sheet, outside its client area: 早送り, the battle's pace;
// リンク, the battle's link to copy or a link to open; and 強さ・リーグ戦,
// the contests window.
HMENU MakeMenuBar() {
    HMENU bar = ::CreateMenu();
    HMENU pace = ::CreatePopupMenu();
    for (std::size_t i = 0; i < window::kPaceChoices.size(); ++i) {
        ::AppendMenuW(pace, MF_STRING, kPaceCommand + static_cast<UINT_PTR>(i),
                      W(std::u16string(window::kPaceChoices[i].label)).c_str());
    }
    ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(pace),
                  (W(std::u16string(window::kPaceTitle)) + L"(&F)").c_str());
    HMENU link = ::CreatePopupMenu();
    ::AppendMenuW(link, MF_STRING, kCopyLinkCommand, W(std::u16string(window::kCopyBattleLink)).c_str());
    ::AppendMenuW(link, MF_STRING, kOpenLinkCommand, W(std::u16string(window::kOpenLink)).c_str());
    ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(link),
                  (W(std::u16string(window::kLinkTitle)) + L"(&L)").c_str());
    AppendContestsMenu(bar);
    return bar;
}

}  // namespace

Form1Window::Form1Window(double holdScale, GameRandom* random)
    : holdScale_(holdScale), watch_(random, StoredPace(), std::string(window::BuiltPageAddress())) {
    RegisterGameClass(kForm1Class, Proc, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    window_ = ::CreateWindowExW(kExStyle, kForm1Class, L"", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100,
                                nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    dpi_ = DpiOf(window_);
    menu_ = MakeMenuBar();
    ::SetMenu(window_, menu_);
    RefreshMenu();

    for (const ControlSpec& design : window::kForm1Controls) {
        HWND control = nullptr;
        const HMENU id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdOf(design)));
        const std::wstring caption = W(std::u16string(design.caption));
        if (design.button) {
            // No default button: Enter and Esc do nothing by themselves.
            control = ::CreateWindowExW(0, L"BUTTON", caption.c_str(),
                                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | BS_PUSHBUTTON,
                                        0, 0, 1, 1, window_, id, ::GetModuleHandleW(nullptr), nullptr);
        } else {
            // Drawn here: wrapped at the width, broken at CR LF, cut at the
            // height; the hidden switch answers clicks over its whole area.
            control = ::CreateWindowExW(design.border ? WS_EX_STATICEDGE : 0, L"STATIC", caption.c_str(),
                                        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_OWNERDRAW | SS_NOTIFY, 0,
                                        0, 1, 1, window_, id, ::GetModuleHandleW(nullptr), nullptr);
        }
        controls_[KeyOf(design.id)] = control;
    }
    // The buttons on top in focus order: Tab follows it, and the back button
    // lies over the commentary box's corner.
    for (auto it = window::kFocusOrder.rbegin(); it != window::kFocusOrder.rend(); ++it) {
        ::SetWindowPos(Control(*it), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    Layout(dpi_);
}

Form1Window::~Form1Window() {
    contests_.reset();
    if (window_ != nullptr && ::IsWindow(window_)) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
    FreeFonts();
}

// Reads the sheet's names and shows a league's match there, the main window
// brought to the front.
ContestsWindow* Form1Window::Contests() {
    if (flow_ == nullptr || ending_) return nullptr;
    if (!contests_) {
        window::SheetAccess sheet;
        sheet.names = [this] { return flow_->PlayerNames(); };
        sheet.showBattle = [this](const std::array<std::u16string, kPlayers>& names, const GameRandom::State& chance) {
            ::SetForegroundWindow(window_);
            return watch_.ShowBattle(*flow_, names, chance);
        };
        contests_ = std::make_unique<ContestsWindow>(std::move(sheet));
    }
    return contests_.get();
}

HWND Form1Window::Control(ControlId id) const {
    auto it = controls_.find(KeyOf(id));
    return it != controls_.end() ? it->second : nullptr;
}

void Form1Window::Attach(window::Form1& flow) { flow_ = &flow; }

void Form1Window::Show() {
    if (ending_) return;
    RECT outer;
    ::GetWindowRect(window_, &outer);
    const POINT at = CentredOn(SIZE{outer.right - outer.left, outer.bottom - outer.top}, nullptr);
    ::SetWindowPos(window_, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetKeyboardWindow(window_);
    ::ShowWindow(window_, SW_SHOW);
    ::SetForegroundWindow(window_);
    ::SetFocus(Control(window::kFocusOrder[0]));
    ::UpdateWindow(window_);
}

void Form1Window::SetCaption(const std::u16string& text) { ::SetWindowTextW(window_, W(text).c_str()); }

void Form1Window::SetText(ControlId label, const std::u16string& text) {
    watch_.Shown(label, text);
    HWND control = Control(label);
    if (control == nullptr) return;
    ::SetWindowTextW(control, W(text).c_str());
    ::InvalidateRect(control, nullptr, TRUE);
}

void Form1Window::SetEnabled(ControlId button, bool enabled) {
    if (HWND control = Control(button)) ::EnableWindow(control, enabled ? TRUE : FALSE);
}

void Form1Window::SetVisible(ControlId button, bool visible) {
    if (HWND control = Control(button)) ::ShowWindow(control, visible ? SW_SHOWNA : SW_HIDE);
    for (const std::u16string& text : watch_.ButtonShown(button, visible)) Announce(text);
}

std::u16string Form1Window::AskName(std::u16string_view prompt, std::u16string_view title,
                                    const std::u16string& preset) {
    if (ending_) return {};
    return U16(AskText(window_, W(std::u16string(prompt)), W(std::u16string(title)), W(preset)));
}

void Form1Window::Repaint() {
    ::RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// At the pace chosen in the menu; a new choice ends the wait in progress,
// and the hold goes on at the new pace.
void Form1Window::Hold(std::int32_t ms) {
    if (ending_ || ms <= 0) return;
    watch_.Hold(ms, [this](std::int32_t wait) -> double {
        const window::Pace pace = watch_.CurrentPace();
        const auto scaled = static_cast<std::int32_t>(std::lround(wait * holdScale_));
        const double start = NowMs();
        if (scaled <= 0) {
            PumpPending();
        } else {
            win32::Hold(scaled, [this, pace] { return ending_ || watch_.CurrentPace() != pace; });
        }
        if (ending_) return 0;
        if (watch_.CurrentPace() == pace) return wait;
        return holdScale_ > 0 ? (NowMs() - start) / holdScale_ : 0;
    });
}

void Form1Window::SetMusicCheck(bool enabled) {
    if (ending_) enabled = false;
    musicCheck_ = enabled;
    if (enabled) {
        ::SetTimer(window_, kBgmCheckTimer, 1000, nullptr);
    } else {
        ::KillTimer(window_, kBgmCheckTimer);
    }
}

// The focus goes to `button` now if the window is active, else when it is
// next activated.
void Form1Window::SetFocus(window::ControlId button) {
    const HWND control = Control(button);
    if (control == nullptr) return;
    lastFocus_ = control;
    if (::GetActiveWindow() == window_) ::SetFocus(control);
}

// The screen reader hears it from the main window itself, so that two
// announcements in quick succession (the rates, then the opening line) are
// both spoken.
void Form1Window::Announce(const std::u16string& text) {
    if (watch_.HoldBack(text)) return;  // a step skipped on the way to the result
    Narrate(window_, text);
}

void Form1Window::End() {
    if (ending_) return;
    ending_ = true;
    musicCheck_ = false;
    ::KillTimer(window_, kBgmCheckTimer);
    SetKeyboardWindow(nullptr);
    if (contests_) ::ShowWindow(contests_->Handle(), SW_HIDE);
    ::DestroyWindow(window_);
    ::PostQuitMessage(0);
}

LRESULT CALLBACK Form1Window::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Form1Window*>(create->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Form1Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT Form1Window::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (lParam == 0 && HIWORD(wParam) == 0) {
            MenuCommand(LOWORD(wParam));
        } else {
            Command(LOWORD(wParam), HIWORD(wParam));
        }
        return 0;
    case WM_INITMENUPOPUP:
        RefreshMenu();
        return 0;
    case WM_DRAWITEM:
        DrawLabel(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_TIMER:
        if (wParam == kBgmCheckTimer && flow_ != nullptr && !ending_) flow_->BGM_Check_Timer();
        return 0;
    case WM_CLOSE:
        // Form_Unload: the music stops and the program ends, also in the
        // middle of a battle.
        if (flow_ != nullptr) {
            flow_->Form_Unload();
        } else {
            End();
        }
        return 0;
    case WM_ACTIVATE:
        // The focused button comes back with the window.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = ::GetFocus();
            if (focus != nullptr && ::IsChild(window_, focus)) lastFocus_ = focus;
        } else if (lastFocus_ != nullptr && ::IsWindow(lastFocus_) && ::IsWindowEnabled(lastFocus_)) {
            ::SetFocus(lastFocus_);
            return 0;
        }
        break;
    case WM_DPICHANGED: {
        Layout(HIWORD(wParam));
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DESTROY:
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

void Form1Window::Command(int id, int code) {
    const ControlSpec* design = SpecOfId(id);
    if (design == nullptr || flow_ == nullptr || ending_) return;
    if (design->button && code == BN_CLICKED) {
        switch (design->id.ctl) {
        case Ctl::cmdInputName: flow_->cmdInputName_Click(design->id.index); break;
        case Ctl::cmdStart: watch_.Start(*flow_); break;
        case Ctl::cmdBack: flow_->cmdBack_Click(); break;
        default: break;
        }
    } else if (design->id.ctl == Ctl::Label1 && code == STN_CLICKED) {
        // The hidden switch flips at a press (STN_CLICKED comes with
        // WM_LBUTTONDOWN). Its class takes double clicks (CS_DBLCLKS), so
        // Windows makes a press within the double-click time and distance
        // of a plain press WM_LBUTTONDBLCLK instead, which the switch
        // reports as STN_DBLCLK and nothing flips; the press after that is
        // plain again. A fast run of clicks flips at the first, third,
        // fifth...; clicks further apart each flip. The Qt and web front
        // ends count a double click the same way.
        flow_->Label1_Click();
    }
}

void Form1Window::MenuCommand(int id) {
    if (flow_ == nullptr || ending_) return;
    const int choice = id - kPaceCommand;
    if (choice >= 0 && choice < static_cast<int>(window::kPaceChoices.size())) {
        const window::Pace pace = window::kPaceChoices[static_cast<std::size_t>(choice)].pace;
        if (pace != watch_.CurrentPace()) {
            // The hold in progress sees the new pace at its next look.
            watch_.SetPace(pace);
            StorePace(pace);
        }
        RefreshMenu();
    } else if (id == kMenuStrength || id == kMenuLeague) {
        if (ContestsWindow* contests = Contests()) contests->Open(id == kMenuLeague);
    } else if (id == kCopyLinkCommand) {
        CopyLink();
    } else if (id == kOpenLinkCommand && !watch_.Busy()) {
        // The clipboard's text is in the box already.
        std::wstring preset;
        if (::OpenClipboard(window_)) {
            if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
                if (const auto* text = static_cast<const wchar_t*>(::GlobalLock(data))) {
                    preset = text;
                    ::GlobalUnlock(data);
                }
            }
            ::CloseClipboard();
        }
        const std::wstring text = AskText(window_, W(std::u16string(window::kOpenLinkPrompt)),
                                          W(std::u16string(window::kOpenLinkTitle)), preset);
        if (!text.empty() && !ending_) OpenLink(Utf16ToUtf8(U16(text)));
    }
}

// The pace chosen, what there is to copy, and whether a link may open.
void Form1Window::RefreshMenu() {
    const int chosen = static_cast<int>(&window::ChoiceOf(watch_.CurrentPace()) - window::kPaceChoices.data());
    ::CheckMenuRadioItem(menu_, kPaceCommand, kPaceCommand + static_cast<UINT>(window::kPaceChoices.size()) - 1,
                         kPaceCommand + static_cast<UINT>(chosen), MF_BYCOMMAND);
    const window::Watch::Shared shared = watch_.Link();
    const std::wstring copy =
        W(std::u16string(shared.battle || shared.address.empty() ? window::kCopyBattleLink : window::kCopyNamesLink));
    ::ModifyMenuW(menu_, kCopyLinkCommand, MF_BYCOMMAND | MF_STRING, kCopyLinkCommand, copy.c_str());
    ::EnableMenuItem(menu_, kCopyLinkCommand, MF_BYCOMMAND | (shared.address.empty() ? MF_GRAYED : MF_ENABLED));
    ::EnableMenuItem(menu_, kOpenLinkCommand, MF_BYCOMMAND | (watch_.Busy() ? MF_GRAYED : MF_ENABLED));
}

void Form1Window::CopyLink() {
    const window::Watch::Shared shared = watch_.Link();
    if (shared.address.empty() || !::OpenClipboard(window_)) return;
    const std::wstring text = W(shared.address);
    ::EmptyClipboard();
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL data = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* to = ::GlobalLock(data)) {
            std::memcpy(to, text.c_str(), bytes);
            ::GlobalUnlock(data);
            if (::SetClipboardData(CF_UNICODETEXT, data) == nullptr) ::GlobalFree(data);
        } else {
            ::GlobalFree(data);
        }
    }
    ::CloseClipboard();
    Announce(std::u16string(shared.battle ? window::kBattleLinkCopied : window::kNamesLinkCopied));
}

void Form1Window::OpenLink(const std::string& text) {
    if (flow_ == nullptr || ending_) return;
    const window::Watch::Opened opened = watch_.Open(*flow_, text);
    if (opened.problem != LinkProblem::None || !opened.entered || opened.message == window::kBusyWithBattle) {
        ::MessageBoxW(window_, W(opened.message).c_str(), W(std::u16string(window::kOpenLinkTitle)).c_str(),
                      MB_OK | MB_ICONWARNING);
    } else {
        Announce(opened.message);
    }
}

void Form1Window::DrawLabel(const DRAWITEMSTRUCT& item) {
    const ControlSpec* design = SpecOfId(static_cast<int>(item.CtlID));
    if (design == nullptr) return;
    HDC dc = item.hDC;
    RECT area = item.rcItem;
    ::FillRect(dc, &area, ::GetSysColorBrush(COLOR_BTNFACE));
    const std::wstring text = TextOf(item.hwndItem);
    if (text.empty()) return;
    HGDIOBJ old = ::SelectObject(dc, FontFor(design->face));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    const UINT align = design->align == window::Align::Centre ? DT_CENTER : DT_LEFT;
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
                align | DT_TOP | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    ::SelectObject(dc, old);
}

void Form1Window::Layout(UINT dpi) {
    dpi_ = dpi;
    FreeFonts();
    const int width = Px(window::kForm1Client.width, dpi), height = Px(window::kForm1Client.height, dpi);
    SIZE outer = OuterSize(width, height, kStyle, kExStyle, dpi, menu_ != nullptr);
    ::SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The menu bar lies outside the client area; should it take another
    // height than foreseen, the frame grows so that the sheet keeps its size.
    RECT client;
    ::GetClientRect(window_, &client);
    if (client.right != width || client.bottom != height) {
        outer.cx += width - client.right;
        outer.cy += height - client.bottom;
        ::SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (const ControlSpec& design : window::kForm1Controls) {
        HWND control = Control(design.id);
        ::SetWindowPos(control, nullptr, Px(design.place.left, dpi), Px(design.place.top, dpi),
                       Px(design.place.width, dpi), Px(design.place.height, dpi),
                       SWP_NOZORDER | SWP_NOACTIVATE);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(design.face)), TRUE);
    }
}

HFONT Form1Window::FontFor(const window::Face& face) {
    const auto key = std::make_tuple(face.points, face.bold, face.italic);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    HFONT font = MakeGameFont(face.points, face.bold, face.italic, dpi_);
    fonts_[key] = font;
    return font;
}

void Form1Window::FreeFonts() {
    for (auto& [key, font] : fonts_) ::DeleteObject(font);
    fonts_.clear();
}

}  // namespace marovane::win32
