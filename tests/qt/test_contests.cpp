// The contests window driven as a player drives it: opened from the main
// window's menu, the strength of the sheet's two names, a league of a few
// names against marovane-sim's, its standings sorted, its link copied, and
// one of its matches told on the score sheet; a long league's matches table
// filled in parts to its last row.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "contest/contest.h"
#include "fakes.h"
#include "game/battle.h"
#include "game/link.h"
#include "qt/contests_window.h"
#include "sound/recording_mci.h"

namespace marovane::testing {
namespace {

QString Cell(QTableView* table, int row, int column)
{
    return table->model()->index(row, column).data().toString();
}

// The last commentary of the battle a match's link replays.
QString LastWords(const QString& matchLink)
{
    const Link link = ReadLink(matchLink.toStdString());
    if (!link.state) {
        ADD_FAILURE() << "not a battle's link: " << matchLink.toStdString();
        return {};
    }
    GameData replay;
    replay.InitData();
    for (int i = 0; i < kPlayers; ++i) {
        replay.MakeStatus(i, link.names[static_cast<std::size_t>(i)]);
        replay.PlayerName[static_cast<std::size_t>(i)] = link.names[static_cast<std::size_t>(i)];
    }
    auto chance = GameRandom::Restore(*link.state);
    std::u16string last;
    for (const Step& step : RunBattle(replay, *chance).steps) {
        if (step.type == Step::Type::Jikkyou) {
            last = step.text;
        }
    }
    return qt::Q(last);
}

// marovane-sim's league of `names` as JSON.
QJsonObject SimLeague(const QStringList& names, int k, int seed)
{
    QProcess sim;
    sim.start(QStringLiteral(MAROVANE_SIM),
              QStringList{QStringLiteral("league")} + names +
                  QStringList{QStringLiteral("-k"), QString::number(k), QStringLiteral("--seed"),
                              QString::number(seed), QStringLiteral("--json")});
    if (!sim.waitForFinished(120000)) {
        ADD_FAILURE() << "marovane-sim did not finish";
        return {};
    }
    return QJsonDocument::fromJson(sim.readAllStandardOutput()).object();
}

class ContestsWindowTest : public ::testing::Test {
protected:
    ContestsWindowTest()
    {
        data.InitData();
        form = std::make_unique<GameWindow>(data, random, mci, pacer, QStringLiteral("1.00"));
        form->show();
    }
    ~ContestsWindowTest() override
    {
        if (auto* contests = Contests()) {
            contests->close();
        }
        form->hide();
    }

    // The menu entry, as a player picks it.
    void Pick(const char* action)
    {
        auto* item = form->findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(item, nullptr) << action;
        item->trigger();
    }
    qt::ContestsWindow* Contests() { return Find(); }
    qt::ContestsWindow* Find()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* contests = qobject_cast<qt::ContestsWindow*>(top)) {
                return contests;
            }
        }
        return nullptr;
    }
    template <typename T>
    T* Get(const char* name)
    {
        auto* widget = Find()->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    GameData data;
    GameRandom random{7};
    sound::RecordingMci mci;
    FakePacer pacer;
    std::unique_ptr<GameWindow> form;
};

