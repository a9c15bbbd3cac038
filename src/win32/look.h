// The game's look on Windows: sizes in twips scaled to the monitor's dots per
// inch, the Japanese gothic face, centring, and UTF-16 texts for the API.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace marovane::win32 {

// 1440 twips make an inch; at 96 dpi fifteen twips make one pixel.
inline int Px(int twips, UINT dpi) { return ::MulDiv(twips, static_cast<int>(dpi), 1440); }

// The dots per inch of a window's monitor (96 before the window exists).
UINT DpiOf(HWND window);
// Of the primary monitor, for windows not yet made.
UINT SystemDpi();

// The face the game's texts use: "ＭＳ Ｐゴシック" where it exists, else
// another Japanese gothic face that Windows has (Meiryo, Yu Gothic), else one
// Wine finds on the system. Looked up once.
const std::wstring& GameFace();

// The game face at `points` (18, 14.25, 12) for `dpi`: the size in whole
// pixels at 96 dpi, scaled to the monitor.
HFONT MakeGameFont(double points, bool bold, bool italic, UINT dpi);

// The outer size of a window whose client area is `width` × `height` pixels.
SIZE OuterSize(int width, int height, DWORD style, DWORD exStyle, UINT dpi, bool menu = false);

// The place that centres `size` on the work area of the monitor nearest to
// `nearWindow` (the primary monitor when `near` is null).
POINT CentredOn(SIZE size, HWND nearWindow);

// The game's UTF-16 texts as the API's wide characters, and back.
inline std::wstring W(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }
inline std::u16string U16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

// A window's text, whole.
std::wstring TextOf(HWND window);

// Registers the window class `name` once per program: `proc`, the arrow
// cursor, the game's icon at the system's large and small sizes, and
// `background` (null where the window paints all of itself).
void RegisterGameClass(const wchar_t* name, WNDPROC proc, HBRUSH background);

}  // namespace marovane::win32
