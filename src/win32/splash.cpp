// The start-up windows.
#include "splash.h"

#include "look.h"
#include "pump.h"
#include "resource.h"
#include "window/layout.h"

namespace marovane::win32 {

namespace {

constexpr UINT_PTR kTimer1 = 1;
constexpr int kLabel1Id = 10;

struct Splash {
    StartupWindow which;
    HBITMAP picture = nullptr;
    HFONT creditFont = nullptr;
    HWND label1 = nullptr;
    bool closed = false;  // by WM_CLOSE or WM_QUIT, not by its timer
};

// Client sizes and places in twips.
constexpr SIZE kInitSize{1455, 1935};
constexpr SIZE kTitleSize{5115, 2955};
constexpr POINT kPicture1{120, 120};
constexpr RECT kLabel1{120, 2280, 120 + 4815, 2280 + 375};

SIZE PictureSize(HBITMAP picture) {
    BITMAP info{};
    ::GetObjectW(picture, sizeof info, &info);
    return SIZE{info.bmWidth, info.bmHeight};
}

void DrawPicture(HDC dc, HBITMAP picture, int x, int y, UINT dpi) {
    const SIZE size = PictureSize(picture);
    HDC memory = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(memory, picture);
    // Whole pixels of the logo grow by the monitor's scale, kept sharp.
    ::SetStretchBltMode(dc, COLORONCOLOR);
    ::StretchBlt(dc, x, y, ::MulDiv(size.cx, dpi, 96), ::MulDiv(size.cy, dpi, 96), memory, 0, 0, size.cx,
                 size.cy, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
}

void Paint(HWND window, Splash& splash) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(window, &ps);
    const UINT dpi = DpiOf(window);
    RECT client;
    ::GetClientRect(window, &client);
    if (splash.which == StartupWindow::frmInit) {
        HBRUSH grey = ::CreateSolidBrush(RGB(128, 128, 128));
        ::FillRect(dc, &client, grey);
        ::DeleteObject(grey);
        DrawPicture(dc, splash.picture, 0, 0, dpi);
        // Shape1: a one-pixel outline in the window-text colour along the edges.
        HPEN pen = ::CreatePen(PS_SOLID, ::MulDiv(1, dpi, 96), ::GetSysColor(COLOR_WINDOWTEXT));
        HGDIOBJ oldPen = ::SelectObject(dc, pen);
        HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
        ::Rectangle(dc, 0, 0, Px(kInitSize.cx, dpi), Px(kInitSize.cy, dpi));
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, oldPen);
        ::DeleteObject(pen);
    } else {
        ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
        // Picture1 with the default sunken frame, sized to its picture.
        const SIZE size = PictureSize(splash.picture);
        const int edge = ::GetSystemMetricsForDpi(SM_CXEDGE, dpi);
        RECT frame{Px(kPicture1.x, dpi), Px(kPicture1.y, dpi), 0, 0};
        frame.right = frame.left + ::MulDiv(size.cx, dpi, 96) + 2 * edge;
        frame.bottom = frame.top + ::MulDiv(size.cy, dpi, 96) + 2 * edge;
        ::DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT);
        DrawPicture(dc, splash.picture, frame.left + edge, frame.top + edge, dpi);
    }
    ::EndPaint(window, &ps);
}

void Place(HWND window, Splash& splash, UINT dpi) {
    const SIZE twips = splash.which == StartupWindow::frmInit ? kInitSize : kTitleSize;
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
    const SIZE outer = OuterSize(Px(twips.cx, dpi), Px(twips.cy, dpi), style, exStyle, dpi);
    const POINT at = CentredOn(outer, window);
    ::SetWindowPos(window, nullptr, at.x, at.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    if (splash.label1 != nullptr) {
        if (splash.creditFont != nullptr) ::DeleteObject(splash.creditFont);
        splash.creditFont = MakeGameFont(18, false, true, dpi);
        ::SendMessageW(splash.label1, WM_SETFONT, reinterpret_cast<WPARAM>(splash.creditFont), FALSE);
        ::SetWindowPos(splash.label1, nullptr, Px(kLabel1.left, dpi), Px(kLabel1.top, dpi),
                       Px(kLabel1.right - kLabel1.left, dpi), Px(kLabel1.bottom - kLabel1.top, dpi),
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

LRESULT CALLBACK SplashProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* splash = reinterpret_cast<Splash*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE: {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        break;
    }
    case WM_PAINT:
        if (splash != nullptr) {
            Paint(window, *splash);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        return 1;  // the whole client area is painted
    case WM_CTLCOLORSTATIC: {
        // The credit line on the window's own background.
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_TIMER:
        if (wParam == kTimer1) {
            // Timer1_Timer: once only, then the window unloads itself.
            ::KillTimer(window, kTimer1);
            ::DestroyWindow(window);
            return 0;
        }
        break;
    case WM_DPICHANGED:
        if (splash != nullptr) Place(window, *splash, HIWORD(wParam));
        return 0;
    case WM_CLOSE:
        // Closed before its time: the start-up ends here. A close that comes
        // together with the timer is taken first, since Windows hands out a
        // window's WM_TIMER only when nothing else is waiting for it.
        if (splash != nullptr) splash->closed = true;
        ::DestroyWindow(window);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool ShowStartupWindow(StartupWindow which, int ms, const std::wstring& credit) {
    const wchar_t* name = which == StartupWindow::frmInit ? kInitClass : kTitleClass;
    RegisterGameClass(name, SplashProc, nullptr);
    Splash splash{which};
    splash.picture = static_cast<HBITMAP>(::LoadImageW(
        ::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(which == StartupWindow::frmInit ? IDB_MAKER : IDB_TITLE),
        IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));

    // No border, no caption, not in the taskbar. The class name is the
    // code's; the title, which nobody sees, is what a screen reader says.
    const std::wstring title = W(std::u16string(window::kStartingTitle));
    HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, name, title.c_str(), WS_POPUP | WS_CLIPCHILDREN, 0, 0, 1,
                                    1, nullptr, nullptr, ::GetModuleHandleW(nullptr), &splash);
    if (which == StartupWindow::frmTitle) {
        splash.label1 = ::CreateWindowExW(0, L"STATIC", credit.c_str(),
                                          WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX, 0, 0, 1, 1, window,
                                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLabel1Id)),
                                          ::GetModuleHandleW(nullptr), nullptr);
    }
    Place(window, splash, DpiOf(window));
    ::SetTimer(window, kTimer1, static_cast<UINT>(ms), nullptr);
    ::ShowWindow(window, SW_SHOW);
    ::UpdateWindow(window);

    // Modal: the start-up waits here until the window has unloaded itself.
    MSG message;
    while (::IsWindow(window)) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            splash.closed = true;
            ::DestroyWindow(window);
            break;
        }
        if (got < 0) {
            splash.closed = true;
            ::DestroyWindow(window);
            break;
        }
        Dispatch(message);
    }
    if (splash.picture != nullptr) ::DeleteObject(splash.picture);
    if (splash.creditFont != nullptr) ::DeleteObject(splash.creditFont);
    return !splash.closed;
}

}  // namespace marovane::win32
