// The contests window's flow against a window with no toolkit: what is
// shown and said for the strength of the sheet's names, a league from its
// entry to its standings, a stop, bad entries, a league link, and a match
// handed to the sheet; and the work's threads below the window's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/thread_place.h"
#include "contest/contest.h"
#include "game/link.h"
#include "game/utf.h"
#include "window/contests.h"

namespace marovane::testing {
namespace {

using window::ContestButton;
using window::ContestField;
using window::ContestFlow;
using window::ContestTable;
using window::ContestText;

class FakeContestView final : public window::ContestView {
public:
    void SetText(ContestText which, const std::u16string& text) override { texts[which] = text; }
    void SetEnabled(ContestButton which, bool on) override { enabled[which] = on; }
    void SetProgress(bool on, double fraction) override
    {
        progressShown = on;
        progress.push_back(fraction);
    }
    void ShowRows(ContestTable table, std::size_t n) override { rows[table] = n; }
    void SetSortMark(int column, bool up) override { sort = {column, up}; }
    void SetLeagueEntry(const std::u16string& n, const std::u16string& kText, const std::u16string& s) override
    {
        names = n;
        k = kText;
        seed = s;
    }
    void Focus(ContestField field) override { focus.push_back(field); }
    void Copy(const std::u16string& text) override { copied = text; }
    void Announce(const std::u16string& text) override { announced.push_back(text); }
    void SetTicking(bool on) override { ticking = on; }
    void Wake() override
    {
        // From the work's own thread: where it stands with the scheduler.
        const std::lock_guard<std::mutex> lock(wakers);
        wokenFrom.push_back(ThisThreadPlace());
        ++woken;
    }

    std::map<ContestText, std::u16string> texts;
    std::map<ContestButton, bool> enabled;
    std::map<ContestTable, std::size_t> rows;
    std::vector<double> progress;
    bool progressShown = false;
    std::pair<int, bool> sort{-1, false};
    std::u16string names, k, seed, copied;
    std::vector<ContestField> focus;
    std::vector<std::u16string> announced;
    bool ticking = false;
    std::atomic<int> woken{0};
    std::mutex wakers;
    std::vector<std::string> wokenFrom;
};

class ContestsTest : public ::testing::Test {
protected:
    // Ticks as the front end's timer would until the flow has nothing left
    // to do.
    void Settle()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (view.ticking && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            flow.Tick();
        }
        ASSERT_FALSE(view.ticking);
    }
    std::vector<std::u16string> Row(ContestTable table, std::size_t row) const
    {
        std::vector<std::u16string> cells;
        for (int c = 0; c < ContestFlow::Columns(table); ++c) cells.push_back(flow.Cell(table, row, c));
        return cells;
    }

