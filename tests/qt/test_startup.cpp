// The start-up: the maker's splash, then the title, then the main window,
// never two at once; closing the main window in the middle of a battle ends
// Main with status 0 and takes the music device with it, and so does a close
// at any moment of the start-up, the switch to the main window included.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qt/platform.h"
#include "fakes.h"
#include "game/link.h"
#include "sound/recording_mci.h"
#include "qt/form1_window.h"
#include "qt/pacer.h"
#include "qt/splash.h"

namespace marovane::testing {
namespace {

// A silent music device that says when it has been destroyed.
class TrackedMci final : public sound::Mci {
public:
    TrackedMci(bool& destroyed, std::vector<std::string>& commands)
        : destroyed_(destroyed), commands_(commands) {}
    ~TrackedMci() override { destroyed_ = true; }
    std::uint32_t SendString(std::string_view command, char* buffer, std::uint32_t length) override
    {
        commands_.emplace_back(command);
        return inner_.SendString(command, buffer, length);
    }

private:
    bool& destroyed_;
    std::vector<std::string>& commands_;
    sound::RecordingMci inner_;
};

// Notes every window as it is shown (but the name dialog), with the other
// windows visible then.
class ShowWatcher final : public QObject {
public:
    struct Shown {
        QString name;
        QStringList othersVisible;
        QRect geometry;
        Qt::WindowFlags flags;
        int menuBar = 0;  // the height of the window's menu bar, if it has one
    };
    std::vector<Shown> shown;
    std::function<void(QWidget*)> onShow;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && widget != nullptr && widget->isWindow() &&
            qobject_cast<QInputDialog*>(widget) == nullptr) {
            Shown s{widget->objectName(), {}, widget->geometry(), widget->windowFlags()};
            if (auto* bar = widget->findChild<QWidget*>(QStringLiteral("MenuBar"))) {
                s.menuBar = bar->height();
            }
            for (QWidget* other : QApplication::topLevelWidgets()) {
                if (other != widget && other->isVisible()) {
                    s.othersVisible << other->objectName();
                }
            }
            shown.push_back(s);
            if (onShow) {
                onShow(widget);
            }
        }
        return false;
    }
};

