// The game in Qt.
#include "platform.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "form1_window.h"
#include "pacer.h"
#include "sound/music.h"
#include "splash.h"

namespace marovane::qt {

namespace {

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

// Shows a start-up window and waits until its timer has closed it. Its timer
// runs from the moment it is made, and showing a window may run events
// (a Wayland client waits for the compositor to configure its first window):
// when the time is up before the window has finished showing, it is over
// then, where QDialog::exec() would wait for a close that has already come.
void ShowUntilClosed(QDialog& window)
{
    QEventLoop loop;
    QObject::connect(&window, &QDialog::finished, &loop, &QEventLoop::quit);
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    if (window.isVisible()) {
        loop.exec(QEventLoop::DialogExec);
    }
}

class QtPlatform final : public app::Platform {
public:
    void ShowStartWindow(app::StartWindow which, int ms) override
    {
        if (which == app::StartWindow::frmInit) {
            frmInit splash(ms);
            ShowUntilClosed(splash);
        } else {
            frmTitle title(ms);
            ShowUntilClosed(title);
        }
    }
    std::unique_ptr<app::MainWindow> MakeMainWindow() override
    {
        return std::make_unique<Form1Window>(pacer_);
    }
    int Run() override { return QApplication::exec(); }

private:
    EventLoopPacer pacer_;
};

}  // namespace

int RunGame(const Shell& shell)
{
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
    int status = 0;
    {
        QtPlatform platform;
        status = app::Main(platform, *mci, shell.splashMs);
    }
    QCoreApplication::removeTranslator(&qtJapanese);
    // The window is gone; the music device (and its thread) goes with `mci`.
    return status;
}

}  // namespace marovane::qt
