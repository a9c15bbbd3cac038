// Marovane on Windows: a name-decided performance battle for two.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "app/program.h"
#include "platform.h"
#include "sound/music.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    marovane::win32::InitControls();
    std::string link;
    if (!marovane::win32::ReadCommandLine(::GetCommandLineW(), link)) {
        ::MessageBoxW(nullptr, L"--link のあとにリンクを書いてください。", L"Marovane", MB_OK | MB_ICONWARNING);
        return 2;
    }
    const auto mci = marovane::sound::CreateSystemMci();
    marovane::win32::WinPlatform platform;
    return marovane::win32::RunGame(platform, *mci, link);
}
