// The game on Windows.
#include "platform.h"

#include <windows.h>
#include <commctrl.h>

#include "form1_window.h"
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
    return std::make_unique<Form1Window>(holdScale_);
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
