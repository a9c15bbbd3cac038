// The two start-up windows: the maker's splash `frmInit` and the title
// `frmTitle`. Borderless, centred, out of the taskbar, each closed by its own
// timer; Esc does not skip them, and closing one (WM_CLOSE: Alt+F4, a close
// sent from outside) ends the program.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace marovane::win32 {

enum class StartupWindow { frmInit, frmTitle };

// The window classes, by which tests and tools find the windows (their title
// is what a screen reader says).
inline constexpr wchar_t kInitClass[] = L"frmInit";
inline constexpr wchar_t kTitleClass[] = L"frmTitle";

// Shows the window and returns true once its timer has closed it after `ms`
// milliseconds; false as soon as it was closed otherwise or WM_QUIT came
// (posted again for the program's loop). `credit` is the title window's
// credit line.
bool ShowStartupWindow(StartupWindow which, int ms, const std::wstring& credit);

}  // namespace marovane::win32
