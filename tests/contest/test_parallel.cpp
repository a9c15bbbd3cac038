// A league stepped on several threads gives the very figures of one thread:
// every match in battle order, and the standings. The threads of contest
// work run below the thread that starts them, which stays as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../support/thread_place.h"
#include "contest/contest.h"
#include "contest/workers.h"

namespace marovane::contest {
namespace {

std::string Figures(const LeagueRun& run) {
    std::ostringstream text;
    for (const Match& m : run.Matches()) {
        text << m.p1 << ',' << m.p2 << ',' << int{m.winner} << ',' << m.votes[0] << ',' << m.votes[1] << ' ';
    }
    for (const Standing& s : run.Standings()) text << s.entry << ':' << s.rank << ':' << s.points << ' ';
    return text.str();
}

TEST(LeaguePair, EveryBattleAsTheRunPairsThem) {
    for (const int k : {1, 3}) {
        for (const std::size_t n : {2u, 3u, 7u}) {
            std::vector<std::u16string> names;
            for (std::size_t i = 0; i < n; ++i) names.push_back(std::u16string(1, static_cast<char16_t>(u'A' + i)));
            LeagueRun run(names, k, 1);
            run.Step(run.Total());
            for (std::size_t i = 0; i < run.Matches().size(); ++i) {
                const auto pair = LeaguePair(n, k, i);
                EXPECT_EQ(pair[0], run.Matches()[i].p1) << n << ' ' << k << ' ' << i;
                EXPECT_EQ(pair[1], run.Matches()[i].p2) << n << ' ' << k << ' ' << i;
            }
        }
    }
}

TEST(StepParallel, AThousandNamesOnSeveralThreadsAsOnOne) {
    const auto field = Field();
    const std::vector<std::u16string> names(field.begin(), field.end());
    ASSERT_EQ(names.size(), kLeagueMaxNames);
    LeagueRun one(names, 1, 5);
    one.Step(one.Total());
    LeagueRun many(names, 1, 5);
    // Slices of odd sizes, so that one ends in the middle of a pair and the
    // sequential step goes on from there.
    EXPECT_FALSE(StepParallel(many, 300001, 4));
    EXPECT_FALSE(many.Step(3));
    EXPECT_TRUE(StepParallel(many, many.Total(), 3));
    EXPECT_EQ(many.Matches().size(), one.Matches().size());
    EXPECT_EQ(Figures(many), Figures(one));
}

TEST(StepParallel, AStopKeepsOnlyWhatWasPlayedInOrder) {
    const std::vector<std::u16string> names = {u"ABCD", u"はなこ", u"Player", u"x", u"y", u"z"};
    LeagueRun whole(names, 100, 2);
    whole.Step(whole.Total());
    std::atomic<bool> stop{true};
    LeagueRun stopped(names, 100, 2);
    EXPECT_FALSE(StepParallel(stopped, stopped.Total(), 2, &stop));
    EXPECT_EQ(stopped.Played(), 0u);
    stop = false;
    EXPECT_TRUE(StepParallel(stopped, stopped.Total(), 2, &stop));
    EXPECT_EQ(Figures(stopped), Figures(whole));
}

TEST(ContestWorkers, RunBelowTheWindowsThreadAndLeaveItAsItWas) {
    using testing::ThisThreadPlace;
    using testing::WorkerPlace;
    const std::string window = ThisThreadPlace();
    ASSERT_NE(window, "unread");
    ASSERT_NE(WorkerPlace(), window) << "a worker's place is the window's own";
    struct Case {
        const char* how;
        // Runs `seen` on a thread of contest work, started as the case says.
        std::function<void(const std::function<void()>&)> start;
    };
    const std::vector<Case> cases = {
        {"a worker", [](const auto& seen) { StartWorker(seen).join(); }},
        {"a worker's worker", [](const auto& seen) { StartWorker([&] { StartWorker(seen).join(); }).join(); }},
        {"a worker lowered again",
         [](const auto& seen) {
             StartWorker([&] {
                 EXPECT_TRUE(LowerThisThread());
                 seen();
             }).join();
         }},
        {"a plain thread lowering itself",
         [](const auto& seen) {
             std::thread([&] {
                 EXPECT_TRUE(LowerThisThread());
                 seen();
             }).join();
         }},
    };
    for (const Case& c : cases) {
        std::string place = "never run";
        c.start([&] { place = ThisThreadPlace(); });
        EXPECT_EQ(place, WorkerPlace()) << c.how;
        EXPECT_EQ(ThisThreadPlace(), window) << c.how;
    }
}

}  // namespace
}  // namespace marovane::contest
