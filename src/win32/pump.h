// Dispatching window messages for the game's own loops: the program's main
// loop, the battle's holds and the start-up windows' modal loops.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <functional>

namespace marovane::win32 {

// The window whose keyboard is handled like a dialog's (Tab moves the focus
// among its buttons, Space presses one) while Enter and Esc do nothing.
void SetKeyboardWindow(HWND window);

// Another window whose keyboard is a dialog's (Tab among its controls), as
// long as it lives; Enter and Esc go to its controls as usual.
void AddDialogWindow(HWND window);
void RemoveDialogWindow(HWND window);

// Handles one message taken from the queue.
void Dispatch(MSG& message);

// Handles every message waiting now. False once WM_QUIT has been taken (it
// is posted again for the loop that owns it).
bool PumpPending();

// Holds for at least `ms` milliseconds on a monotonic clock, handling
// messages meanwhile and sleeping in between: no processor time is used
// while nothing happens. Returns early only when `stop()` becomes true (the
// program is ending) or WM_QUIT arrives; 0 or less returns at once without
// handling any message.
void Hold(std::int32_t ms, const std::function<bool()>& stop);

// The monotonic clock in milliseconds, with sub-millisecond precision.
double NowMs();

}  // namespace marovane::win32
