// The main window's menus, used as a player would: 早送り (the pace, kept
// between runs; 結果へ giving the same sheet as the game's own pace) and
// リンク (the battle's link copied, then opened on another window; a damaged
// link told), what a screen reader calls them, and the command line.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "fakes.h"
#include "game/link.h"
#include "qt/platform.h"
#include "sound/recording_mci.h"
#include "window/watch.h"

namespace marovane::testing {
namespace {

// Runs `answer` on the first visible top-level window of type T named
// `name` once it shows, while `act` runs (and blocks in its modal loop).
template <typename T>
bool WhileShowing(const QString& name, const std::function<void(T*)>& answer, const std::function<void()>& act)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* found = qobject_cast<T*>(window);
            if (found != nullptr && found->isVisible() && found->objectName() == name) {
                poll.stop();
                seen = true;
                answer(found);
                return;
            }
        }
    });
    poll.start();
    act();
    poll.stop();
    return seen;
}

class WatchTest : public ::testing::Test {
protected:
    WatchTest() { QSettings(QStringLiteral("marovane"), QStringLiteral("marovane")).clear(); }
    ~WatchTest() override { QSettings(QStringLiteral("marovane"), QStringLiteral("marovane")).clear(); }

    struct Player {
        explicit Player(std::uint64_t seed) : random(seed)
        {
            data.InitData();
            window = std::make_unique<GameWindow>(data, random, mci, pacer, QStringLiteral("1.00"));
            window->show();
        }
        QPushButton* Button(const QString& name) { return window->findChild<QPushButton*>(name); }
        QString Text(const QString& name) { return window->findChild<QLabel*>(name)->text(); }
        void Names(const QString& a, const QString& b)
        {
            AnswerNameDialog(Button(QStringLiteral("cmdInputName(0)")), a);
            AnswerNameDialog(Button(QStringLiteral("cmdInputName(1)")), b);
        }
        // Clicks the menu's title in the menu bar, then goes down to the item
        // with the arrow keys and takes it with Return. (A click on the item
        // itself is lost on Qt 6.8's offscreen platform, which closes the menu
        // as for a click outside it.)
        void Choose(const QString& menuName, const QString& actionName)
        {
            auto* bar = window->findChild<QMenuBar*>();
            auto* menu = window->findChild<QMenu*>(menuName);
            ASSERT_NE(bar, nullptr);
            ASSERT_NE(menu, nullptr);
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
            for (int i = 0; i < 200 && !menu->isVisible(); ++i) {
                QTest::qWait(5);
            }
            ASSERT_TRUE(menu->isVisible());
            QAction* action = menu->findChild<QAction*>(actionName);
            ASSERT_NE(action, nullptr);
            ASSERT_TRUE(action->isEnabled()) << actionName.toStdString();
            for (int i = 0; i < menu->actions().size() && menu->activeAction() != action; ++i) {
                QTest::keyClick(menu, Qt::Key_Down);
            }
            ASSERT_EQ(menu->activeAction(), action) << actionName.toStdString();
            QTest::keyClick(menu, Qt::Key_Return);
        }
        // The sheet as it stands: names, rates and the commentary box.
        QStringList Sheet()
        {
            return {Text(QStringLiteral("lblPlayerName(0)")), Text(QStringLiteral("lblPlayerName(1)")),
                    Text(QStringLiteral("lblShiji(0)")), Text(QStringLiteral("lblShiji(1)")),
                    Text(QStringLiteral("lblJikkyou"))};
        }

        GameData data;
        GameRandom random;
        sound::RecordingMci mci;
        FakePacer pacer;
        std::unique_ptr<GameWindow> window;
    };
};

