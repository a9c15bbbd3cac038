// Contests: intervals and tallies, the slots and the field's order, the fast
// battle against the whole script, leagues and their standings, match links
// that replay their battles, runs in slices, and the field pinned to the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "contest/contest.h"
#include "game/battle.h"
#include "game/link.h"
#include "game/utf.h"

namespace marovane::contest {
namespace {

TEST(Wilson, PublishedIntervals) {
    // Newcombe's worked examples of the score interval, to four places.
    struct Case {
        double successes;
        std::uint64_t trials;
        double low, high;
    };
    const Case cases[] = {
        {81, 263, 0.2553, 0.3662}, {15, 148, 0.0624, 0.1605}, {0, 20, 0.0, 0.1611},
        {1, 29, 0.0061, 0.1718},   {5, 10, 0.2366, 0.7634},   {10, 10, 0.7225, 1.0},
    };
    for (const Case& c : cases) {
        const Interval interval = Wilson(c.successes, c.trials);
        EXPECT_NEAR(interval.low, c.low, 5e-5) << c.successes << "/" << c.trials;
        EXPECT_NEAR(interval.high, c.high, 5e-5) << c.successes << "/" << c.trials;
        EXPECT_DOUBLE_EQ(interval.share, c.successes / static_cast<double>(c.trials));
    }
    const Interval none = Wilson(0, 0);
    EXPECT_EQ(none.share, 0.0);
    EXPECT_EQ(none.low, 0.0);
    EXPECT_EQ(none.high, 1.0);
}

TEST(Tally, DrawsCountHalfInTheScore) {
    const Tally tally{3, 2, 5};
    EXPECT_EQ(tally.Battles(), 10u);
    EXPECT_DOUBLE_EQ(tally.Score().share, 0.4);
    EXPECT_DOUBLE_EQ(tally.Wins().share, 0.3);
    EXPECT_DOUBLE_EQ(tally.Draws().share, 0.2);
    EXPECT_DOUBLE_EQ(tally.Losses().share, 0.5);
    EXPECT_EQ(tally + (Tally{1, 0, 1}), (Tally{4, 2, 6}));
}

// A battle function that records who met whom in which slot, and lets
// Player1 win unless one of them is named "draw".
struct Recorded {
    std::vector<std::pair<std::u16string, std::u16string>> battles;
    BattleFunction Function() {
        return [this](const Performer& p1, const Performer& p2, const GameRandom::State&) {
            battles.emplace_back(p1.name, p2.name);
            Outcome outcome;
            outcome.winner = p1.name == u"draw" || p2.name == u"draw" ? -1 : 0;
            outcome.votes = {60, 40};
            outcome.skillFired = {1, 0};
            return outcome;
        };
    }
};

TEST(OddsRun, HalfInEachSlotAndAnOddBattleToPlayer1) {
    Recorded recorded;
    OddsRun run(u"A", u"B", 7, 1, recorded.Function());
    EXPECT_TRUE(run.Step(100));
    ASSERT_EQ(recorded.battles.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(recorded.battles[i].first, i % 2 == 0 ? u"A" : u"B") << i;
    // Player1 always wins: A wins its four battles as Player1 and loses its
    // three as Player2.
    EXPECT_EQ(run.AsPlayer1(), (Tally{4, 0, 0}));
    EXPECT_EQ(run.AsPlayer2(), (Tally{0, 0, 3}));
    EXPECT_EQ(run.Both(), (Tally{4, 0, 3}));

    Recorded drawn;
    OddsRun draws(u"A", u"draw", 4, 1, drawn.Function());
    draws.Step(4);
    EXPECT_EQ(draws.Both(), (Tally{0, 4, 0}));
}

TEST(StrengthRun, MeetsTheFieldInOrderEquallyInEachSlot) {
    const auto field = Field();
    const std::uint64_t battles = 2 * field.size() * 3 + 5;
    Recorded recorded;
    StrengthRun run(u"名前", battles, 1, recorded.Function());
    run.Step(battles);
    ASSERT_EQ(recorded.battles.size(), battles);
    std::map<std::u16string, std::array<int, 2>> met;
    for (std::size_t i = 0; i < recorded.battles.size(); ++i) {
        const auto& [p1, p2] = recorded.battles[i];
        const int slot = p1 == u"名前" ? 0 : 1;
        EXPECT_EQ(slot, static_cast<int>(i % 2)) << i;
        const std::u16string& other = slot == 0 ? p2 : p1;
        EXPECT_EQ(other, field[(i / 2) % field.size()]) << i;
        ++met[other][static_cast<std::size_t>(slot)];
    }
    // Three whole walks, then the first three names again: two of them in
    // both slots, the third as the name's Player1 opponent only.
    for (std::size_t k = 0; k < field.size(); ++k) {
        const std::array<int, 2> want = k < 2 ? std::array{4, 4} : k == 2 ? std::array{4, 3} : std::array{3, 3};
        EXPECT_EQ(met[std::u16string(field[k])], want) << k;
    }
    EXPECT_EQ(run.AsPlayer1().wins, (battles + 1) / 2);
    EXPECT_EQ(run.AsPlayer2().losses, battles / 2);
    // Its skill fires (as this function says) in every battle as Player1.
    EXPECT_EQ(run.SkillFirings(), (battles + 1) / 2);
    EXPECT_EQ(run.BattlesWithSkill(), (battles + 1) / 2);
}

TEST(StrengthRun, ScoreIsTenThousandTimesTheShareRoundedHalfUp) {
    // Player1 always wins: as many wins as losses, one more for an odd count.
    struct Case {
        std::uint64_t battles;
        std::int32_t score;
    };
    for (const Case c : {Case{2, 5000}, Case{3, 6667}, Case{5, 6000}, Case{40000, 5000}}) {
        Recorded recorded;
        StrengthRun run(u"名前", c.battles, 1, recorded.Function());
        run.Step(c.battles);
        const auto score = run.Score();
        EXPECT_EQ(score.score, c.score) << c.battles;
        EXPECT_LT(score.low, score.score);
        EXPECT_GT(score.high, score.score);
    }
    StrengthRun none(u"名前", 0, 1);
    EXPECT_TRUE(none.Step(1));
    EXPECT_EQ(none.Score().score, 0);
}

// Names with every skill, from the field and from a few typed ones.
std::vector<Performer> ManyPerformers() {
    std::vector<Performer> performers;
    for (const std::u16string_view name : {u"ABCD", u"はなこ", u"Player", u"a", u"\U0001F600x"}) {
        performers.push_back(MakePerformer(name));
    }
    for (std::size_t k = 0; k < 60; ++k) performers.push_back(MakePerformer(Field()[k * 7]));
    return performers;
}

// How often each side's skill was announced, read from the texts the battle
// showed: within a round each announcement adds one line to the box.
std::array<std::int16_t, kPlayers> AnnouncementsShown(const BattleRecord& record, const GameData& data) {
    std::array<std::int16_t, kPlayers> fired{};
    std::array<int, kPlayers> before{};
    for (const Step& step : record.steps) {
        if (step.type != Step::Type::Jikkyou) continue;
        for (int i = 0; i < kPlayers; ++i) {
            const std::u16string needle = u"\n" + data.PlayerName[i] + u"のスキル：";
            int count = 0;
            for (std::size_t at = step.text.find(needle); at != std::u16string::npos;
                 at = step.text.find(needle, at + 1)) {
                ++count;
            }
            fired[i] = static_cast<std::int16_t>(fired[i] + std::max(0, count - before[i]));
            before[i] = count;
        }
    }
    return fired;
}

TEST(PlayBattle, TheSameBattleAsTheWholeScript) {
    const std::vector<Performer> performers = ManyPerformers();
    std::set<int> skills;
    for (const Performer& p : performers) skills.insert(p.status.Skill);
    ASSERT_EQ(skills.size(), 10u) << "the names should hold every skill";
    int fired = 0;
    std::uint64_t index = 0;
    for (const Performer& a : performers) {
        for (const Performer& b : performers) {
            if (&a == &b) continue;
            const GameRandom::State chance = BattleChance(99, index++);
            GameData data;
            data.PlayerName = {a.name, b.name};
            data.Status = {a.status, b.status};
            GameRandom random = *GameRandom::Restore(chance);
            const BattleRecord record = RunBattle(data, random);
            const Outcome outcome = PlayBattle(a, b, chance);
            ASSERT_EQ(outcome.winner, record.winner) << index;
            ASSERT_EQ(outcome.votes, record.state.Shiji) << index;
            ASSERT_EQ(outcome.skillFired, record.state.SkillFired) << index;
            ASSERT_EQ(outcome.skillFired, AnnouncementsShown(record, data)) << index;
            fired += outcome.skillFired[0] + outcome.skillFired[1];
        }
    }
    EXPECT_GT(fired, 0);
}

TEST(BattleChance, EachBattleItsOwnStateFromSeedAndNumber) {
    std::set<GameRandom::State> seen;
    for (std::uint64_t seed : {0ull, 1ull, 2ull, ~0ull}) {
        for (std::uint64_t index = 0; index < 500; ++index) {
            const GameRandom::State state = BattleChance(seed, index);
            EXPECT_NE(state, GameRandom::State{});
            EXPECT_TRUE(seen.insert(state).second) << seed << " " << index;
        }
    }
    EXPECT_EQ(BattleChance(5, 17), BattleChance(5, 17));
}

// A league decided by a table: `wins[a][b]` is how battle a (Player1)
// against b (Player2) ends, with votes that follow from it.
BattleFunction TableBattle(std::map<std::pair<std::u16string, std::u16string>, Outcome> table) {
    return [table = std::move(table)](const Performer& p1, const Performer& p2, const GameRandom::State&) {
        const auto found = table.find({p1.name, p2.name});
        return found == table.end() ? Outcome{-1, {50, 50}, {}} : found->second;
    };
}

TEST(LeagueRun, PairsInOrderKRoundsEachSlot) {
    Recorded recorded;
    LeagueRun run({u"A", u"B", u"C"}, 2, 1, recorded.Function());
    EXPECT_EQ(run.Total(), 12u);
    run.Step(100);
    const std::vector<std::pair<std::u16string, std::u16string>> want = {
        {u"A", u"B"}, {u"B", u"A"}, {u"A", u"B"}, {u"B", u"A"}, {u"A", u"C"}, {u"C", u"A"},
        {u"A", u"C"}, {u"C", u"A"}, {u"B", u"C"}, {u"C", u"B"}, {u"B", u"C"}, {u"C", u"B"},
    };
    EXPECT_EQ(recorded.battles, want);
    ASSERT_EQ(run.Matches().size(), 12u);
    EXPECT_EQ(run.Matches()[5].p1, 2);
    EXPECT_EQ(run.Matches()[5].p2, 0);
}

TEST(LeagueRun, StandingsByPointsThenShareThenOrderGiven) {
    // D beats everyone. A, B and C beat each other in a ring by the same
    // margin, and draw their other battles, so all three have 4 points; A
    // loses to D by less, so its share of votes is the best of the three,
    // and B and C are level on points and share.
    std::map<std::pair<std::u16string, std::u16string>, Outcome> table;
    const auto set = [&table](std::u16string p1, std::u16string p2, int winner, std::int16_t v1, std::int16_t v2) {
        table[{p1, p2}] = Outcome{winner, {v1, v2}, {}};
    };
    for (const std::u16string other : {u"A", u"B", u"C"}) {
        const std::int16_t theirs = other == u"A" ? 60 : 50;
        set(u"D", other, 0, 100, theirs);
        set(other, u"D", 1, theirs, 100);
    }
    set(u"A", u"B", 0, 120, 100);
    set(u"B", u"A", -1, 100, 100);
    set(u"B", u"C", 0, 120, 100);
    set(u"C", u"B", -1, 100, 100);
    set(u"C", u"A", 0, 120, 100);
    set(u"A", u"C", -1, 100, 100);
    LeagueRun run({u"C", u"B", u"A", u"D"}, 1, 1, TableBattle(table));
    run.Step(run.Total());
    const std::vector<Standing> standings = run.Standings();
    ASSERT_EQ(standings.size(), 4u);
    const auto& names = run.Names();
    // D: 6 wins. A: 1 win, 2 draws, 3 losses = 4 points; B and C likewise.
    EXPECT_EQ(names[standings[0].entry], u"D");
    EXPECT_EQ(standings[0].points, 12u);
    EXPECT_EQ(standings[0].rank, 1u);
    for (std::size_t k = 1; k < 4; ++k) {
        EXPECT_EQ(standings[k].points, 4u);
        EXPECT_EQ(standings[k].wins, 1u);
        EXPECT_EQ(standings[k].draws, 2u);
        EXPECT_EQ(standings[k].losses, 3u);
    }
    // A won by the most votes; C and B are level on share too, so they share
    // third place, listed in the order given (C before B).
    EXPECT_EQ(names[standings[1].entry], u"A");
    EXPECT_EQ(standings[1].rank, 2u);
    EXPECT_EQ(names[standings[2].entry], u"C");
    EXPECT_EQ(names[standings[3].entry], u"B");
    EXPECT_EQ(standings[2].rank, 3u);
    EXPECT_EQ(standings[3].rank, 3u);
    EXPECT_EQ(standings[2].votesFor, standings[3].votesFor);
    EXPECT_GT(standings[1].VoteShare(), standings[2].VoteShare());
    EXPECT_EQ(standings[1].votesFor, 120u + 100 + 100 + 100 + 60 + 60);
    EXPECT_EQ(standings[2].votesAgainst, 100u + 120 + 100 + 100 + 100 + 100);
}

TEST(LeagueRun, EveryMatchLinkReplaysItsBattle) {
    const auto field = Field();
    LeagueRun run({u"ABCD", u"はなこ", std::u16string(field[0]), std::u16string(field[1]), u"a&b=c%"}, 2, 7);
    run.Step(run.Total());
    ASSERT_EQ(run.Matches().size(), run.Total());
    for (std::size_t n = 0; n < run.Matches().size(); ++n) {
        const Match& match = run.Matches()[n];
        const Link link = ReadLink(run.MatchLink(n));
        ASSERT_EQ(link.problem, LinkProblem::None) << n;
        ASSERT_TRUE(link.state.has_value()) << n;
        EXPECT_EQ(link.names[0], run.Names()[match.p1]);
        EXPECT_EQ(link.names[1], run.Names()[match.p2]);
        GameData data;
        for (int i = 0; i < kPlayers; ++i) {
            data.PlayerName[i] = link.names[i];
            data.MakeStatus(i, link.names[i]);
        }
        GameRandom random = *GameRandom::Restore(*link.state);
        const BattleRecord record = RunBattle(data, random);
        EXPECT_EQ(record.winner, match.winner) << n;
        EXPECT_EQ(record.state.Shiji, match.votes) << n;
    }
}

// Everything a run found, as text to compare.
std::string Figures(const StrengthRun& run) {
    std::ostringstream text;
    const auto score = run.Score();
    for (const Tally& t : {run.AsPlayer1(), run.AsPlayer2()}) text << t.wins << ' ' << t.draws << ' ' << t.losses << ' ';
    text << score.score << ' ' << score.low << ' ' << score.high << ' ' << run.SkillFirings() << ' '
         << run.BattlesWithSkill();
    return text.str();
}

std::string Figures(const LeagueRun& run) {
    std::ostringstream text;
    for (const Match& m : run.Matches()) text << m.p1 << ',' << m.p2 << ',' << int{m.winner} << ',' << m.votes[0] << ',' << m.votes[1] << ' ';
    for (const Standing& s : run.Standings()) text << s.entry << ':' << s.rank << ':' << s.points << ' ';
    return text.str();
}

TEST(Runs, SlicesOfAnySizeGiveTheSameFiguresAsOneGo) {
    StrengthRun whole(u"はなこ", 3001, 4);
    EXPECT_TRUE(whole.Step(3001));
    EXPECT_TRUE(whole.Complete());
    for (const std::uint64_t slice : {1ull, 7ull, 1000ull}) {
        StrengthRun sliced(u"はなこ", 3001, 4);
        std::uint64_t steps = 0;
        double progress = 0;
        while (!sliced.Step(slice)) {
            ++steps;
            EXPECT_FALSE(sliced.Complete());
            EXPECT_GT(sliced.Progress(), progress);
            progress = sliced.Progress();
            EXPECT_EQ(sliced.Played(), steps * slice);
        }
        EXPECT_EQ(sliced.Progress(), 1.0);
        EXPECT_EQ(Figures(sliced), Figures(whole)) << slice;
    }
    EXPECT_NE(Figures(StrengthRun(u"はなこ", 0, 4)), Figures(whole));

    const std::vector<std::u16string> names = {u"ABCD", u"はなこ", u"Player", u"x", u"y"};
    LeagueRun league(names, 3, 9);
    league.Step(league.Total());
    for (const std::uint64_t slice : {1ull, 13ull}) {
        LeagueRun sliced(names, 3, 9);
        while (!sliced.Step(slice)) {
        }
        EXPECT_EQ(Figures(sliced), Figures(league)) << slice;
    }
    // A stopped run is partial and says so.
    LeagueRun stopped(names, 3, 9);
    stopped.Step(5);
    EXPECT_FALSE(stopped.Complete());
    EXPECT_EQ(stopped.Matches().size(), 5u);
    EXPECT_NEAR(stopped.Progress(), 5.0 / 60.0, 1e-12);
}

TEST(Runs, TheSeedDecides) {
    const auto run = [](std::uint64_t seed) {
        StrengthRun strength(u"はなこ", 2000, seed);
        strength.Step(2000);
        return Figures(strength);
    };
    EXPECT_EQ(run(1), run(1));
    EXPECT_NE(run(1), run(2));
    OddsRun a(u"ABCD", u"はなこ", 1000, 3);
    OddsRun b(u"ABCD", u"はなこ", 1000, 3);
    a.Step(1000);
    b.Step(1000);
    EXPECT_EQ(a.Both(), b.Both());
}

// FNV-1a, 64 bits, as hex.
std::string Digest(std::string_view text) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3u;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (int shift = 60; shift >= 0; shift -= 4) hex += kHex[(hash >> shift) & 0x0F];
    return hex;
}

// Strengths, odds and a league worked out by this build, as one line that
// every build must print alike: the native one wrote tests/data/contest-digest.txt,
// and the Windows build (under Wine) and any other must match it. Interval
// ends are compared to 1e-9 as whole numbers, the votes and tallies exactly.
TEST(Digest, TheSameFiguresOnEveryBuild) {
    std::ostringstream text;
    const auto field = Field();
    for (const std::u16string_view name : {u"はなこ", u"ABCD", u"Player", u"😀"}) {
        StrengthRun run(name, 2003, 11);
        run.Step(2003);
        text << Figures(run) << '\n';
    }
    OddsRun odds(u"ABCD", u"はなこ", 999, 12);
    odds.Step(999);
    for (const Tally& t : {odds.AsPlayer1(), odds.AsPlayer2()}) {
        const Interval w = t.Wins();
        text << t.wins << ' ' << t.draws << ' ' << t.losses << ' ' << std::llround(w.low * 1e9) << ' '
             << std::llround(w.high * 1e9) << '\n';
    }
    LeagueRun league(std::vector<std::u16string>(field.begin() + 100, field.begin() + 130), 2, 13);
    league.Step(league.Total());
    text << Figures(league) << '\n';
    for (std::size_t n = 0; n < league.Matches().size(); n += 97) text << league.MatchLink(n) << '\n';
    const std::string line = "contest " + Digest(text.str());

    std::ifstream file(MAROVANE_TEST_DATA_DIR "/contest-digest.txt", std::ios::binary);
    ASSERT_TRUE(file) << "tests/data/contest-digest.txt: this build's line is\n" << line;
    std::string want;
    std::getline(file, want);
    EXPECT_EQ(line, want);
}

// The field is part of the rules: the names a strength test meets, in
// order. Changing it changes every strength, so its digest is pinned
// beside the rules' version: a new field needs a new kRulesVersion, and
// then the pair below is written anew.
TEST(Field, PinnedToTheRulesVersion) {
    EXPECT_EQ(kRulesVersion, "1");
    EXPECT_EQ(FieldDigest(), 0x113a65df827d9bf9u);
}

TEST(Field, ThousandDifferentNamesALeagueAndALinkCanCarry) {
    const auto field = Field();
    ASSERT_EQ(field.size(), 1000u);
    std::u16string box;
    for (const std::u16string_view name : field) (box += name) += u'\n';
    const NamesCheck check = CheckLeagueNames(box);
    EXPECT_TRUE(check.Ok());
    EXPECT_EQ(check.names.size(), 1000u);
    EXPECT_TRUE(WriteLeagueLink(check.names, 1, 1).has_value());
}

TEST(Field, CompiledInAsCommittedInFieldTxt) {
    std::ifstream file(MAROVANE_FIELD_TXT, std::ios::binary);
    ASSERT_TRUE(file) << MAROVANE_FIELD_TXT;
    std::ostringstream content;
    content << file.rdbuf();
    std::string compiled;
    for (const std::u16string_view name : Field()) (compiled += Utf16ToUtf8(name)) += '\n';
    EXPECT_EQ(content.str(), compiled);
}

}  // namespace
}  // namespace marovane::contest
