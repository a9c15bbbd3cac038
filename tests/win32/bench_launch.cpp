// How long a program takes under Wine from its launch to its first window
// painted, for the game's splash and for a bare Win32 window measured in the
// same run as the reference:
//
//   bench_launch.exe PROGRAM.exe WINDOW_CLASS [RUNS]
//   bench_launch.exe --bare          (the reference window itself)
//
// A window counts as painted once it is visible and its thread answers a
// message: both programs paint their first window before they take any.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double NowMs() {
    LARGE_INTEGER f, n;
    ::QueryPerformanceFrequency(&f);
    ::QueryPerformanceCounter(&n);
    return static_cast<double>(n.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

LRESULT CALLBACK BareProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(window, &ps);
        ::FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)));
        ::EndPaint(window, &ps);
        return 0;
    }
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

int Bare() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = BareProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BareWindow";
    ::RegisterClassW(&wc);
    HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"BareWindow", L"", WS_POPUP, 100, 100, 97, 129, nullptr,
                                    nullptr, wc.hInstance, nullptr);
    ::ShowWindow(window, SW_SHOW);
    ::UpdateWindow(window);
    ::SetTimer(window, 1, 1000, nullptr);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER) ::DestroyWindow(window);
        ::DispatchMessageW(&message);
    }
    return 0;
}

double LaunchOnce(const std::wstring& program, const std::wstring& args, const wchar_t* windowClass) {
    std::wstring commandLine = L"\"" + program + L"\" " + args;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const double start = NowMs();
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        return -1;
    }
    double painted = -1;
    while (NowMs() - start < 30000) {
        HWND window = ::FindWindowW(windowClass, nullptr);
        DWORD_PTR ignored;
        if (window != nullptr && ::IsWindowVisible(window) &&
            ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored)) {
            painted = NowMs() - start;
            break;
        }
        ::Sleep(1);
    }
    ::TerminateProcess(process.hProcess, 0);
    ::WaitForSingleObject(process.hProcess, 5000);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return painted;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 && std::wstring(argv[1]) == L"--bare") return Bare();
    if (argc < 3) {
        std::printf("usage: bench_launch PROGRAM.exe WINDOW_CLASS [RUNS]\n");
        return 2;
    }
    wchar_t self[MAX_PATH], game[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    ::GetFullPathNameW(argv[1], MAX_PATH, game, nullptr);
    const int runs = argc >= 4 ? _wtoi(argv[3]) : 5;
    std::vector<double> bare, target;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(LaunchOnce(self, L"--bare", L"BareWindow"));
        target.push_back(LaunchOnce(game, L"", argv[2]));
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("launch to first window painted, median of %d: bare Win32 window %.0f ms, game splash %.0f ms\n", runs,
                median(bare), median(target));
    return 0;
}
