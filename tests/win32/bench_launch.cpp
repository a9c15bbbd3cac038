// How long a program takes under Wine from its launch to its first window
// painted, for the game's splash and for a bare Win32 window measured in the
// same run as the reference:
//
//   bench_launch.exe PROGRAM.exe WINDOW_CLASS [RUNS]
//
// The reference is bench_bare_window.exe beside it: a Windows program (no
// console) that shows one popup window of the splash's size and paints it.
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
    if (argc < 3) {
        std::printf("usage: bench_launch PROGRAM.exe WINDOW_CLASS [RUNS]\n");
        return 2;
    }
    wchar_t self[MAX_PATH], game[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring bareProgram(self);
    bareProgram = bareProgram.substr(0, bareProgram.find_last_of(L'\\') + 1) + L"bench_bare_window.exe";
    ::GetFullPathNameW(argv[1], MAX_PATH, game, nullptr);
    const int runs = argc >= 4 ? _wtoi(argv[3]) : 5;
    std::vector<double> bare, target;
    for (int i = 0; i < runs; ++i) {
        // A pause after each, so that one program's end does not slow the
        // next one's start.
        bare.push_back(LaunchOnce(bareProgram, L"", L"BareWindow"));
        ::Sleep(1000);
        target.push_back(LaunchOnce(game, L"", argv[2]));
        ::Sleep(1000);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("launch to first window painted, median of %d: bare Win32 window %.0f ms, game splash %.0f ms\n", runs,
                median(bare), median(target));
    return 0;
}
