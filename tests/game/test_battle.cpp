// The battle script with scripted chance: its steps, texts, holds and votes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/battle.h"

namespace marovane {
namespace {

// Hands out the given values in order; running out is a test failure.
class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(std::vector<float> values) : values_(std::move(values)) {}
    // Each call hands out the next scripted value, so a script must list its draws in exactly the
    // order the battle makes them. Running out records a non-fatal failure and returns 0, so the
    // battle still finishes and any other mismatches are reported too.
    float Next() override {
        if (next_ >= values_.size()) {
            ADD_FAILURE() << "more draws than scripted (" << values_.size() << ")";
            return 0.0f;
        }
        return values_[next_++];
    }
    std::size_t Used() const { return next_; }
    // Tests assert this is 0 after a run. A battle that draws fewer values than scripted fails
    // there, just as one that draws more fails in Next.
    std::size_t Left() const { return values_.size() - next_; }

private:
    std::vector<float> values_;
    std::size_t next_ = 0;
};

// Only names and abilities are set; every other GameData field keeps its default.
GameData Players(const std::u16string& name0, Status status0, const std::u16string& name1, Status status1) {
    GameData data;
    data.PlayerName = {name0, name1};
    data.Status = {status0, status1};
    return data;
}

// The argument order follows Status's members. The tests treat vocal, dance and charm as the
// abilities of rounds 1, 2 and 3: Aki's 50, 60 and 70 become round votes 48, 60 and 66 after
// losses of 2, 0 and 4.
Status Abilities(std::int16_t vocal, std::int16_t dance, std::int16_t charm, std::int16_t stability,
                 std::int16_t skill) {
    return Status{vocal, dance, charm, stability, skill};
}

// These build the expected steps. A Jikkyou holds 3000 ms unless told otherwise, and fields not
// set keep Step's defaults.
Step Jikkyou(std::u16string text, std::int32_t ms = 3000) {
    Step s;
    s.type = Step::Type::Jikkyou;
    s.text = std::move(text);
    s.ms = ms;
    return s;
}
Step Wait(std::int32_t ms) {
    Step s;
    s.type = Step::Type::Wait;
    s.ms = ms;
    return s;
}
Step Shiji(std::u16string a, std::u16string b) {
    Step s;
    s.type = Step::Type::Shiji;
    s.shiji = {std::move(a), std::move(b)};
    return s;
}
Step Back() {
    Step s;
    s.type = Step::Type::Back;
    return s;
}

// Splits on \r\n only. A text that ends in \r\n yields a trailing empty string, so expected line
// vectors end with u"" wherever the text ends with a break.
std::vector<std::u16string> Lines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(u"\r\n", from)) != std::u16string::npos; from = at + 2) {
        lines.push_back(text.substr(from, at - from));
    }
    lines.push_back(text.substr(from));
    return lines;
}

// Texts of the commentary steps only.
std::vector<std::u16string> Commentary(const std::vector<Step>& steps) {
    std::vector<std::u16string> texts;
    for (const auto& s : steps) {
        if (s.type == Step::Type::Jikkyou) texts.push_back(s.text);
    }
    return texts;
}

// The round title lines: each round's texts begin with one of these, followed by \r\n.
const std::u16string kR1 = u"【第1ラウンド】　ボーカル対決";
const std::u16string kR2 = u"【第2ラウンド】　ダンス対決";
const std::u16string kR3 = u"【最終ラウンド】　魅力対決";

