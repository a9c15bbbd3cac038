// The main window on Windows.
#include "form1_window.h"

#include <cmath>
#include <utility>

#include "contests_window.h"
#include "look.h"
#include "name_dialog.h"
#include "narrator.h"
#include "pump.h"
#include "resource.h"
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

}  // namespace

Form1Window::Form1Window(double holdScale) : holdScale_(holdScale) {
    RegisterGameClass(kForm1Class, Proc, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // The menu bar over the client area, which keeps the score sheet's size.
    window_ = ::CreateWindowExW(kExStyle, kForm1Class, L"", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100,
                                nullptr, MakeMainMenu(), ::GetModuleHandleW(nullptr), this);
    dpi_ = DpiOf(window_);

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
            return flow_->ShowBattle(names, chance);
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
}

std::u16string Form1Window::AskName(std::u16string_view prompt, std::u16string_view title,
                                    const std::u16string& preset) {
    if (ending_) return {};
    return U16(AskText(window_, W(std::u16string(prompt)), W(std::u16string(title)), W(preset)));
}

void Form1Window::Repaint() {
    ::RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Form1Window::Hold(std::int32_t ms) {
    if (ending_ || ms <= 0) return;
    const auto scaled = static_cast<std::int32_t>(std::lround(ms * holdScale_));
    if (scaled <= 0) {
        PumpPending();
        return;
    }
    win32::Hold(scaled, [this] { return ending_; });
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
        Command(LOWORD(wParam), HIWORD(wParam));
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
    if ((id == kMenuStrength || id == kMenuLeague) && code == 0) {
        if (ContestsWindow* contests = Contests()) contests->Open(id == kMenuLeague);
        return;
    }
    const ControlSpec* design = SpecOfId(id);
    if (design == nullptr || flow_ == nullptr || ending_) return;
    if (design->button && code == BN_CLICKED) {
        switch (design->id.ctl) {
        case Ctl::cmdInputName: flow_->cmdInputName_Click(design->id.index); break;
        case Ctl::cmdStart: flow_->cmdStart_Click(); break;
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
    const SIZE outer = OuterSize(Px(window::kForm1Client.width, dpi), Px(window::kForm1Client.height, dpi),
                                 kStyle, kExStyle, dpi, true);
    ::SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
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
