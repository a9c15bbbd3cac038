// The program's start.
#include "module1.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "game/profile.h"
#include "game/random.h"
#include "sound/music.h"
#include "window/form1.h"
#include "window/pacer.h"

namespace marovane::app {

namespace {

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace

int Main(const Shell& shell)
{
    // The program's one source of chance, seeded from the clock so that
    // every run gives different battles.
    GameRandom random(GameRandom::ClockSeed());
    const QString appVersion = QString::fromUtf16(kAppVersion);
    GameData data;
    data.InitData();

    QApplication::setWindowIcon(ProgramIcon());
    // The window ends the program itself when it is closed; the start-up
    // windows closing must not.
    QApplication::setQuitOnLastWindowClosed(false);
    // The game speaks Japanese whatever the system's language, Qt's own
    // texts (the name box's menu) included.
    QTranslator qtJapanese;
    if (qtJapanese.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                        QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qtJapanese);
    }

    // The synthesiser loads in the background while the start-up windows show.
    const std::unique_ptr<sound::Mci> mci =
        shell.makeMci ? shell.makeMci() : sound::CreateSystemMci();

    {
        window::frmInit splash(shell.splashMs);
        splash.exec();
    }
    {
        window::frmTitle title(shell.splashMs);
        title.exec();
    }

    window::EventLoopPacer pacer;
    int status = 0;
    {
        window::Form1 form(data, random, *mci, pacer, appVersion);
        form.show();
        status = QApplication::exec();
    }
    // The window is gone; the music device (and its thread) goes with `mci`.
    return status;
}

}  // namespace marovane::app
