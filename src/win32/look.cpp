// The game's look on Windows.
#include "look.h"

#include <cmath>
#include <vector>

#include "resource.h"
#include "window/layout.h"

namespace marovane::win32 {

namespace {

int CALLBACK FoundFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one is enough
}

bool FaceExists(const wchar_t* face) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    ::lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
    HDC screen = ::GetDC(nullptr);
    bool found = false;
    ::EnumFontFamiliesExW(screen, &wanted, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
    ::ReleaseDC(nullptr, screen);
    return found;
}

}  // namespace

UINT DpiOf(HWND window) {
    if (window == nullptr) return SystemDpi();
    const UINT dpi = ::GetDpiForWindow(window);
    return dpi != 0 ? dpi : 96;
}

UINT SystemDpi() {
    const UINT dpi = ::GetDpiForSystem();
    return dpi != 0 ? dpi : 96;
}

const std::wstring& GameFace() {
    static const std::wstring face = [] {
        // The proportional MS gothic under its Japanese and its English name,
        // then the faces every Windows 10 and 11 has, then the IPA and Noto
        // faces a Linux system gives Wine.
        const wchar_t* const candidates[] = {
            L"ＭＳ Ｐゴシック", L"MS PGothic", L"Meiryo", L"メイリオ", L"Yu Gothic", L"游ゴシック",
            L"Yu Gothic UI", L"IPAPGothic", L"IPAGothic", L"Noto Sans CJK JP", L"MS UI Gothic"};
        for (const wchar_t* candidate : candidates) {
            if (FaceExists(candidate)) return std::wstring(candidate);
        }
        return std::wstring(L"MS Shell Dlg 2");
    }();
    return face;
}

HFONT MakeGameFont(double points, bool bold, bool italic, UINT dpi) {
    // Whole pixels at 96 dpi, as on every front end, grown by the monitor's scale.
    const int height = -::MulDiv(window::FacePixels(points), static_cast<int>(dpi), 96);
    return ::CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic ? TRUE : FALSE, FALSE, FALSE,
                         SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                         DEFAULT_PITCH | FF_SWISS, GameFace().c_str());
}

SIZE OuterSize(int width, int height, DWORD style, DWORD exStyle, UINT dpi, bool menu) {
    RECT rect{0, 0, width, height};
    ::AdjustWindowRectExForDpi(&rect, style, menu ? TRUE : FALSE, exStyle, dpi);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

POINT CentredOn(SIZE size, HWND nearWindow) {
    HMONITOR monitor = nearWindow != nullptr ? ::MonitorFromWindow(nearWindow, MONITOR_DEFAULTTONEAREST)
                                       : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(monitor, &info);
    const RECT& area = info.rcWork;
    return POINT{area.left + (area.right - area.left - size.cx) / 2,
                 area.top + (area.bottom - area.top - size.cy) / 2};
}

std::wstring TextOf(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

void RegisterGameClass(const wchar_t* name, WNDPROC proc, HBRUSH background) {
    const HINSTANCE module = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (::GetClassInfoExW(module, name, &wc)) return;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = module;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.hIcon = static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(IDI_MAROVANE), IMAGE_ICON,
                                               ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0));
    wc.hIconSm = static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(IDI_MAROVANE), IMAGE_ICON,
                                                 ::GetSystemMetrics(SM_CXSMICON),
                                                 ::GetSystemMetrics(SM_CYSMICON), 0));
    wc.lpszClassName = name;
    ::RegisterClassExW(&wc);
}

}  // namespace marovane::win32