TEST(StartUp, SplashThenTitleThenMainWindowAndClosingInABattleEndsMain)
{
    bool destroyed = false;
    std::vector<std::string> commands;
    qt::Shell shell;
    shell.makeMci = [&] { return std::make_unique<TrackedMci>(destroyed, commands); };
    shell.splashMs = 100;

    ShowWatcher watcher;
    QString caption;
    QStringList namesAtFirstShow;
    QString battleText;
    QString undoText;
    watcher.onShow = [&](QWidget* window) {
        if (window->objectName() != QLatin1String("Form1")) {
            return;
        }
        caption = window->windowTitle();
        // Qt's own texts (the name box's edit menu) are Japanese too.
        undoText = QCoreApplication::translate("QLineEdit", "&Undo");
        for (int p = 0; p < 2; ++p) {
            namesAtFirstShow << window->findChild<QLabel*>(QStringLiteral("lblPlayerName(%1)").arg(p))->text();
        }
        // Two names, a battle, and the close box inside its 5-second opening.
        QTimer::singleShot(0, window, [window, &battleText] {
            AnswerNameDialog(window->findChild<QPushButton*>(QStringLiteral("cmdInputName(0)")), QStringLiteral("ABCD"));
            AnswerNameDialog(window->findChild<QPushButton*>(QStringLiteral("cmdInputName(1)")), QStringLiteral("A"));
            QTimer::singleShot(200, window, &QWidget::close);
            window->findChild<QPushButton*>(QStringLiteral("cmdStart"))->click();
            battleText = window->findChild<QLabel*>(QStringLiteral("lblJikkyou"))->text();
        });
    };
    qApp->installEventFilter(&watcher);
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });  // never hang
    const int status = qt::RunGame(shell);
    qApp->removeEventFilter(&watcher);

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(destroyed);
    ASSERT_EQ(watcher.shown.size(), 3u);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QString names[] = {QStringLiteral("frmInit"), QStringLiteral("frmTitle"), QStringLiteral("Form1")};
    // The main window: the score sheet under its menu bar.
    EXPECT_GT(watcher.shown.size() == 3 ? watcher.shown[2].menuBar : 0, 10);
    const QSize sizes[] = {{97, 129}, {341, 197}, {508, 518}};
    for (int i = 0; i < 3; ++i) {
        const auto& s = watcher.shown[i];
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(s.name, names[i]);
        EXPECT_TRUE(s.othersVisible.isEmpty()) << s.othersVisible.join(',').toStdString();
        EXPECT_EQ(s.geometry.size() - QSize(0, s.menuBar), sizes[i]);  // the score sheet under its menu bar
        EXPECT_LE((s.geometry.center() - screen.center()).manhattanLength(), 2);  // centred
        if (i < 2) {
            // Borderless, and a splash screen is kept out of the taskbar.
            EXPECT_TRUE(s.flags & Qt::FramelessWindowHint);
            EXPECT_EQ(s.flags & Qt::WindowType_Mask, Qt::SplashScreen);
        }
    }
    EXPECT_EQ(caption, QStringLiteral(u"Marovane Ver1.00 --- © 2026 Marovane Project"));
    EXPECT_EQ(namesAtFirstShow, (QStringList{QString(), QString()}));
    EXPECT_EQ(undoText, QStringLiteral(u"元に戻す(&U)"));
    // The battle ended on its opening line.
    EXPECT_EQ(battleText, QStringLiteral(u"ABCD vs A\r\n\r\nバトルスタート！！"));
    // The setup tune, then the battle tune, stopped on closing.
    ASSERT_EQ(commands.size(), 12u);
    EXPECT_TRUE(commands[2].find("bgm2.mid") != std::string::npos) << commands[2];
    EXPECT_TRUE(commands[8].find("bgm1.mid") != std::string::npos) << commands[8];
    EXPECT_EQ(std::vector<std::string>(commands.end() - 2, commands.end()),
              (std::vector<std::string>{"stop midifile ", "close midifile"}));
}

// A close from the window system (the close box's message) reaches a
// window's QWindow now, as one in the middle of the event turn does.
void CloseNow(QWidget* window)
{
    QCloseEvent close;
    QCoreApplication::sendEvent(window->windowHandle(), &close);
}

