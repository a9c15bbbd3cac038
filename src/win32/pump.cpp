// Dispatching window messages, and the battle's holds.
#include "pump.h"

#include <mmsystem.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace marovane::win32 {

namespace {

HWND keyboardWindow = nullptr;
std::vector<HWND> dialogWindows;

bool IsEnterOrEsc(const MSG& message) {
    switch (message.message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        return message.wParam == VK_RETURN || message.wParam == VK_ESCAPE;
    default:
        return false;
    }
}

}  // namespace

void SetKeyboardWindow(HWND window) { keyboardWindow = window; }

void AddDialogWindow(HWND window) { dialogWindows.push_back(window); }

void RemoveDialogWindow(HWND window) { std::erase(dialogWindows, window); }

void Dispatch(MSG& message) {
    if (keyboardWindow != nullptr && ::IsWindow(keyboardWindow) &&
        (message.hwnd == keyboardWindow || ::IsChild(keyboardWindow, message.hwnd))) {
        // No button of the main window answers Enter or Esc by itself.
        if (IsEnterOrEsc(message)) return;
        if (::IsDialogMessageW(keyboardWindow, &message)) return;
    }
    for (HWND dialog : dialogWindows) {
        if ((message.hwnd == dialog || ::IsChild(dialog, message.hwnd)) && ::IsDialogMessageW(dialog, &message)) return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

bool PumpPending() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        Dispatch(message);
    }
    return true;
}

double NowMs() {
    static const double perMs = [] {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / perMs;
}

void Hold(std::int32_t ms, const std::function<bool()>& stop) {
    if (ms <= 0) return;
    // Wake-ups to the millisecond while holding, not to the 15.6 ms tick.
    ::timeBeginPeriod(1);
    const double deadline = NowMs() + ms;
    for (;;) {
        if (stop && stop()) break;
        const double left = deadline - NowMs();
        if (left <= 0) break;
        // Sleep until a message comes or the time is up; never short, since
        // the clock is asked again before returning.
        const DWORD timeout = static_cast<DWORD>(std::ceil(left));
        ::MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (!PumpPending()) break;
    }
    ::timeEndPeriod(1);
}

}  // namespace marovane::win32