TEST(Battle, WithoutSkillsIsTheWholeScriptIn47Seconds) {
    const GameData data = Players(u"Aki", Abilities(50, 60, 70, 4, 0), u"Bo", Abilities(40, 80, 20, 0, 0));
    // Per round: player 0's loss Int(r * 5), player 1's Int(r * 1).
    ScriptedRandom random({0.5f, 0.3f, 0.0f, 0.99f, 0.99f, 0.1f});
    // Six draws, two per round in player order, with none for skills since both skills are 0.
    // Losses of 2 and 0, 0 and 0, then 4 and 0 give round votes of 48 against 40, 60 against 80,
    // and 66 against 20.
    const BattleRecord record = RunBattle(data, random);

    // Shares are cumulative: 48/88 gives 54.5%, 108/228 gives 47.4%, and 174/314 gives 55.4%.
    const std::vector<Step> expected = {
        Shiji(u"0.0%", u"0.0%"),
        Jikkyou(u"Aki vs Bo\r\n\r\nバトルスタート！！", 5000),
        Jikkyou(kR1 + u"\r\n"),
        Jikkyou(kR1 + u"\r\n\r\nAki　48票 獲得\r\n"),
        Jikkyou(kR1 + u"\r\n\r\nAki　48票 獲得\r\nBo　40票 獲得\r\n"),
        Shiji(u"54.5%", u"45.5%"),
        Wait(3000),
        Jikkyou(kR2 + u"\r\n"),
        Jikkyou(kR2 + u"\r\n\r\nAki　60票 獲得\r\n"),
        Jikkyou(kR2 + u"\r\n\r\nAki　60票 獲得\r\nBo　80票 獲得\r\n"),
        Shiji(u"47.4%", u"52.6%"),
        Wait(3000),
        Jikkyou(kR3 + u"\r\n"),
        Jikkyou(kR3 + u"\r\n\r\nAki　66票 獲得\r\n"),
        Jikkyou(kR3 + u"\r\n\r\nAki　66票 獲得\r\nBo　20票 獲得\r\n"),
        Shiji(u"55.4%", u"44.6%"),
        Wait(3000),
        Jikkyou(u"【最終支持率】\r\n\r\nAki  55.4%\r\nBo  44.6%"),
        Jikkyou(u"【最終支持率】\r\n\r\nAki  55.4%\r\nBo  44.6%\r\n\r\nAkiの勝利！！"),
        Back(),
    };
    ASSERT_EQ(record.steps.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(record.steps[k], expected[k]) << "step " << k;

    std::int64_t held = 0;
    // The opening's 5000, plus eleven other Jikkyou steps at 3000 and three Waits at 3000, makes
    // 47000, so the Shiji and Back steps hold no time.
    for (const auto& s : record.steps) held += s.ms;
    EXPECT_EQ(held, 47000);

    EXPECT_EQ(random.Left(), 0u);
    EXPECT_EQ(record.winner, 0);
    EXPECT_EQ(record.state.Shiji[0], 174);
    EXPECT_EQ(record.state.Shiji[1], 140);
    EXPECT_EQ(record.state.ShijiTotal, 314);
}

TEST(Battle, EqualTotalsAreADraw) {
    const GameData data = Players(u"甲", Abilities(50, 50, 50, 0, 0), u"乙", Abilities(40, 60, 50, 0, 0));
    // Totals are 150 against 150, and all-zero draws mean no losses, so the draw comes from equal
    // sums.
    ScriptedRandom random(std::vector<float>(6, 0.0f));
    const BattleRecord record = RunBattle(data, random);
    EXPECT_EQ(record.winner, -1);
    const auto texts = Commentary(record.steps);
    EXPECT_EQ(texts.back(), u"【最終支持率】\r\n\r\n甲  50.0%\r\n乙  50.0%\r\n\r\nこの勝負、引き分け！");
}

TEST(Battle, PlayerOneWinsByTotalVotes) {
    // One extra point of charm (51) puts player 1 ahead, 151 to 150.
    const GameData data = Players(u"甲", Abilities(50, 50, 50, 0, 0), u"乙", Abilities(40, 60, 51, 0, 0));
    ScriptedRandom random(std::vector<float>(6, 0.0f));
    const BattleRecord record = RunBattle(data, random);
    EXPECT_EQ(record.winner, 1);
    EXPECT_EQ(Lines(Commentary(record.steps).back()).back(), u"乙の勝利！！");
}

// ABCD (dissing) against A (singing, round 1 only): ABCD's dissing fires in
// round 2 and fails.
TEST(SkillCheck, DissingFailsLineByLine) {
    GameData data;
    data.PlayerName = {u"ABCD", u"A"};
    data.MakeStatus(0, u"ABCD");
    data.MakeStatus(1, u"A");
    // Both skills come from MakeStatus on the names. These asserts guard the draw script below
    // against a change in that mapping.
    ASSERT_EQ(data.Status[0].Skill, 2);
    ASSERT_EQ(data.Status[1].Skill, 4);

    ScriptedRandom random({
        0.9f, 0.9f,  // round 1: A's singing (Int 4: no), ABCD's dissing (Int 4: no)
        0.0f, 0.0f,  // round 1 votes
        0.1f, 0.5f,  // round 2: dissing fires (Int 0), outcome Int 2: failure
        0.0f, 0.0f,  // round 2 votes
    });
    Recorder stage;
    BattleScript script(data, random, stage);
    script.Start();
    script.BattleRound(1);
    // The step count taken before round 2 marks where round 2's steps begin, so only those steps
    // are checked below.
    const std::size_t round2 = stage.steps.size();
    script.BattleRound(2);
    EXPECT_EQ(random.Left(), 0u);

    const auto texts = Commentary({stage.steps.begin() + static_cast<std::ptrdiff_t>(round2), stage.steps.end()});
    ASSERT_EQ(texts.size(), 5u);  // title, announcement, outcome, two vote lines
    EXPECT_EQ(Lines(texts[2]), (std::vector<std::u16string>{
                                   u"【第2ラウンド】　ダンス対決",
                                   u"ABCDのスキル：相手へのディスが発動！",
                                   u"Aへのディスは…",
                                   u"失敗！ABCDは自らの支持を下げた！",
                                   u"",
                               }));
    EXPECT_EQ(Lines(texts[1]).size(), 4u);  // the announcement is held before the outcome
    // A failed dissing costs the dissing player 20 Favor, and the opponent's Favor stays at 100.
    EXPECT_EQ(script.State().Favor[0], 80);
    EXPECT_EQ(script.State().Favor[1], 100);
}

TEST(SkillCheck, DissingSuccessLowersTheOpponent) {
    const GameData data = Players(u"P", Abilities(50, 50, 50, 0, 2), u"Q", Abilities(50, 50, 50, 0, 0));
    // 0.0 fires the dissing and 0.39 (Int 1) makes it succeed, where the previous test failed on
    // Int 2. One vote draw per player follows.
    ScriptedRandom random({0.0f, 0.39f, 0.0f, 0.0f});
    Recorder stage;
    BattleScript script(data, random, stage);
    script.Start();
    script.BattleRound(1);
    EXPECT_EQ(script.State().Favor[0], 100);
    EXPECT_EQ(script.State().Favor[1], 80);
    // Start records two steps, as in the whole script above. Step 2 is then the round title, 3 the
    // announcement and 4 the outcome, whose fourth line states the result.
    EXPECT_EQ(Lines(stage.steps[4].text)[3], u"成功！Qの支持を下げた！");
    EXPECT_EQ(script.State().RoundVote[1], 40);  // 50 at 80%
}

TEST(SkillCheck, FairPlaySealsPlayerZeroFirst) {
    const GameData data = Players(u"P", Abilities(50, 50, 50, 0, 9), u"Q", Abilities(50, 50, 50, 0, 9));
    // Player 0's draw fires; player 1 is not examined; later rounds draw only votes.
    ScriptedRandom random({0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    // Seven draws means one skill draw and six vote draws, so the seal also stops every skill
    // check in rounds 2 and 3.
    const BattleRecord record = RunBattle(data, random);
    EXPECT_EQ(random.Left(), 0u);
    EXPECT_EQ(record.state.SkillSealed, 1);
    // Index 2 is round 1's text carrying the announcement; index 0 is the opening and index 1 the
    // bare title.
    EXPECT_EQ(Commentary(record.steps)[2],
              u"【第1ラウンド】　ボーカル対決\r\nPのスキル：正々堂々が発動！\r\nこのバトルではスキルが発動しなくなった！\r\n");
}

TEST(SkillCheck, FairPlayFallsToPlayerOneAndCancelsOtherSkills) {
    // Player 0 appeals (skill 1) and would fire on a 0 in every round.
    const GameData data = Players(u"P", Abilities(50, 50, 50, 0, 1), u"Q", Abilities(50, 50, 50, 0, 9));
    ScriptedRandom random({0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    // Seven draws again leave room for only one skill draw, which is Q's. P's appeal is never
    // drawn, and Favor[0] staying at 100 shows no appeal was applied.
    const BattleRecord record = RunBattle(data, random);
    EXPECT_EQ(random.Left(), 0u);
    EXPECT_EQ(record.state.Favor[0], 100);
    EXPECT_EQ(Lines(Commentary(record.steps)[2])[1], u"Qのスキル：正々堂々が発動！");
}

TEST(SkillCheck, FairPlayOnlyInRoundOne) {
    const GameData data = Players(u"P", Abilities(50, 50, 50, 0, 9), u"Q", Abilities(50, 50, 50, 0, 9));
    // Both fail in round 1 (Int 1); rounds 2 and 3 make no skill draws.
    ScriptedRandom random({0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    const BattleRecord record = RunBattle(data, random);
    EXPECT_EQ(random.Left(), 0u);
    EXPECT_EQ(record.state.SkillSealed, 0);
    // One opening text, three per round (title and two vote lines), and two final texts.
    EXPECT_EQ(Commentary(record.steps).size(), 1u + 3 * 3 + 2);  // no announcements
}

// Singing, dancing and charm fire only in their own round, giving Bonus 20.
TEST(SkillCheck, RoundSkillsOnlyInTheirRound) {
    for (std::int16_t skill : {4, 5, 6}) {
        SCOPED_TRACE(skill);
        // Skills 4, 5 and 6 map to rounds 1, 2 and 3.
        const int ownRound = skill - 3;
        const GameData data = Players(u"P", Abilities(30, 40, 50, 0, skill), u"Q", Abilities(30, 40, 50, 0, 0));
        std::vector<float> draws;
        for (int round = 1; round <= 3; ++round) {
            if (round == ownRound) draws.push_back(0.39f);  // Int 1: fires
            draws.insert(draws.end(), {0.0f, 0.0f});
        }
        ScriptedRandom random(draws);
        const BattleRecord record = RunBattle(data, random);
        EXPECT_EQ(random.Left(), 0u);
        // Own round: 20 ahead; the other rounds level.
        EXPECT_EQ(record.state.Shiji[0] - record.state.Shiji[1], 20);
        int announcements = 0;
        for (const auto& text : Commentary(record.steps)) {
            announcements += text.find(u"の能力が一時的にアップした！") != std::u16string::npos ? 1 : 0;
        }
        EXPECT_EQ(announcements, 1);
    }
}

TEST(SkillCheck, HiddenTalentInEveryRound) {
    const GameData data = Players(u"P", Abilities(30, 40, 50, 0, 8), u"Q", Abilities(30, 40, 50, 0, 0));
    // Fires (Int 1) in rounds 1 and 3, not in round 2 (Int 2).
    ScriptedRandom random({0.39f, 0.0f, 0.0f, 0.4f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    const BattleRecord record = RunBattle(data, random);
    EXPECT_EQ(random.Left(), 0u);
    // Equal abilities and zero losses make every vote level, so any gap in the totals comes from
    // Bonus.
    EXPECT_EQ(record.state.Shiji[0] - record.state.Shiji[1], 20);
    EXPECT_EQ(Lines(Commentary(record.steps)[2])[1], u"Pのスキル：隠しきれぬ才能が発動！");
}

TEST(SkillCheck, BonusIsAssignedNotAdded) {
    // Player 0 sings (Bonus 20), then player 1's praise sets player 0's Bonus to 15.
    const GameData data = Players(u"P", Abilities(30, 40, 50, 0, 4), u"Q", Abilities(30, 40, 50, 0, 3));
    // Two skill draws, then two vote draws. All are 0.0, so both skills fire in round 1.
    ScriptedRandom random({0.0f, 0.0f, 0.0f, 0.0f});
    Recorder stage;
    BattleScript script(data, random, stage);
    script.Start();
    script.BattleRound(1);
    EXPECT_EQ(random.Left(), 0u);
    EXPECT_EQ(script.State().RoundVote[0], 45);  // 30 + 15, not 30 + 35
    EXPECT_EQ(script.State().RoundVote[1], 33);  // 30 at 110%
    // The outcome text shows P's singing before Q's praise. That is the order of the two Bonus
    // writes, which is why 15 replaces 20.
    EXPECT_EQ(Lines(stage.steps[4].text),
              (std::vector<std::u16string>{kR1, u"Pのスキル：魅惑の歌声が発動！", u"Pの能力が一時的にアップした！",
                                           u"Qのスキル：褒めちぎりが発動！", u"Pの能力が一時的にアップ！",
                                           u"聴衆はQの行動を支持した！", u""}));
}

TEST(SkillCheck, SelfDeprecationAndFavorRounding) {
    // Fires every round: Bonus 15, Favor 90, 80, 70.
    const GameData data = Players(u"P", Abilities(20, 25, 30, 0, 7), u"Q", Abilities(50, 50, 50, 0, 0));
    // Three skill draws and six vote draws.
    ScriptedRandom random({0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    const BattleRecord record = RunBattle(data, random);
    EXPECT_EQ(random.Left(), 0u);
    EXPECT_EQ(record.state.Favor[0], 70);
    // 35 at 90% is exactly 31.5 -> 32; 40 at 80% is 32; 45 at 70% is just under 31.5 -> 31.
    EXPECT_EQ(record.state.Shiji[0], 32 + 32 + 31);
    EXPECT_NE(Commentary(record.steps)[2].find(u"能力は一時的に上がったが、聴衆はPの自虐に引いた！"),
              std::u16string::npos);
}

TEST(CountVotes, TheLargestVoteIs150) {
    // Appeal every round (Favor 130 by round 3) and the opponent's praise (Bonus 15).
    const GameData data = Players(u"P", Abilities(100, 100, 100, 0, 1), u"Q", Abilities(50, 50, 50, 0, 3));
    // Each round has two skill draws, both firing, followed by two vote draws.
    std::vector<float> draws;
    for (int round = 0; round < 3; ++round) draws.insert(draws.end(), {0.0f, 0.0f, 0.0f, 0.0f});
    ScriptedRandom random(draws);
    const BattleRecord record = RunBattle(data, random);
    EXPECT_EQ(random.Left(), 0u);
    EXPECT_EQ(record.state.Favor[0], 130);
    // 115 at 130% is 149.5, which rounds to the even 150; ApplyFavor(115, 130) below gives the
    // same.
    EXPECT_EQ(record.state.RoundVote[0], 150);
    EXPECT_EQ(record.state.Shiji[0], 127 + 138 + 150);  // 115 at 110%, 120%, 130%
}

// Votes under 9 are replaced by a draw of 1..9; 9 itself stands.
TEST(CountVotes, VotesBelowNineAreRedrawn) {
    struct Case {
        std::int16_t vocal;
        std::int16_t stability;
        float loss;
        float redraw;  // < 0: no redraw expected
        int vote;
    };
    // For {9, 1}, stability 1 gives a loss of Int(0.5 * 2) = 1, making 8, which is redrawn as
    // Int(0) + 1 = 1. For {7, 15}, the loss is Int(0.999 * 16) = 15, making -8, which is redrawn
    // as Int(0.5 * 9) + 1 = 5.
    const Case cases[] = {
        {9, 0, 0.0f, -1.0f, 9},        // 9 kept, no extra draw
        {8, 0, 0.0f, 0.99f, 9},        // 8 -> Int(0.99 * 9) + 1
        {9, 1, 0.5f, 0.0f, 1},         // 9 - 1 -> 1
        {7, 15, 0.999f, 0.5f, 5},      // 7 - 15 = -8 -> 5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vocal);
        const GameData data = Players(u"P", Abilities(c.vocal, 50, 50, c.stability, 0), u"Q",
                                      Abilities(50, 50, 50, 0, 0));
        // A negative redraw marks cases where no extra draw may be taken; the Left check then
        // catches any draw that should not happen.
        std::vector<float> draws{c.loss};
        if (c.redraw >= 0) draws.push_back(c.redraw);
        draws.push_back(0.0f);  // player 1
        ScriptedRandom random(draws);
        Recorder stage;
        BattleScript script(data, random, stage);
        script.Start();
        script.BattleRound(1);
        EXPECT_EQ(random.Left(), 0u);
        EXPECT_EQ(script.State().RoundVote[0], c.vote);
    }
}

// Both dissing: player 0 fails and player 1 succeeds in rounds 1 and 2
// (Favor(0) 100 -> 20); in round 3 player 0 fails again (0), and player 1
// either stays quiet or succeeds once more (-20).
TEST(CountVotes, FavorAtOrBelowZeroFallsBackToADraw) {
    for (bool lastSuccess : {false, true}) {
        SCOPED_TRACE(lastSuccess);
        const GameData data = Players(u"P", Abilities(100, 100, 100, 0, 2), u"Q", Abilities(50, 50, 50, 0, 2));
        std::vector<float> draws;
        // In each of rounds 1 and 2, P fires (0.0) and fails (0.9), then Q fires and succeeds,
        // then the two vote draws. Each such round costs P 40 Favor.
        for (int round = 1; round <= 2; ++round) draws.insert(draws.end(), {0.0f, 0.9f, 0.0f, 0.0f, 0.0f, 0.0f});
        draws.insert(draws.end(), {0.0f, 0.9f});
        if (lastSuccess) {
            draws.insert(draws.end(), {0.0f, 0.0f});
        } else {
            // 0.9 (Int 4) keeps Q's dissing from firing, so no outcome draw follows.
            draws.push_back(0.9f);
        }
        draws.insert(draws.end(), {0.0f, 0.45f, 0.0f});  // P: no loss, then the 1..9 draw (5); Q
        ScriptedRandom random(draws);
        const BattleRecord record = RunBattle(data, random);
        EXPECT_EQ(random.Left(), 0u);
        EXPECT_EQ(record.state.Favor[0], lastSuccess ? -20 : 0);
        // Favor of 0 or -20 turns P's 100 into a vote of 0 or -20, both below 9, so the 0.45 draw
        // gives Int(0.45 * 9) + 1 = 5.
        EXPECT_EQ(record.state.RoundVote[0], 5);
    }
}

TEST(ApplyFavor, RoundsHalvesToEvenInDoublePrecision) {
    // The percentage is applied in double precision and then rounded half to even, so 23.5 goes up
    // to 24 and 22.5 goes down to 22.
    EXPECT_EQ(ApplyFavor(47, 50), 24);   // 23.5
    EXPECT_EQ(ApplyFavor(45, 50), 22);   // 22.5
    // 0.7 is not exact in binary, so 45 at 70% lands just under 31.5 and rounds down.
    EXPECT_EQ(ApplyFavor(45, 70), 31);   // 31.499999999999996
    EXPECT_EQ(ApplyFavor(35, 90), 32);   // 31.5
    EXPECT_EQ(ApplyFavor(115, 130), 150);
    EXPECT_EQ(ApplyFavor(73, 100), 73);
    // Negative Favor gives a negative vote; nothing clamps it here.
    EXPECT_EQ(ApplyFavor(50, -20), -10);
}

TEST(FormatShare, OneDecimalAndAPercentSign) {
    EXPECT_EQ(FormatShare(0.0f), u"0.0%");
    EXPECT_EQ(FormatShare(1.0f), u"100.0%");
    EXPECT_EQ(FormatShare(0.473f), u"47.3%");
    EXPECT_EQ(FormatShare(1.0f / 3.0f), u"33.3%");
    EXPECT_EQ(FormatShare(2.0f / 3.0f), u"66.7%");
    EXPECT_EQ(FormatShare(1.0f / 314.0f), u"0.3%");
    // 10 votes of 160 is exactly 6.25%: the half goes to the even tenth.
    EXPECT_EQ(FormatShare(10.0f / 160.0f), u"6.2%");
    // NaN, which a 0/0 share would give, prints as 0.0%, like the shares in the opening Shiji
    // step.
    EXPECT_EQ(FormatShare(std::numeric_limits<float>::quiet_NaN()), u"0.0%");
}

class Fixed final : public RandomSource {
public:
    // Returns the same value on every call, so Draw can be fed values outside [0, 1) that
    // GameRandom never produces.
    explicit Fixed(float value) : value_(value) {}
    float Next() override { return value_; }

private:
    float value_;
};

TEST(Draw, StaysInRangeWhateverTheSourceHandsIn) {
    const float justBelowOne = std::nextafter(1.0f, 0.0f);
    const struct {
        float r;
        int n;
        int expected;
    } cases[] = {
        {0.0f, 5, 0},     {0.39999998f, 5, 1}, {0.4f, 5, 2},      {justBelowOne, 9, 8}, {justBelowOne, 16, 15},
        {1.0f, 5, 4},     {2.0f, 3, 2},         {-0.5f, 5, 0},    {0.5f, 1, 0},
        {std::numeric_limits<float>::quiet_NaN(), 5, 0},
    };
    // The cases show Draw taking Int(r * n) and clamping it to 0..n-1. 1.0 times 5 gives 4, not 5,
    // and 2.0 times 3 gives 2. Negatives and NaN give 0. 0.4f times 5 lands on 2, while the float
    // just below 0.4 gives 1.
    for (const auto& c : cases) {
        Fixed source(c.r);
        EXPECT_EQ(Draw(source, c.n), c.expected) << c.r << " x " << c.n;
    }
}

TEST(GameRandom, SameSeedSameSequenceAlwaysBelowOne) {
    GameRandom a(2024);
    GameRandom b(2024);
    GameRandom c(2025);
    int differs = 0;
    for (int k = 0; k < 100000; ++k) {
        const float x = a.Next();
        ASSERT_EQ(x, b.Next());
        ASSERT_GE(x, 0.0f);
        ASSERT_LT(x, 1.0f);
        // x times 2^24 being whole means every output is a multiple of 2^-24, so at most 2^24
        // distinct values exist.
        ASSERT_EQ(x * 16777216.0f, std::floor(x * 16777216.0f));  // a whole number of 2^-24
        differs += x != c.Next() ? 1 : 0;
    }
    // Seed 2025's sequence must differ at almost every position; the slack allows for draws that
    // happen to match.
    EXPECT_GT(differs, 99000);
}

TEST(GameRandom, FixedSequenceOnEveryMachine) {
    // xoshiro256** seeded by splitmix64 with 0: its first outputs are
    // 0x99EC5F36CB75F2B4..., 0xBF6E1F784956452A..., 0x1A5F849D4933E6E0...;
    // the top 24 bits of each, over 2^24.
    GameRandom random(0);
    // Integers of up to 24 bits are exact in float, and dividing by 2^24 is exact, so exact
    // equality is a fair check on any machine.
    EXPECT_EQ(random.Next(), static_cast<float>(0x99EC5F) / 16777216.0f);
    EXPECT_EQ(random.Next(), static_cast<float>(0xBF6E1F) / 16777216.0f);
    EXPECT_EQ(random.Next(), static_cast<float>(0x1A5F84) / 16777216.0f);
}

}  // namespace
}  // namespace marovane