// The menu is there to see above the sheet; the strength of the two names
// comes up as the contest core works it out, with its odds.
TEST_F(ContestsWindowTest, StrengthOfTheSheetsTwoNames)
{
    auto* bar = form->findChild<QMenuBar*>(QStringLiteral("MenuBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    ASSERT_EQ(bar->actions().size(), 3);
    EXPECT_EQ(bar->actions()[2]->text(), QStringLiteral(u"強さ・リーグ戦(&S)"));

    form->Flow().EnterName(0, u"ABCD");
    form->Flow().EnterName(1, u"はなこ");
    Pick("openStrength");
    ASSERT_NE(Find(), nullptr);
    EXPECT_TRUE(Find()->isVisible());
    auto* strength = Get<QTableView>("名前の強さ");
    ASSERT_EQ(strength->model()->rowCount(), 2);
    EXPECT_EQ(strength->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral(u"強さ"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Cell(strength, 1, 1) != QStringLiteral(u"計算中…"); }, 60000));
    contest::StrengthRun hanako(u"はなこ");
    hanako.Step(hanako.Total());
    EXPECT_EQ(Cell(strength, 1, 0), QStringLiteral(u"はなこ"));
    EXPECT_EQ(Cell(strength, 1, 1).remove(u','), QString::number(hanako.Score().score));
    auto* odds = Get<QTableView>("対戦の見込み");
    ASSERT_EQ(odds->model()->rowCount(), 3);
    EXPECT_EQ(Cell(odds, 0, 0), QStringLiteral(u"合計"));
    EXPECT_TRUE(Cell(odds, 0, 1).endsWith(QStringLiteral(u"%）")));
}

// A league of a few names: the standings and the matches marovane-sim gives,
// sorted by a click on a heading, the link copied, and a match told on the
// sheet exactly as its link would replay it.
TEST_F(ContestsWindowTest, ALeagueAsTheToolPlaysItAndAMatchOnTheSheet)
{
    Pick("openLeague");
    ASSERT_NE(Find(), nullptr);
    Get<QPlainTextEdit>("names")->setPlainText(QStringLiteral(u"ABCD\nはなこ\nPlayer\nみさき"));
    Get<QLineEdit>("k")->setText(QStringLiteral("2"));
    Get<QLineEdit>("seed")->setText(QStringLiteral("9"));
    QTest::mouseClick(Get<QPushButton>("start"), Qt::LeftButton);
    auto* standings = Get<QTableView>("順位表");
    EXPECT_TRUE(QTest::qWaitFor([&] { return standings->model()->rowCount() == 4; }, 60000));
    EXPECT_TRUE(Get<QPushButton>("start")->isEnabled());
    EXPECT_FALSE(Get<QPushButton>("stop")->isEnabled());

    const QJsonObject json = SimLeague(
        {QStringLiteral("ABCD"), QStringLiteral(u"はなこ"), QStringLiteral("Player"), QStringLiteral(u"みさき")}, 2, 9);
    const QJsonArray lines = json[QStringLiteral("standings")].toArray();
    ASSERT_EQ(lines.size(), 4);
    for (int r = 0; r < 4; ++r) {
        const QJsonObject line = lines[r].toObject();
        SCOPED_TRACE(r);
        EXPECT_EQ(Cell(standings, r, 0).toInt(), line[QStringLiteral("rank")].toInt());
        EXPECT_EQ(Cell(standings, r, 1), line[QStringLiteral("name")].toString());
        EXPECT_EQ(Cell(standings, r, 2).toInt(), line[QStringLiteral("wins")].toInt());
        EXPECT_EQ(Cell(standings, r, 3).toInt(), line[QStringLiteral("draws")].toInt());
        EXPECT_EQ(Cell(standings, r, 4).toInt(), line[QStringLiteral("losses")].toInt());
        EXPECT_EQ(Cell(standings, r, 5).toInt(), line[QStringLiteral("points")].toInt());
    }
    const QJsonArray played = json[QStringLiteral("matches")].toArray();
    auto* matches = Get<QTableView>("対戦一覧");
    ASSERT_EQ(matches->model()->rowCount(), played.size());
    for (int r = 0; r < played.size(); ++r) {
        const QJsonObject match = played[r].toObject();
        const int winner = match[QStringLiteral("winner")].toInt();
        EXPECT_EQ(Cell(matches, r, 1), match[QStringLiteral("p1")].toString());
        EXPECT_EQ(Cell(matches, r, 2), match[QStringLiteral("p2")].toString());
        EXPECT_EQ(Cell(matches, r, 3), winner == 0 ? QStringLiteral(u"引き分け")
                                                   : match[winner == 1 ? QStringLiteral("p1") : QStringLiteral("p2")]
                                                             .toString() + QStringLiteral(u"の勝ち"));
    }

    // The names from the top of the code order, by a click on the heading.
    QHeaderView* heading = standings->horizontalHeader();
    QTest::mouseClick(heading->viewport(), Qt::LeftButton, {},
                      QPoint(heading->sectionViewportPosition(1) + 5, heading->height() / 2));
    EXPECT_EQ(Cell(standings, 0, 1), QStringLiteral("ABCD"));
    EXPECT_EQ(Cell(standings, 3, 1), QStringLiteral(u"みさき"));
    EXPECT_EQ(heading->sortIndicatorSection(), 1);

    QTest::mouseClick(Get<QPushButton>("copyLink"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), json[QStringLiteral("link")].toString());

    // Match 6 on the sheet: the names of its link entered, and its battle told
    // from its own chance.
    matches->setCurrentIndex(matches->model()->index(5, 0));
    QTest::mouseClick(Get<QPushButton>("openMatch"), Qt::LeftButton);
    const QJsonObject sixth = played[5].toObject();
    auto* name0 = form->findChild<QLabel*>(QStringLiteral("lblPlayerName(0)"));
    auto* name1 = form->findChild<QLabel*>(QStringLiteral("lblPlayerName(1)"));
    EXPECT_EQ(name0->text(), sixth[QStringLiteral("p1")].toString());
    EXPECT_EQ(name1->text(), sixth[QStringLiteral("p2")].toString());
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lblJikkyou"))->text(),
              LastWords(sixth[QStringLiteral("link")].toString()));
    EXPECT_TRUE(form->findChild<QPushButton*>(QStringLiteral("cmdBack"))->isVisible());

    // From the result face another match goes straight on.
    matches->setCurrentIndex(matches->model()->index(0, 0));
    QTest::mouseClick(Get<QPushButton>("openMatch"), Qt::LeftButton);
    EXPECT_EQ(name0->text(), played[0].toObject()[QStringLiteral("p1")].toString());
}

