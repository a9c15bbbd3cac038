// The name box: a modal dialog with a prompt, a one-line text field with the
// current name preset, and the buttons "OK" and "キャンセル". Enter is OK and
// Esc is Cancel.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace marovane::win32 {

// Control identifiers in the box, for tests and drivers that answer it.
inline constexpr int kNamePromptId = 100;
inline constexpr int kNameEditId = 101;

// Shows the box over `owner` and returns the text typed, or an empty text
// when it is cancelled or closed.
std::wstring AskText(HWND owner, const std::wstring& prompt, const std::wstring& title,
                     const std::wstring& preset);

}  // namespace marovane::win32
