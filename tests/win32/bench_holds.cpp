// The pause behind every commentary step on Windows, under Wine: how much
// longer than asked each hold lasts, with a window up and a one-second timer
// running as in a battle. Prints figures; asserts nothing.
//
//   bench_holds.exe [HOLDS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "win32/pump.h"

int wmain(int argc, wchar_t** argv) {
    const int holds = argc >= 2 ? _wtoi(argv[1]) : 200;
    HWND window = ::CreateWindowExW(0, L"STATIC", L"hold", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                    nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetTimer(window, 1, 1000, nullptr);
    std::vector<double> over;
    double shortest = 1e9;
    for (int i = 0; i < holds; ++i) {
        const int ms = 20 + (i % 5) * 10;  // 20 to 60 ms
        const double start = marovane::win32::NowMs();
        marovane::win32::Hold(ms, nullptr);
        const double took = marovane::win32::NowMs() - start;
        over.push_back(took - ms);
        shortest = std::min(shortest, took - ms);
    }
    std::sort(over.begin(), over.end());
    double sum = 0;
    for (double o : over) sum += o;
    std::printf("holds: %d of 20-60 ms; overshoot mean %.2f ms, median %.2f ms, 99th %.2f ms, longest %.2f ms; "
                "shortest margin %.3f ms (never short: %s)\n",
                holds, sum / holds, over[over.size() / 2], over[over.size() * 99 / 100], over.back(), shortest,
                shortest >= 0 ? "yes" : "NO");
    ::DestroyWindow(window);
    return 0;
}