    std::array<std::u16string, kPlayers> sheet{u"ABCD", u"はなこ"};
    std::vector<std::pair<std::array<std::u16string, kPlayers>, GameRandom::State>> shown;
    bool sheetFree = true;
    FakeContestView view;
    ContestFlow flow{view,
                     {[this] { return sheet; },
                      [this](const std::array<std::u16string, kPlayers>& n, const GameRandom::State& s) {
                          if (sheetFree) shown.emplace_back(n, s);
                          return sheetFree;
                      }},
                     2};
};

std::u16string Grouped(std::int64_t value)
{
    std::string digits = std::to_string(value);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
    return std::u16string(digits.begin(), digits.end());
}

std::u16string Percent(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", share * 100.0);
    const std::string ascii(text);
    return std::u16string(ascii.begin(), ascii.end());
}

// The strength of each name on the sheet and the odds of the pair, the
// figures of the contest core's runs, said once when they are done; the
// same names again start nothing, a name gone from the sheet leaves its row.
TEST_F(ContestsTest, StrengthAndOddsOfTheSheetsNames)
{
    flow.Form_Activate();
    EXPECT_TRUE(view.ticking);
    EXPECT_EQ(view.rows[ContestTable::Strength], 2u);
    EXPECT_EQ(view.texts[ContestText::OddsTitle], u"ABCD 対 はなこ（ABCDから見た10,000回の結果）");
    Settle();

    for (std::size_t i = 0; i < 2; ++i) {
        contest::StrengthRun run(sheet[i]);
        run.Step(run.Total());
        const auto score = run.Score();
        EXPECT_EQ(Row(ContestTable::Strength, i),
                  (std::vector<std::u16string>{sheet[i], Grouped(score.score), Grouped(score.low) + u"–" + Grouped(score.high),
                                               std::u16string(SkillName[static_cast<std::size_t>(run.Name().status.Skill)]),
                                               Percent(static_cast<double>(run.BattlesWithSkill()) / 10000.0) + u"の対戦"}));
    }
    contest::OddsRun odds(u"ABCD", u"はなこ", 10000, 1);
    odds.Step(odds.Total());
    ASSERT_EQ(view.rows[ContestTable::Odds], 3u);
    const contest::Tally tallies[] = {odds.Both(), odds.AsPlayer1(), odds.AsPlayer2()};
    for (std::size_t row = 0; row < 3; ++row) {
        const auto cells = Row(ContestTable::Odds, row);
        EXPECT_EQ(cells[1].rfind(Percent(tallies[row].Wins().share) + u"（", 0), 0u) << Utf16ToUtf8(cells[1]);
        EXPECT_EQ(cells[3].rfind(Percent(tallies[row].Losses().share) + u"（", 0), 0u) << row;
    }
    EXPECT_EQ(Row(ContestTable::Odds, 2)[0], u"Player2のとき");
    ASSERT_EQ(view.announced.size(), 1u);
    EXPECT_EQ(view.announced[0].rfind(u"名前の強さが出ました。", 0), 0u);
    EXPECT_NE(view.announced[0].find(u"はなこ"), std::u16string::npos);

    flow.Form_Activate();
    EXPECT_FALSE(view.ticking);
    sheet[1].clear();
    flow.Form_Activate();
    Settle();
    EXPECT_EQ(view.rows[ContestTable::Strength], 1u);
    EXPECT_EQ(view.rows[ContestTable::Odds], 0u);
    EXPECT_EQ(view.texts[ContestText::OddsTitle], u"");
    EXPECT_EQ(view.announced.size(), 2u);
}

// A bad k, seed or names box stops the start there, says why and puts the
// keyboard where the fault is.
TEST_F(ContestsTest, BadEntriesStartNothing)
{
    struct Case {
        std::u16string names, k, seed, status;
        ContestField focus;
    };
    const Case cases[] = {
        {u"A\nB", u"0", u"1", u"対戦回数 k は1から100までの整数にしてください。", ContestField::K},
        {u"A\nB", u"101", u"1", u"対戦回数 k は1から100までの整数にしてください。", ContestField::K},
        {u"A\nB", u"1", u"-1", u"乱数の種は0から18446744073709551615までの整数にしてください。", ContestField::Seed},
        {u"A\nB", u"1", u"18446744073709551616", u"乱数の種は0から18446744073709551615までの整数にしてください。",
         ContestField::Seed},
        {u"A\n\nA", u"1", u"1", u"", ContestField::Names},
        {u"A", u"1", u"1", u"", ContestField::Names},
    };
    for (const Case& c : cases) {
        view.focus.clear();
        view.announced.clear();
        flow.cmdStart_Click(c.names, c.k, c.seed);
        EXPECT_FALSE(flow.Running());
        EXPECT_EQ(view.texts[ContestText::LeagueStatus], c.status);
        EXPECT_EQ(view.focus, std::vector<ContestField>{c.focus});
    }
    // The repeated name, named by its line, and said as a whole.
    EXPECT_EQ(view.texts[ContestText::NameProblems], u"名前を2つ以上、1行に1つずつ入れてください。");
    view.announced.clear();
    flow.cmdStart_Click(u"A\nB\nA", u"1", u"1");
    EXPECT_EQ(view.texts[ContestText::NameProblems], u"3行目: 1行目と同じ名前です。");
    EXPECT_EQ(view.texts[ContestText::NamesCount], u"名前 3行、問題 1件（直すと開始できます）");
    ASSERT_EQ(view.announced.size(), 1u);
    EXPECT_EQ(view.announced[0], u"名前に問題が1件あります。直すまでリーグ戦は始まりません。最初の問題：3行目: 1行目と同じ名前です。");
}

// A league from its entry to its standings: the standings and matches of the
// core's league on one thread, the top three said once, sorting by any
// column and back, the link copied, and a match handed to the sheet with
// its own chance.
TEST_F(ContestsTest, ALeagueToItsStandingsAndMatches)
{
    const std::vector<std::u16string> names = {u"ABCD", u"はなこ", u"Player", u"x", u"y"};
    flow.cmdStart_Click(u"ABCD\r\nはなこ\nPlayer\n\nx\ny\n", u" 2", u"7");
    EXPECT_TRUE(flow.Running());
    EXPECT_FALSE(view.enabled[ContestButton::Start]);
    EXPECT_TRUE(view.enabled[ContestButton::Stop]);
    flow.cmdStart_Click(u"A\nB", u"1", u"1");  // a second start while one runs does nothing
    Settle();
    EXPECT_EQ(view.woken, 1);  // once, when the league was done
    EXPECT_FALSE(flow.Running());
    EXPECT_TRUE(view.enabled[ContestButton::Start]);
    EXPECT_FALSE(view.enabled[ContestButton::Stop]);
    EXPECT_FALSE(view.progressShown);

    contest::LeagueRun one(names, 2, 7);
    one.Step(one.Total());
    const auto standings = one.Standings();
    ASSERT_EQ(view.rows[ContestTable::Standings], names.size());
    ASSERT_EQ(view.rows[ContestTable::Matches], 40u);
    EXPECT_EQ(view.texts[ContestText::LeagueStatus], u"5人、40戦が終わりました。");
    for (std::size_t r = 0; r < standings.size(); ++r) {
        EXPECT_EQ(Row(ContestTable::Standings, r),
                  (std::vector<std::u16string>{Grouped(static_cast<std::int64_t>(standings[r].rank)), names[standings[r].entry],
                                               Grouped(static_cast<std::int64_t>(standings[r].wins)),
                                               Grouped(static_cast<std::int64_t>(standings[r].draws)),
                                               Grouped(static_cast<std::int64_t>(standings[r].losses)),
                                               Grouped(static_cast<std::int64_t>(standings[r].points)),
                                               Percent(standings[r].VoteShare())}));
    }
    const contest::Match& m = one.Matches()[5];
    EXPECT_EQ(Row(ContestTable::Matches, 5)[0], u"6");
    EXPECT_EQ(Row(ContestTable::Matches, 5)[1], names[m.p1]);
    EXPECT_EQ(Row(ContestTable::Matches, 5)[3],
              m.winner < 0 ? u"引き分け" : names[m.winner == 0 ? m.p1 : m.p2] + u"の勝ち");
    ASSERT_EQ(view.announced.size(), 1u);
    EXPECT_EQ(view.announced[0], u"リーグ戦が終わりました。" + Grouped(static_cast<std::int64_t>(standings[0].rank)) + u"位 " +
                                     names[standings[0].entry] + u"、" + Grouped(static_cast<std::int64_t>(standings[1].rank)) +
                                     u"位 " + names[standings[1].entry] + u"、" +
                                     Grouped(static_cast<std::int64_t>(standings[2].rank)) + u"位 " + names[standings[2].entry] + u"。");
    flow.Tick();
    EXPECT_EQ(view.announced.size(), 1u);

    // Names first in code order; again, the other way; the losses from the most.
    flow.SortStandings(1);
    EXPECT_EQ(view.sort, (std::pair<int, bool>{1, true}));
    EXPECT_EQ(flow.Cell(ContestTable::Standings, 0, 1), u"ABCD");
    EXPECT_EQ(flow.Cell(ContestTable::Standings, 4, 1), u"はなこ");
    flow.SortStandings(1);
    EXPECT_EQ(view.sort, (std::pair<int, bool>{1, false}));
    EXPECT_EQ(flow.Cell(ContestTable::Standings, 0, 1), u"はなこ");
    flow.SortStandings(4);
    EXPECT_EQ(view.sort, (std::pair<int, bool>{4, false}));
    for (std::size_t r = 1; r < names.size(); ++r) {
        EXPECT_GE(flow.Standings()[r - 1].losses, flow.Standings()[r].losses);
    }
    flow.SortStandings(0);
    EXPECT_EQ(flow.Standings().front().entry, standings.front().entry);

    flow.cmdCopyLink_Click();
    const std::string link = *contest::WriteLeagueLink(names, 2, 7);
    EXPECT_EQ(view.copied, std::u16string(link.begin(), link.end()));

    flow.OpenMatch(5);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, (std::array<std::u16string, kPlayers>{names[m.p1], names[m.p2]}));
    EXPECT_EQ(shown[0].second, one.Chance(5));
    sheetFree = false;
    flow.OpenMatch(6);
    EXPECT_EQ(view.texts[ContestText::LeagueStatus], u"メイン画面のバトルが終わってから開いてください。");
}

