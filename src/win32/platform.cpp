// The game on Windows.
#include "platform.h"

#include <windows.h>
#include <commctrl.h>

#include <shellapi.h>

#include "form1_window.h"
#include "game/utf.h"
#include "look.h"
#include "pump.h"
#include "splash.h"
#include "window/layout.h"

namespace marovane::win32 {

void InitControls() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES;
    ::InitCommonControlsEx(&controls);
}

bool WinPlatform::ShowStartWindow(app::StartWindow which, int ms) {
    return ShowStartupWindow(which == app::StartWindow::frmInit ? StartupWindow::frmInit : StartupWindow::frmTitle, ms,
                      W(std::u16string(window::kCredit)));
}

std::unique_ptr<app::MainWindow> WinPlatform::MakeMainWindow() {
    auto window = std::make_unique<Form1Window>(holdScale_, random);
    window_ = window.get();
    return window;
}

bool ReadCommandLine(const wchar_t* commandLine, std::string& link) {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(commandLine, &count);
    if (arguments == nullptr) return true;
    bool ok = true;
    for (int i = 1; i < count; ++i) {
        const std::wstring argument = arguments[i];
        if (argument == L"--link") {
            if (i + 1 >= count) {
                ok = false;
                break;
            }
            link = Utf16ToUtf8(U16(arguments[++i]));
        } else if (argument.starts_with(L"--link=")) {
            link = Utf16ToUtf8(U16(argument.substr(7)));
        }
    }
    ::LocalFree(arguments);
    return ok;
}

int RunGame(WinPlatform& platform, sound::Mci& mci, const std::string& link) {
    // The program's one source of chance, seeded from the clock so that
    // every run gives different battles (a link opened sets it).
    GameRandom random(GameRandom::ClockSeed());
    platform.random = &random;
    const std::unique_ptr<app::Session> session = app::Open(platform, mci, random, app::kSplashMs);
    if (app::Going(session.get()) && !link.empty()) platform.Window()->OpenLink(link);
    return app::Run(platform, session.get());
}

int WinPlatform::Run() {
    MSG message;
    for (;;) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(message.wParam);
        if (got < 0) return 1;
        Dispatch(message);
    }
}

}  // namespace marovane::win32
