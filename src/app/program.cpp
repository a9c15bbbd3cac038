// The program: its start (the game data, the two start-up windows, then the
// main window) and the session that runs on the main window until it closes.
#include "program.h"

namespace marovane::app {

void Session::OpenMainWindow(Platform& platform, sound::Mci& mci, RandomSource& random,
                             const std::array<std::u16string, kPlayers>& names)
{
    view_ = platform.MakeMainWindow();
    form_.emplace(data_, random, mci, *view_, std::u16string(kAppVersion));
    view_->Attach(*form_);
    form_->Form_Load();
    for (int i = 0; i < kPlayers; ++i) {
        form_->EnterName(i, names[static_cast<std::size_t>(i)]);
    }
    if (!form_->Ending()) {
        view_->Show();
    }
}

std::unique_ptr<Session> Open(Platform& platform, sound::Mci& mci, RandomSource& random, int splashMs,
                              const std::array<std::u16string, kPlayers>& names)
{
    auto session = std::make_unique<Session>();
    for (const StartWindow which : {StartWindow::frmInit, StartWindow::frmTitle}) {
        if (!platform.ShowStartWindow(which, splashMs)) {
            return nullptr;  // closed: the program ends here
        }
    }
    session->OpenMainWindow(platform, mci, random, names);
    return session;
}

int Run(Platform& platform, const Session* session)
{
    // Closed during the start-up windows, or while the main window opened (a
    // toolkit may run events while it shows a window): the program has ended
    // already.
    return Going(session) ? platform.Run() : 0;
}

int Main(Platform& platform, sound::Mci& mci, int splashMs)
{
    // The program's one source of chance, seeded from the clock so that
    // every run gives different battles.
    GameRandom random(GameRandom::ClockSeed());
    const std::unique_ptr<Session> session = Open(platform, mci, random, splashMs);
    return Run(platform, session.get());
}

}  // namespace marovane::app