// 結果へ and 4倍速 tell the same battle as the game's own pace: the same sheet
// at the end, the same link; 4倍速 holds each step a quarter as long, 結果へ
// not at all. The choice is kept for the next run.
TEST_F(WatchTest, EveryPaceEndsOnTheSameSheetAndTheChoiceIsKept)
{
    Player normal(77);
    normal.Names(QStringLiteral("ABCD"), QStringLiteral(u"はなこ"));
    normal.Button(QStringLiteral("cmdStart"))->click();
    ASSERT_TRUE(normal.Button(QStringLiteral("cmdBack"))->isVisible());
    normal.Choose(QStringLiteral("link"), QStringLiteral("copy-link"));
    const QString link = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(link.contains(QLatin1String("&r="))) << link.toStdString();

    const struct {
        const char* action;
        const char* key;
        int rate;  // 0: no hold
    } cases[] = {{"pace-4", "4", 4}, {"pace-result", "result", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        Player other(77);
        other.Choose(QStringLiteral("pace"), QString::fromLatin1(c.action));
        EXPECT_EQ(QSettings(QStringLiteral("marovane"), QStringLiteral("marovane")).value(QStringLiteral("pace")),
                  QString::fromLatin1(c.key));
        other.Names(QStringLiteral("ABCD"), QStringLiteral(u"はなこ"));
        other.Button(QStringLiteral("cmdStart"))->click();
        EXPECT_EQ(other.Sheet(), normal.Sheet());
        other.Choose(QStringLiteral("link"), QStringLiteral("copy-link"));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
        std::vector<std::int32_t> expected;
        for (const std::int32_t ms : normal.pacer.waits) {
            if (c.rate != 0) {
                expected.push_back((ms + c.rate - 1) / c.rate);
            }
        }
        EXPECT_EQ(other.pacer.waits, expected);

        // The next window opens with the choice made here.
        Player next(1);
        QAction* chosen = next.window->findChild<QAction*>(QString::fromLatin1(c.action));
        ASSERT_NE(chosen, nullptr);
        EXPECT_TRUE(chosen->isChecked());
    }
}

// The battle's link copied from one window opens that battle on another:
// the link box comes up with the clipboard's text in it, the names go in,
// and バトル開始！ tells the very same battle.
TEST_F(WatchTest, ALinkCopiedOpensTheSameBattleElsewhere)
{
    Player first(5);
    first.Names(QStringLiteral(u"ゆき"), QStringLiteral("Marovane"));
    const GameRandom::State start = first.random.Save();
    first.Button(QStringLiteral("cmdStart"))->click();
    first.Choose(QStringLiteral("link"), QStringLiteral("copy-link"));
    const QString link = QGuiApplication::clipboard()->text();
    EXPECT_EQ(link.toStdString(), "#" + *WriteLink({u"ゆき", u"Marovane"}, start));

    Player second(6);
    second.Names(QStringLiteral("A"), QStringLiteral("B"));
    second.Button(QStringLiteral("cmdStart"))->click();
    QString preset;
    const bool shown = WhileShowing<QInputDialog>(
        QStringLiteral("open-link-dialog"),
        [&](QInputDialog* dialog) {
            preset = dialog->textValue();
            EXPECT_EQ(dialog->labelText(), QStringLiteral(u"対戦のリンクを貼り付けてください"));
            dialog->accept();
        },
        [&] { second.Choose(QStringLiteral("link"), QStringLiteral("open-link")); });
    ASSERT_TRUE(shown);
    EXPECT_EQ(preset, link);
    EXPECT_FALSE(second.Button(QStringLiteral("cmdBack"))->isVisible());  // back on the setup face
    EXPECT_EQ(second.Text(QStringLiteral("lblPlayerName(0)")), QStringLiteral(u"ゆき"));
    EXPECT_EQ(second.Text(QStringLiteral("lblPlayerName(1)")), QStringLiteral("Marovane"));
    second.Button(QStringLiteral("cmdStart"))->click();
    EXPECT_EQ(second.Sheet(), first.Sheet());
}

// A damaged link is told in a message box, and what was sound is kept.
TEST_F(WatchTest, ADamagedLinkIsToldAndItsSoundNamesKept)
{
    Player player(9);
    QString told;
    const bool shown = WhileShowing<QMessageBox>(
        QStringLiteral("link-problem"),
        [&](QMessageBox* box) {
            told = box->text();
            box->accept();
        },
        [&] { player.window->OpenLink(QStringLiteral("https://example.org/#v=1&p1=C&p2=D&r=12")); });
    ASSERT_TRUE(shown);
    EXPECT_EQ(told.toStdU16String(), window::LinkProblemText(LinkProblem::BadState));
    EXPECT_EQ(player.Text(QStringLiteral("lblPlayerName(0)")), QStringLiteral("C"));
    EXPECT_EQ(player.Text(QStringLiteral("lblPlayerName(1)")), QStringLiteral("D"));
}

// A screen reader hears the menus and their items by what they say.
TEST_F(WatchTest, MenusAreHeardByTheirWords)
{
    Player player(1);
    auto* bar = player.window->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->childCount(), 3);
    EXPECT_EQ(reader->child(0)->text(QAccessible::Name), QStringLiteral(u"早送り(F)"));
    EXPECT_EQ(reader->child(1)->text(QAccessible::Name), QStringLiteral(u"リンク(L)"));
    EXPECT_EQ(reader->child(2)->text(QAccessible::Name), QStringLiteral(u"強さ・リーグ戦(S)"));
    const struct {
        const char* menu;
        QStringList items;
    } menus[] = {{"pace", {QStringLiteral(u"ふつう"), QStringLiteral(u"4倍速"), QStringLiteral(u"結果へ")}},
                 {"link", {QStringLiteral(u"この対戦のリンクをコピー"), QStringLiteral(u"リンクを開く…")}}};
    for (const auto& m : menus) {
        QAccessibleInterface* menu =
            QAccessible::queryAccessibleInterface(player.window->findChild<QMenu*>(QString::fromLatin1(m.menu)));
        ASSERT_NE(menu, nullptr);
        QStringList heard;
        for (int i = 0; i < menu->childCount(); ++i) {
            heard << menu->child(i)->text(QAccessible::Name);
        }
        EXPECT_EQ(heard, m.items);
    }
}

TEST(CommandLine, LinkGivenOrMissing)
{
    const struct {
        QStringList arguments;
        bool ok;
        std::string link;
    } cases[] = {
        {{"marovane"}, true, ""},
        {{"marovane", "--link", "https://x/#v=1&p1=A"}, true, "https://x/#v=1&p1=A"},
        {{"marovane", "--link=#v=1&p2=B"}, true, "#v=1&p2=B"},
        {{"marovane", "--link"}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        qt::Shell shell;
        QString error;
        EXPECT_EQ(qt::ReadCommandLine(c.arguments, shell, error), c.ok);
        EXPECT_EQ(shell.link, c.link);
        EXPECT_EQ(error.isEmpty(), c.ok);
    }
}

}  // namespace
}  // namespace marovane::testing