// A stop ends the league at once: nothing of it is shown, it is said, and a
// new one can start.
TEST_F(ContestsTest, AStopEndsTheLeagueAtOnce)
{
    std::u16string box;
    for (const std::u16string_view name : contest::Field()) box += std::u16string(name) + u"\n";
    flow.cmdStart_Click(box, u"100", u"1");  // about a hundred million battles
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    flow.Tick();
    flow.cmdStop_Click();
    EXPECT_FALSE(flow.Running());
    EXPECT_FALSE(view.ticking);
    EXPECT_FALSE(view.progressShown);
    constexpr std::u16string_view kStopped = u"中止しました（";
    EXPECT_EQ(view.texts[ContestText::LeagueStatus].rfind(kStopped, 0), 0u);
    const std::u16string& status = view.texts[ContestText::LeagueStatus];
    const std::size_t of = status.find(u" / 99,900,000 戦）。");
    ASSERT_NE(of, std::u16string::npos);
    // The workers were stopped where they were, not run to the league's end:
    // the battles played so far are a small part of the whole.
    std::int64_t played = 0;
    for (const char16_t c : status.substr(kStopped.size(), of - kStopped.size())) {
        if (c >= u'0' && c <= u'9') played = played * 10 + (c - u'0');
    }
    EXPECT_LT(played, 99'900'000 / 10);
    EXPECT_EQ(view.announced, std::vector<std::u16string>{view.texts[ContestText::LeagueStatus]});
    EXPECT_EQ(view.rows[ContestTable::Standings], 0u);
    EXPECT_TRUE(view.enabled[ContestButton::Start]);
}