// A league of 200 names, k = 1: its 39,800 matches come into the table in
// parts, the first thousand at once; a match picked before the rest came and
// one from the last rows are both the battles marovane-sim gives.
TEST_F(ContestsWindowTest, ALongLeaguesMatchesComeInPartsAndAllOpen)
{
    constexpr int kNames = 200;
    constexpr int kMatches = kNames * (kNames - 1);
    QStringList names;
    for (int i = 0; i < kNames; ++i) {
        names << qt::Q(contest::Field()[static_cast<std::size_t>(i)]);
    }
    Pick("openLeague");
    ASSERT_NE(Find(), nullptr);
    Get<QPlainTextEdit>("names")->setPlainText(names.join(QLatin1Char('\n')));
    Get<QLineEdit>("k")->setText(QStringLiteral("1"));
    Get<QLineEdit>("seed")->setText(QStringLiteral("5"));
    QTest::mouseClick(Get<QPushButton>("start"), Qt::LeftButton);
    auto* standings = Get<QTableView>("順位表");
    auto* matches = Get<QTableView>("対戦一覧");
    ASSERT_TRUE(QTest::qWaitFor([&] { return standings->model()->rowCount() == kNames; }, 120000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return matches->model()->rowCount() == kMatches; }, 60000));
    EXPECT_EQ(matches->model()->rowCount(), kMatches);

    const QJsonObject json = SimLeague(names, 1, 5);
    const QJsonArray played = json[QStringLiteral("matches")].toArray();
    ASSERT_EQ(played.size(), kMatches);
    auto* name0 = form->findChild<QLabel*>(QStringLiteral("lblPlayerName(0)"));
    auto* name1 = form->findChild<QLabel*>(QStringLiteral("lblPlayerName(1)"));
    auto* words = form->findChild<QLabel*>(QStringLiteral("lblJikkyou"));
    const auto opens = [&](int row) {
        SCOPED_TRACE(row);
        const QJsonObject match = played[row].toObject();
        EXPECT_EQ(Cell(matches, row, 1), match[QStringLiteral("p1")].toString());
        EXPECT_EQ(Cell(matches, row, 2), match[QStringLiteral("p2")].toString());
        matches->setCurrentIndex(matches->model()->index(row, 0));
        QTest::mouseClick(Get<QPushButton>("openMatch"), Qt::LeftButton);
        EXPECT_EQ(name0->text(), match[QStringLiteral("p1")].toString());
        EXPECT_EQ(name1->text(), match[QStringLiteral("p2")].toString());
        EXPECT_EQ(words->text(), LastWords(match[QStringLiteral("link")].toString()));
    };

    // Shown again as at the league's end: the first thousand rows at once,
    // the last of them opened while the rest are still to come.
    Find()->ShowRows(window::ContestTable::Matches, kMatches);
    EXPECT_EQ(matches->model()->rowCount(), 1000);
    opens(999);
    ASSERT_TRUE(QTest::qWaitFor([&] { return matches->model()->rowCount() == kMatches; }, 60000));

    // The table's last rows, reached as a player would, by Ctrl+End.
    matches->setFocus();
    QTest::keyClick(matches, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(matches->currentIndex().row(), kMatches - 1);
    opens(kMatches - 1);
    opens(kMatches - 2);
}

}  // namespace
}  // namespace marovane::testing
