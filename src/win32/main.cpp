// Marovane on Windows: a name-decided performance battle for two.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "app/module1.h"
#include "platform.h"
#include "sound/music.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    marovane::win32::InitControls();
    const auto mci = marovane::sound::CreateSystemMci();
    marovane::win32::WinPlatform platform;
    return marovane::app::Main(platform, *mci);
}