// The close in each moment of the start-up, the switch from the title to the
// main window above all: the game ends with status 0 at once, no window
// opens after the close and the music device goes with it.
TEST(StartUp, ACloseAtAnyMomentOfTheStartUpEndsTheGame)
{
    enum class When {
        AsItShows,        // events run as the window shows
        InItsTimersTurn,  // in the turn its timer closes it, just after
        AfterItsTimer,    // on its way as the timer closed it: handled in a later turn
    };
    struct Case {
        const char* window;
        When when;
        QStringList shown;
    };
    const QStringList splash{QStringLiteral("frmInit")};
    const QStringList title{QStringLiteral("frmInit"), QStringLiteral("frmTitle")};
    const QStringList all{QStringLiteral("frmInit"), QStringLiteral("frmTitle"), QStringLiteral("Form1")};
    const Case cases[] = {
        {"frmInit", When::AsItShows, splash},
        {"frmInit", When::InItsTimersTurn, splash},
        {"frmInit", When::AfterItsTimer, title},
        {"frmTitle", When::AsItShows, title},
        {"frmTitle", When::InItsTimersTurn, title},
        {"frmTitle", When::AfterItsTimer, all},
        {"Form1", When::AsItShows, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.window << " " << static_cast<int>(c.when));
        bool destroyed = false;
        std::vector<std::string> commands;
        qt::Shell shell;
        shell.makeMci = [&] { return std::make_unique<TrackedMci>(destroyed, commands); };
        shell.splashMs = 50;
        ShowWatcher watcher;
        watcher.onShow = [&c](QWidget* window) {
            if (window->objectName() != QLatin1String(c.window)) {
                return;
            }
            if (c.when == When::AsItShows) {
                CloseNow(window);
                return;
            }
            // Connected after the window's own Timer1_Timer, so it runs
            // right after the window has closed itself.
            auto* timer = window->findChild<qt::FullTimer*>(QStringLiteral("Timer1"));
            ASSERT_NE(timer, nullptr);
            QObject::connect(timer, &qt::FullTimer::Elapsed, window, [window, when = c.when] {
                if (when == When::InItsTimersTurn) {
                    CloseNow(window);
                } else {
                    QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent);
                }
            });
        };
        qApp->installEventFilter(&watcher);
        // A close that is lost leaves the game running: it is stopped here.
        QTimer hung;
        hung.setSingleShot(true);
        QObject::connect(&hung, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        hung.start(10000);
        const int status = qt::RunGame(shell);
        hung.stop();
        qApp->removeEventFilter(&watcher);

        EXPECT_EQ(status, 0);
        EXPECT_TRUE(destroyed);
        QStringList shown;
        for (const auto& s : watcher.shown) {
            shown << s.name;
        }
        EXPECT_EQ(shown, c.shown);
        if (c.shown.contains(QStringLiteral("Form1"))) {
            // The setup tune, stopped as the window closed.
            ASSERT_GE(commands.size(), 2u);
            EXPECT_EQ(std::vector<std::string>(commands.end() - 2, commands.end()),
                      (std::vector<std::string>{"stop midifile ", "close midifile"}));
        } else {
            EXPECT_TRUE(commands.empty());
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
        }
    }
}

// `marovane --link LINK`: the main window opens with the link's battle on
// the sheet, both names entered and the chance set, so the battle's link
// copied from the menu is the one given.
TEST(StartUp, ALinkGivenAtStartOpensItsBattleOnTheSheet)
{
    const GameRandom::State state = GameRandom(4242).Save();
    const std::string fragment = *WriteLink({u"ゆき", u"Marovane"}, state);
    qt::Shell shell;
    shell.makeMci = [] { return std::make_unique<sound::RecordingMci>(); };
    shell.splashMs = 50;
    ASSERT_TRUE([&] {
        QString error;
        return qt::ReadCommandLine({QStringLiteral("marovane"), QStringLiteral("--link"),
                                    QString::fromStdString("https://example.org/m/#" + fragment)},
                                   shell, error);
    }());

    ShowWatcher watcher;
    QStringList names;
    QString copied;
    watcher.onShow = [&](QWidget* window) {
        if (window->objectName() != QLatin1String("Form1")) {
            return;
        }
        QTimer::singleShot(200, window, [window, &names, &copied] {
            for (int p = 0; p < 2; ++p) {
                names << window->findChild<QLabel*>(QStringLiteral("lblPlayerName(%1)").arg(p))->text();
            }
            QGuiApplication::clipboard()->clear();
            // The リンク menu opened, and its first item chosen.
            auto* menu = window->findChild<QMenu*>(QStringLiteral("link"));
            menu->popup(window->mapToGlobal(QPoint(0, 0)));
            window->findChild<QAction*>(QStringLiteral("copy-link"))->trigger();
            menu->hide();
            copied = QGuiApplication::clipboard()->text();
            window->close();
        });
    };
    qApp->installEventFilter(&watcher);
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });  // never hang
    const int status = qt::RunGame(shell);
    qApp->removeEventFilter(&watcher);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(names, QStringList({QStringLiteral(u"ゆき"), QStringLiteral("Marovane")}));
    EXPECT_EQ(copied.toStdString(), "https://example.org/m/#" + fragment);
}

