// The battle: three contest rounds (vocal, dance, charm) with skills and an
// audience vote, then the final shares and the verdict. The script only ever
// talks to a Stage, so it runs in the window in real time or headless at once.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "profile.h"
#include "random.h"

namespace marovane {

// What a battle does to the window.
class Stage {
public:
    virtual ~Stage() = default;
    // Shows `text` whole in the commentary box and holds it `ms` milliseconds.
    virtual void SetJikkyou(const std::u16string& text, std::int32_t ms) = 0;
    // Holds the box as it is for `ms` milliseconds.
    virtual void Wait(std::int32_t ms) = 0;
    // Writes both support-rate labels.
    virtual void SetShiji(const std::array<std::u16string, kPlayers>& texts) = 0;
    // Makes the back button visible.
    virtual void ShowBack() = 0;
    // False for a stage that shows nothing (contests of thousands of
    // battles): the script then builds no text and calls only ShowBack, and
    // the state's JikkyouText and RoundTitle stay empty. The draws, votes and
    // winner are the same either way.
    virtual bool ShowsText() const { return true; }
};

// One thing the script did to the stage, kept for playback.
struct Step {
    enum class Type { Jikkyou, Wait, Shiji, Back };
    Type type = Type::Wait;
    std::u16string text;                          // Jikkyou
    std::int32_t ms = 0;                          // Jikkyou, Wait
    std::array<std::u16string, kPlayers> shiji;   // Shiji
    bool operator==(const Step&) const = default;
};

// A stage that records every step instead of showing it.
class Recorder final : public Stage {
public:
    void SetJikkyou(const std::u16string& text, std::int32_t ms) override;
    void Wait(std::int32_t ms) override;
    void SetShiji(const std::array<std::u16string, kPlayers>& texts) override;
    void ShowBack() override;

    std::vector<Step> steps;
};

// The battle state, alive from one battle start to the next.
struct BattleState {
    std::array<std::int16_t, kPlayers> Shiji{};      // votes won so far
    std::int16_t ShijiTotal = 0;                     // all votes cast
    std::array<std::int16_t, kPlayers> RoundVote{};  // votes of this round
    std::array<std::int16_t, kPlayers> Bonus{};      // ability points this round
    std::array<std::int16_t, kPlayers> Favor{100, 100};  // audience favour, percent
    std::int16_t RoundNo = 0;                        // 1..3
    std::u16string RoundTitle;
    std::u16string JikkyouText;                      // commentary under construction
    std::int16_t SkillSealed = 0;                    // 1 once fair play sealed all skills
    std::array<std::int16_t, kPlayers> SkillFired{};  // skills announced this battle
};

// A round's votes times Favor / 100, in double precision, rounded to the
// nearest whole vote with halves to even (47 at 50% gives 24, 45 gives 22).
std::int16_t ApplyFavor(int vote, std::int16_t favor);

// "##0.0%": the share 0..1 as a percentage with one decimal ("47.3%").
std::u16string FormatShare(float share);

class BattleScript {
public:
    BattleScript(const GameData& data, RandomSource& random, Stage& stage);

    // The start button's part of a battle: start values, both shares at
    // 0.0%, and the opening line held 5000 ms.
    void Start();
    // The whole script: three rounds, final shares, verdict, back button.
    void Battle();
    // Round 1 (vocal), 2 (dance) or 3 (charm): title, skills, votes.
    void BattleRound(int roundNo);
    // The skills' chance at the start of the current round.
    void SkillCheck();
    // Both performers' votes of the current round, then the shares.
    void CountVotes();
    // Writes both support-rate labels from the votes so far.
    void ShowShiji();

    const BattleState& State() const { return state_; }
    // 0 or 1 for the player with more votes, -1 for a draw.
    int Winner() const;

private:
    // The effect's text comes in pieces, joined only when text is shown.
    void Announce(int player, std::initializer_list<std::u16string_view> effect);
    bool Has(int player, int skill) const;
    // Shiji(i) / ShijiTotal in single precision; 0 before any vote.
    float Share(int player) const;

    const GameData& data_;
    RandomSource& random_;
    Stage& stage_;
    bool showsText_;
    BattleState state_;
};

// A whole battle from the start button, run at once: its steps in order and
// the state it ends in.
struct BattleRecord {
    std::vector<Step> steps;
    BattleState state;
    int winner = -1;
};
BattleRecord RunBattle(const GameData& data, RandomSource& random);

}  // namespace marovane
