// The program's start.
#include "module1.h"

#include <string>

#include "game/profile.h"
#include "game/random.h"

namespace marovane::app {

int Main(Platform& platform, sound::Mci& mci, int splashMs)
{
    // The program's one source of chance, seeded from the clock so that
    // every run gives different battles.
    GameRandom random(GameRandom::ClockSeed());
    const std::u16string appVersion(kAppVersion);
    GameData data;
    data.InitData();

    platform.ShowStartWindow(StartWindow::frmInit, splashMs);
    platform.ShowStartWindow(StartWindow::frmTitle, splashMs);

    const std::unique_ptr<MainWindow> view = platform.MakeMainWindow();
    window::Form1 form(data, random, mci, *view, appVersion);
    view->Attach(form);
    form.Form_Load();
    view->Show();
    return platform.Run();
}

}  // namespace marovane::app
