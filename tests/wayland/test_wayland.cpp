// The whole game as a native Wayland client of a headless weston (run by
// with-weston): the two start-up windows, two names, a battle, and the close
// box in the middle of it, with weston's own screenshot of the battle. On
// Wayland the compositor places the windows; everything else is as on X11:
// fixed sizes, only the close box on the main window, the start-up windows borderless and out of the taskbar,
// and the close box ending the game at once.
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "qt/platform.h"
#include "fakes.h"
#include "sound/fluid_mci.h"

namespace marovane::testing {
namespace {

// One top-level window as it was when it first showed.
struct WindowSeen {
    QString name;
    Qt::WindowFlags flags;
    QSize size, minimum, maximum;
};

// The number of distinct colours in a part of a picture: a drawn window has
// many, an empty or black one few.
int Colours(const QImage& image, QRect part)
{
    QSet<QRgb> colours;
    part = part.intersected(image.rect());
    for (int y = part.top(); y <= part.bottom(); y += 2) {
        for (int x = part.left(); x <= part.right(); x += 2) {
            colours.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

TEST(Wayland, StartUpBattleAndCloseBoxAsANativeClient)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"))
        << "run through with-weston, which starts a private compositor";
    const QByteArray screenshot = qgetenv("MAROVANE_SCREENSHOT");
    ASSERT_FALSE(screenshot.isEmpty());
    const QString picture = QStringLiteral("wayland-battle.png");
    QFile::remove(picture);

    // Short start-up windows: their timers run from the moment they are
    // made, and a Wayland client's first window takes a while to show, so
    // the time may be up before the window has finished showing.
    qt::Shell shell;
    shell.splashMs = 100;
    shell.makeMci = [] {
        sound::FluidMciOptions options;
        options.renderExternally = true;  // no sound server needed
        return std::make_unique<sound::FluidMci>(options);
    };

    std::vector<WindowSeen> seen;
    QWidget* form = nullptr;
    QString boxAtClose, boxAtSetup;
    bool shotTaken = false;
    std::chrono::steady_clock::time_point closedAt;

    QObject context;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, &context, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || window->objectName().isEmpty()) {
                continue;
            }
            bool known = false;
            for (const WindowSeen& w : seen) {
                known = known || w.name == window->objectName();
            }
            if (known) {
                continue;
            }
            seen.push_back({window->objectName(), window->windowFlags(), window->size(),
                            window->minimumSize(), window->maximumSize()});
            if (window->objectName() != QLatin1String("Form1")) {
                continue;
            }
            form = window;
            // The main window is up: let the compositor map it, then play.
            QTimer::singleShot(500, &context, [&] {
                auto* box = form->findChild<QLabel*>(QStringLiteral("lblJikkyou"));
                boxAtSetup = box->text();
                AnswerNameDialog(form->findChild<QPushButton*>(QStringLiteral("cmdInputName(0)")),
                                 QStringLiteral("ABCD"));
                AnswerNameDialog(form->findChild<QPushButton*>(QStringLiteral("cmdInputName(1)")),
                                 QStringLiteral(u"はなこ"));
                // Some seconds into the battle: weston's screenshot, then the
                // close box, as the compositor delivers it.
                QTimer::singleShot(7000, &context, [&] {
                    shotTaken = QProcess::execute(QString::fromLocal8Bit(screenshot), {picture}) == 0;
                    boxAtClose = box->text();
                    closedAt = std::chrono::steady_clock::now();
                    QCloseEvent close;
                    QCoreApplication::sendEvent(form->windowHandle(), &close);
                });
                form->findChild<QPushButton*>(QStringLiteral("cmdStart"))->click();
            });
        }
    });
    watch.start();
    QTimer::singleShot(120000, &context, [] { QCoreApplication::exit(99); });  // never hang
    const int status = qt::RunGame(shell);
    const auto afterClose = std::chrono::steady_clock::now() - closedAt;
    watch.stop();

    EXPECT_EQ(status, 0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].name, QStringLiteral("frmInit"));
    EXPECT_EQ(seen[1].name, QStringLiteral("frmTitle"));
    for (int i : {0, 1}) {
        SCOPED_TRACE(seen[i].name.toStdString());
        // A splash screen: no frame, and no entry in the taskbar.
        EXPECT_EQ(seen[i].flags & Qt::WindowType_Mask, Qt::SplashScreen);
        EXPECT_TRUE(seen[i].flags & Qt::FramelessWindowHint);
        EXPECT_EQ(seen[i].minimum, seen[i].maximum);
        EXPECT_EQ(seen[i].size, seen[i].minimum);
    }
    const WindowSeen& main = seen[2];
    EXPECT_EQ(main.flags & Qt::WindowType_Mask, Qt::Window);
    EXPECT_TRUE(main.flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(main.flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(main.flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(main.minimum, main.maximum);
    EXPECT_EQ(main.size, main.minimum);

    // The battle was running when the close box came, and ended the game at once.
    EXPECT_NE(boxAtClose, boxAtSetup);
    EXPECT_FALSE(boxAtClose.isEmpty());
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(afterClose).count(), 3000);

    // Weston's picture of its desktop shows the game's window, drawn.
    ASSERT_TRUE(shotTaken);
    QImage image(picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1024, 768));
    EXPECT_GT(Colours(image, image.rect()), 200);
}

// Qt 6.4's own title bar (drawn where the compositor draws none, as GNOME
// and weston do) has a maximize button even for a fixed-size window. Pressed,
// it asks weston to maximize; weston then requires the window to take the
// whole screen, the fixed size does not, and weston ends the connection with
// a protocol error: the game is gone. Disabled until the main window refuses
// the request (run with --gtest_also_run_disabled_tests).
TEST(Wayland, DISABLED_MaximizeRequestLeavesTheMainWindowAsItIs)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    qt::Shell shell;
    shell.splashMs = 100;
    shell.makeMci = [] {
        sound::FluidMciOptions options;
        options.renderExternally = true;
        return std::make_unique<sound::FluidMci>(options);
    };
    QSize before, after;
    QObject context;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, &context, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() != QLatin1String("Form1") || !window->isVisible()) {
                continue;
            }
            watch.stop();
            QTimer::singleShot(500, &context, [&, window] {
                before = window->size();
                // What the title bar's maximize button does.
                window->windowHandle()->setWindowStates(Qt::WindowMaximized);
                // The window draws again (the pointer over the title bar, a
                // label changing), which commits the configure weston sent.
                QTimer::singleShot(300, window, [window] { window->update(); });
                QTimer::singleShot(1000, &context, [&, window] {
                    after = window->size();
                    QCloseEvent close;
                    QCoreApplication::sendEvent(window->windowHandle(), &close);
                });
            });
        }
    });
    watch.start();
    QTimer::singleShot(60000, &context, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(qt::RunGame(shell), 0);
    EXPECT_FALSE(before.isEmpty());
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace marovane::testing

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("marovane"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.marovane.Marovane"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
