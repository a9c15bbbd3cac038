// Speech for a blind player on Windows: a text handed to the screen reader
// (Narrator, NVDA) as a UI Automation notification from a window, queued
// politely after what it is saying. Windows 10 1709 and later have it;
// older systems and Wine lack the functions, and then nothing happens.
#pragma once

#include <windows.h>

#include <string>

namespace marovane::win32 {

// Has the screen reader say `text`, raised from `control` (the main
// window). Returns at once; does nothing when `text` is empty, when `control`
// is null, or where the system has no notification events.
void Narrate(HWND control, const std::u16string& text);

// True when the system offers notification events.
bool NarrationAvailable();

namespace detail {
// Where the two functions of uiautomationcore.dll are looked up; tests put
// in their own to run with and without them. Null restores the system's.
using Lookup = FARPROC (*)(const char* name);
void SetLookup(Lookup lookup);
}  // namespace detail

}  // namespace marovane::win32