// The strength test's threads and the league's run below the window's thread
// (they wake the window from their own), and the window's stays as it was.
TEST_F(ContestsTest, TheWorkRunsBelowTheWindowsThread)
{
    const std::string window = ThisThreadPlace();
    ASSERT_NE(WorkerPlace(), window) << "a worker's place is the window's own";
    flow.Form_Activate();
    Settle();
    flow.cmdStart_Click(u"ABCD\nはなこ\nPlayer\nx\ny", u"3", u"1");
    Settle();
    EXPECT_EQ(view.wokenFrom, (std::vector<std::string>{WorkerPlace(), WorkerPlace()}));
    EXPECT_EQ(ThisThreadPlace(), window);
}

// A league link fills the entry; a damaged one names what was wrong and
// keeps what was sound; text that is no league link says so.
TEST_F(ContestsTest, LeagueLinksFillTheEntry)
{
    flow.OpenLeagueLink(u"https://example.org/#league=1&v=1&k=3&s=42&n=ABCD&n=%E3%81%AF%E3%81%AA%E3%81%93");
    EXPECT_EQ(view.names, u"ABCD\nはなこ\n");
    EXPECT_EQ(view.k, u"3");
    EXPECT_EQ(view.seed, u"42");
    EXPECT_EQ(view.texts[ContestText::NameProblems], u"");
    EXPECT_EQ(view.texts[ContestText::NamesCount], u"名前 2行");

    flow.OpenLeagueLink(u"league=1&v=1&k=0&n=A&n=A&n=B");
    EXPECT_EQ(view.names, u"A\nB\n");
    EXPECT_EQ(view.k, u"1");
    EXPECT_EQ(view.texts[ContestText::NameProblems],
              contest::DescribeLeagueLinkProblem(contest::ReadLeagueLink("league=1&v=1&k=0&n=A&n=A&n=B").problems[0]) + u"\n" +
                  contest::DescribeLeagueLinkProblem(contest::ReadLeagueLink("league=1&v=1&k=0&n=A&n=A&n=B").problems[1]));

    view.focus.clear();
    flow.OpenLeagueLink(u"v=1&p1=A&p2=B");
    EXPECT_EQ(view.texts[ContestText::NameProblems], u"リーグのリンクではありません。");
    EXPECT_EQ(view.focus, std::vector<ContestField>{ContestField::Link});
}

}  // namespace
}  // namespace marovane::testing
