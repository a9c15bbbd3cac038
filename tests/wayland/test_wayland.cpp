// The whole game as a native Wayland client of a headless weston (run by
// with-weston): the two start-up windows, two names, a battle, and the close
// box in the middle of it, with weston's own screenshot of the battle. On
// Wayland the compositor places the windows; everything else is as on X11:
// fixed sizes, only the close box on the main window, the start-up windows borderless and out of the taskbar,
// and the close box ending the game at once.
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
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

// The game with start-up windows of 0.1 s and music rendered but not played
// (no sound server needed).
qt::Shell QuickShell()
{
    qt::Shell shell;
    shell.splashMs = 100;
    shell.makeMci = [] {
        sound::FluidMciOptions options;
        options.renderExternally = true;
        return std::make_unique<sound::FluidMci>(options);
    };
    return shell;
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
    const qt::Shell shell = QuickShell();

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
    // No frame from the compositor or Qt: the window draws its own caption
    // bar (the next test).
    EXPECT_TRUE(main.flags & Qt::FramelessWindowHint);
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

// What a window's own caption bar showed.
struct BarSeen {
    QMargins qtFrame{-1, -1, -1, -1};  // the frame Qt drew around the window
    QStringList buttons;               // on the bar
    QString caption, title;            // the bar's text, the window's title
    int width = 0, windowWidth = 0;
    int bottom = 0;      // of the bar
    int contentTop = 0;  // the highest of the window's other controls
};

BarSeen LookAtCaptionBar(QWidget* window)
{
    BarSeen seen;
    seen.qtFrame = window->windowHandle()->frameMargins();
    seen.title = window->windowTitle();
    seen.windowWidth = window->width();
    seen.contentTop = window->height();
    auto* bar = window->findChild<QWidget*>(QStringLiteral("CaptionBar"));
    if (bar == nullptr) {
        return seen;
    }
    for (QAbstractButton* b : bar->findChildren<QAbstractButton*>()) {
        seen.buttons << b->objectName();
    }
    seen.caption = bar->accessibleName();
    seen.width = bar->width();
    seen.bottom = bar->geometry().bottom() + 1;
    for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control != bar && control->isVisible()) {
            seen.contentTop = std::min(seen.contentTop, control->y());
        }
    }
    return seen;
}

void ExpectOnlyACloseBox(const BarSeen& seen)
{
    EXPECT_EQ(seen.qtFrame, QMargins()) << "Qt drew a frame of its own";
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("CloseBox")});
    EXPECT_FALSE(seen.title.isEmpty());
    EXPECT_EQ(seen.caption, seen.title);
    EXPECT_EQ(seen.width, seen.windowWidth);
    EXPECT_GT(seen.bottom, 0);
    EXPECT_GE(seen.contentTop, seen.bottom) << "the window's controls start under the bar";
}

// Where the compositor draws no frames (weston, GNOME), Qt's stand-in frame
// offers maximise even for a window of fixed size (the main window, and the
// name dialog's fixed height), and weston ends the connection when the
// window keeps its size. Those windows ask for no frame and draw their own
// caption bar: the caption, the close box and nothing else. The dialog's
// close box cancels it; the main window's ends the game in mid-battle.
TEST(Wayland, OwnCaptionBarsWithOnlyTheCloseBox)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    const qt::Shell shell = QuickShell();
    BarSeen main, dialog;
    bool dialogOpen = true;
    QString nameBeforeCancel, nameAfterCancel;
    QSize before, afterDoubleClick;
    Qt::WindowStates states;
    QString boxAtClose, boxAtSetup;
    std::chrono::steady_clock::time_point closedAt;
    QObject context;

    // Player 1's name dialog, looked at once it has been drawn, then closed
    // with its close box.
    QTimer dialogWatch;
    dialogWatch.setInterval(20);
    QObject::connect(&dialogWatch, &QTimer::timeout, &context, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* name = qobject_cast<QInputDialog*>(window);
            if (name == nullptr || !name->isVisible()) {
                continue;
            }
            dialogWatch.stop();
            QTimer::singleShot(500, &context, [&, name] {
                dialog = LookAtCaptionBar(name);
                if (auto* box = name->findChild<QAbstractButton*>(QStringLiteral("CloseBox"))) {
                    box->click();
                }
                dialogOpen = name->isVisible();
            });
        }
    });

    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, &context, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() != QLatin1String("Form1") || !window->isVisible()) {
                continue;
            }
            watch.stop();
            QTimer::singleShot(500, &context, [&, window] {
                main = LookAtCaptionBar(window);
                auto* bar = window->findChild<QWidget*>(QStringLiteral("CaptionBar"));
                ASSERT_NE(bar, nullptr);
                // A double click on a desktop's caption bar maximises.
                before = window->size();
                const QPointF inside(20, 10);
                QMouseEvent press(QEvent::MouseButtonDblClick, inside, bar->mapToGlobal(inside),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(bar, &press);
                QTimer::singleShot(500, &context, [&, window, bar] {
                    afterDoubleClick = window->size();
                    states = window->windowHandle()->windowStates();
                    auto* box = window->findChild<QLabel*>(QStringLiteral("lblJikkyou"));
                    boxAtSetup = box->text();
                    auto* name1 = window->findChild<QPushButton*>(QStringLiteral("cmdInputName(0)"));
                    auto* name = window->findChild<QLabel*>(QStringLiteral("lblPlayerName(0)"));
                    nameBeforeCancel = name->text();
                    dialogWatch.start();
                    name1->click();
                    nameAfterCancel = name->text();
                    AnswerNameDialog(name1, QStringLiteral("ABCD"));
                    AnswerNameDialog(window->findChild<QPushButton*>(QStringLiteral("cmdInputName(1)")),
                                     QStringLiteral(u"はなこ"));
                    QTimer::singleShot(3000, &context, [&, box, bar] {
                        boxAtClose = box->text();
                        closedAt = std::chrono::steady_clock::now();
                        bar->findChild<QAbstractButton*>(QStringLiteral("CloseBox"))->click();
                    });
                    window->findChild<QPushButton*>(QStringLiteral("cmdStart"))->click();
                });
            });
        }
    });
    watch.start();
    QTimer::singleShot(60000, &context, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(qt::RunGame(shell), 0);
    const auto afterClose = std::chrono::steady_clock::now() - closedAt;

    {
        SCOPED_TRACE("main window");
        ExpectOnlyACloseBox(main);
        EXPECT_TRUE(main.title.startsWith(QStringLiteral("Marovane Ver"))) << main.title.toStdString();
    }
    {
        SCOPED_TRACE("name dialog");
        ExpectOnlyACloseBox(dialog);
        EXPECT_FALSE(dialogOpen) << "its close box did not close it";
        EXPECT_EQ(nameAfterCancel, nameBeforeCancel);
    }
    EXPECT_EQ(afterDoubleClick, before);
    EXPECT_FALSE(states & Qt::WindowMaximized);
    EXPECT_NE(boxAtClose, boxAtSetup) << "the battle was running";
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(afterClose).count(), 3000);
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