// Each start-up window closes itself when its timer fires. A screen reader
// hears what it is, the game starting, and no name of the code.
TEST(StartUp, StartWindowsShowTheirArtAndCloseThemselves)
{
    qt::frmInit splash(50);
    EXPECT_EQ(Heard(&splash), QStringLiteral(u"Marovane 起動中"));
    EXPECT_EQ(Heard(&splash, QAccessible::Description), QString());
    EXPECT_EQ(splash.exec(), QDialog::Accepted);
    const QImage image = splash.grab().toImage();
    ASSERT_EQ(image.size(), QSize(97, 129));
    EXPECT_EQ(image.pixelColor(0, 0), splash.palette().color(QPalette::WindowText));  // the outline
    EXPECT_EQ(image.pixelColor(96, 64), splash.palette().color(QPalette::WindowText));
    EXPECT_NE(image.pixelColor(48, 50), QColor(128, 128, 128));  // the logo, not the bare grey

    qt::frmTitle title(50);
    EXPECT_EQ(Heard(&title), QStringLiteral(u"Marovane 起動中"));
    EXPECT_EQ(Heard(&title, QAccessible::Description), QString());
    EXPECT_EQ(title.exec(), QDialog::Accepted);
    auto* picture = title.findChild<QLabel*>(QStringLiteral("Picture1"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(Heard(picture), QStringLiteral("Marovane"));
    EXPECT_EQ(Heard(picture, QAccessible::Description), QString());
    EXPECT_EQ(picture->pixmap().size(), QSize(320, 128));
    EXPECT_EQ(picture->pos(), QPoint(8, 8));
    EXPECT_EQ(picture->contentsRect().size(), QSize(320, 128));
    auto* credit = title.findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(credit, nullptr);
    EXPECT_EQ(credit->text(), QStringLiteral(u"© 2026 Marovane Project"));
    EXPECT_EQ(credit->geometry(), QRect(8, 152, 321, 25));
    EXPECT_TRUE(credit->font().italic());
    EXPECT_EQ(credit->font().pixelSize(), 24);
}

// Each start-up window stays its whole time, measured from the moment it is
// made, and Esc does not skip it; closing it through the window system (the
// close message, Alt+F4) closes it at once, noted as a close.
TEST(StartUp, StartWindowsStayTheirWholeTimeWhateverEscSays)
{
    constexpr int kMs = 150;
    auto make = [](int which, int ms) -> std::unique_ptr<qt::StartWindow> {
        if (which == 0) {
            return std::make_unique<qt::frmInit>(ms);
        }
        return std::make_unique<qt::frmTitle>(ms);
    };
    for (int which = 0; which < 2; ++which) {
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(::testing::Message() << (which == 0 ? "frmInit" : "frmTitle") << " run " << run);
            QElapsedTimer clock;
            clock.start();
            const std::unique_ptr<qt::StartWindow> window = make(which, kMs);
            bool sawEsc = false;
            QTimer::singleShot(20, window.get(), [&] {
                QTest::keyClick(window.get(), Qt::Key_Escape);
                QTest::keyClick(window.get(), Qt::Key_Escape);
                sawEsc = window->isVisible();
            });
            EXPECT_EQ(window->exec(), QDialog::Accepted);  // closed by its timer
            EXPECT_GE(clock.elapsed(), kMs);
            EXPECT_TRUE(sawEsc) << "gone before Esc was even pressed";
            EXPECT_FALSE(window->Closed());
        }

        QElapsedTimer clock;
        clock.start();
        const std::unique_ptr<qt::StartWindow> window = make(which, 60000);
        QTimer::singleShot(20, window.get(), &QWidget::close);
        EXPECT_EQ(window->exec(), QDialog::Rejected);
        EXPECT_LT(clock.elapsed(), 30000);
        EXPECT_TRUE(window->Closed());
    }
}

}  // namespace
}  // namespace marovane::testing
