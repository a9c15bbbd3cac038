// The game in Qt.
#include "platform.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QTranslator>

#include "form1_window.h"
#include "pacer.h"
#include "sound/music.h"
#include "splash.h"

#include <memory>
#include <vector>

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

// Shows a start-up window and waits until its timer has closed it; false
// when it was closed otherwise. Its timer runs from the moment it is made,
// and showing a window may run events (a Wayland client waits for the
// compositor to configure its first window): when the time is up before the
// window has finished showing, it is over then, where QDialog::exec() would
// wait for a close that has already come. A close that comes in the same
// turn as the timer counts.
bool ShowUntilClosed(StartWindow& window)
{
    QEventLoop loop;
    QObject::connect(&window, &QDialog::finished, &loop, &QEventLoop::quit);
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    if (window.isVisible()) {
        loop.exec(QEventLoop::DialogExec);
    }
    return window.result() == QDialog::Accepted && !window.Closed();
}

class QtPlatform final : public app::Platform {
public:
    bool ShowStartWindow(app::StartWindow which, int ms) override
    {
        std::unique_ptr<StartWindow> window;
        if (which == app::StartWindow::frmInit) {
            window = std::make_unique<frmInit>(ms);
        } else {
            window = std::make_unique<frmTitle>(ms);
        }
        if (!ShowUntilClosed(*window) || closeCame_) {
            return false;
        }
        // Its time is up and it is hidden, but a close may still be on its
        // way to it: the player pressed its close box as it went. The window
        // is kept, hidden, so that such a close still reaches the game.
        window->onClose = [this] { CloseCame(); };
        gone_.push_back(std::move(window));
        return true;
    }
    std::unique_ptr<app::MainWindow> MakeMainWindow() override
    {
        auto window = std::make_unique<Form1Window>(pacer_, random_);
        window_ = window.get();
        main_ = window.get();
        return window;
    }
    int Run() override { return QApplication::exec(); }

    // The program's one source of chance, which a link opened sets.
    GameRandom* random_ = nullptr;
    Form1Window* window_ = nullptr;

private:
    // A close for a start-up window whose time was up: the close of the
    // window the player sees now.
    void CloseCame()
    {
        closeCame_ = true;
        if (main_ != nullptr) {
            main_->close();
        } else if (QWidget* showing = QApplication::activeModalWidget()) {
            showing->close();
        }
    }

    EventLoopPacer pacer_;
    std::vector<std::unique_ptr<StartWindow>> gone_;
    QPointer<Form1Window> main_;
    bool closeCame_ = false;
};

}  // namespace

bool ReadCommandLine(const QStringList& arguments, Shell& shell, QString& error)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--link")) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("--link needs a link");
                return false;
            }
            shell.link = arguments[++i].toStdString();
        } else if (argument.startsWith(QLatin1String("--link="))) {
            shell.link = argument.mid(7).toStdString();
        }
    }
    return true;
}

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
        // The program's one source of chance, seeded from the clock so that
        // every run gives different battles (a link opened sets it).
        GameRandom random(GameRandom::ClockSeed());
        QtPlatform platform;
        platform.random_ = &random;
        const std::unique_ptr<app::Session> session = app::Open(platform, *mci, random, shell.splashMs);
        if (app::Going(session.get()) && !shell.link.empty()) {
            // Once the window shows, so that what was wrong is told over it.
            QTimer::singleShot(0, platform.window_, [&platform, &shell] {
                platform.window_->OpenLink(QString::fromStdString(shell.link));
            });
        }
        status = app::Run(platform, session.get());
    }
    QCoreApplication::removeTranslator(&qtJapanese);
    // The window is gone; the music device (and its thread) goes with `mci`.
    return status;
}

}  // namespace marovane::qt
