// The battle script: three rounds of skills and votes, the final shares and the
// verdict, told to a Stage one step at a time.
#include "game/battle.h"

#include <algorithm>
#include <cmath>

namespace marovane {

void Recorder::SetJikkyou(const std::u16string& text, std::int32_t ms) {
    Step step;
    step.type = Step::Type::Jikkyou;
    step.text = text;
    step.ms = ms;
    steps.push_back(std::move(step));
}

void Recorder::Wait(std::int32_t ms) {
    Step step;
    step.type = Step::Type::Wait;
    step.ms = ms;
    steps.push_back(std::move(step));
}

void Recorder::SetShiji(const std::array<std::u16string, kPlayers>& texts) {
    Step step;
    step.type = Step::Type::Shiji;
    step.shiji = texts;
    steps.push_back(std::move(step));
}

void Recorder::ShowBack() {
    Step step;
    step.type = Step::Type::Back;
    steps.push_back(std::move(step));
}

namespace {

constexpr std::int32_t kStepMs = 3000;     // every battle step
constexpr std::int32_t kOpeningMs = 5000;  // the opening line

constexpr std::u16string_view kRoundTitle[3] = {
    u"【第1ラウンド】　ボーカル対決",
    u"【第2ラウンド】　ダンス対決",
    u"【最終ラウンド】　魅力対決",
};

void AppendNumber(std::u16string& text, long long value) {
    char16_t digits[24];
    int n = 0;
    unsigned long long magnitude =
        value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) text += u'-';
    while (n > 0) text += digits[--n];
}

}  // namespace

// The share is a single-precision value; its hundredfold to one decimal is
// its thousandfold rounded to a whole number. That product is exact in double
// (24 by 10 significant bits), so the rounding is the true one, halves to
// even, on every machine.
std::u16string FormatShare(float share) {
    // Shares lie in 0..1; anything else is only kept from overflowing.
    double value = std::isfinite(share) ? static_cast<double>(share) : 0.0;
    value = std::clamp(value, -1e12, 1e12);
    const double tenths = std::nearbyint(value * 1000.0);
    const long long whole = static_cast<long long>(tenths);
    std::u16string text;
    if (whole < 0) text += u'-';
    const long long magnitude = whole < 0 ? -whole : whole;
    AppendNumber(text, magnitude / 10);
    text += u'.';
    text += static_cast<char16_t>(u'0' + magnitude % 10);
    text += u'%';
    return text;
}

// Favour / 100 first, then the product; nearbyint rounds halves to even in the
// default rounding mode, which the game never changes.
std::int16_t ApplyFavor(int vote, std::int16_t favor) {
    const double scale = favor / 100.0;
    // Game values stay far inside 16 bits; the clamp only guards the cast.
    return static_cast<std::int16_t>(std::clamp(std::nearbyint(vote * scale), -32768.0, 32767.0));
}

BattleScript::BattleScript(const GameData& data, RandomSource& random, Stage& stage)
    : data_(data), random_(random), stage_(stage), showsText_(stage.ShowsText()) {}

void BattleScript::Start() {
    for (int i = 0; i < kPlayers; ++i) {
        state_.Shiji[i] = 0;
        state_.Bonus[i] = 0;
        state_.Favor[i] = 100;
    }
    state_.ShijiTotal = 0;
    state_.SkillSealed = 0;
    state_.SkillFired = {0, 0};
    if (!showsText_) return;
    stage_.SetShiji({FormatShare(0.0f), FormatShare(0.0f)});
    stage_.SetJikkyou(data_.PlayerName[0] + u" vs " + data_.PlayerName[1] + u"\r\n" + u"\r\n" + u"バトルスタート！！",
                      kOpeningMs);
}

void BattleScript::Battle() {
    for (int roundNo = 1; roundNo <= 3; ++roundNo) BattleRound(roundNo);
    if (!showsText_) {
        stage_.ShowBack();
        return;
    }

    // Final standing: both shares under one heading.
    std::u16string& text = state_.JikkyouText;
    text = u"【最終支持率】";
    text += u"\r\n";
    for (int i = 0; i < kPlayers; ++i) {
        text += u"\r\n";
        text += data_.PlayerName[i];
        text += u"  ";
        text += FormatShare(Share(i));
    }
    stage_.SetJikkyou(text, kStepMs);

    // The verdict goes by total votes, never by the rounded shares.
    text += u"\r\n";
    text += u"\r\n";
    switch (Winner()) {
        case 0: text += data_.PlayerName[0] + u"の勝利！！"; break;
        case 1: text += data_.PlayerName[1] + u"の勝利！！"; break;
        default: text += u"この勝負、引き分け！"; break;
    }
    stage_.SetJikkyou(text, kStepMs);
    stage_.ShowBack();
}

void BattleScript::BattleRound(int roundNo) {
    if (roundNo < 1 || roundNo > 3) return;  // there are three rounds only
    state_.RoundNo = static_cast<std::int16_t>(roundNo);
    if (showsText_) {
        state_.RoundTitle = kRoundTitle[roundNo - 1];
        state_.JikkyouText = state_.RoundTitle + u"\r\n";
        stage_.SetJikkyou(state_.JikkyouText, kStepMs);
    }
    SkillCheck();
    CountVotes();
}

// Adds "<name>のスキル：<skill>が発動！" and the effect lines under what the box
// already shows, and holds it.
void BattleScript::Announce(int i, std::initializer_list<std::u16string_view> effect) {
    ++state_.SkillFired[static_cast<std::size_t>(i)];
    if (!showsText_) return;
    std::u16string& text = state_.JikkyouText;
    text += data_.PlayerName[i];
    text += u"のスキル：";
    text += SkillName[static_cast<std::size_t>(data_.Status[i].Skill)];
    text += u"が発動！";
    text += u"\r\n";
    for (const std::u16string_view piece : effect) text += piece;
    stage_.SetJikkyou(text, kStepMs);
}

bool BattleScript::Has(int i, int skill) const { return data_.Status[i].Skill == skill; }

void BattleScript::SkillCheck() {
    BattleState& s = state_;
    s.Bonus = {0, 0};
    if (s.SkillSealed != 0) return;

    // Fair play: in the first round it may seal every skill for the battle.
    // Player 1 only gets the chance if player 0's did not fire.
    if (s.RoundNo == 1) {
        for (int i = 0; i < kPlayers; ++i) {
            if (Has(i, 9) && Draw(random_, 2) == 0) {
                Announce(i, {u"このバトルではスキルが発動しなくなった！\r\n"});
                s.SkillSealed = 1;
                break;
            }
        }
    }
    if (s.SkillSealed != 0) return;

    const std::u16string* name = data_.PlayerName.data();

    // The round's own skill: singing, dancing or charm.
    for (int i = 0; i < kPlayers; ++i) {
        if (Has(i, s.RoundNo + 3) && Draw(random_, 5) <= 1) {
            Announce(i, {name[i], u"の能力が一時的にアップした！\r\n"});
            s.Bonus[i] = 20;
        }
    }
    // Hidden talent, any round.
    for (int i = 0; i < kPlayers; ++i) {
        if (Has(i, 8) && Draw(random_, 5) <= 1) {
            Announce(i, {name[i], u"の能力が一時的にアップした！\r\n"});
            s.Bonus[i] = 10;
        }
    }
    // Own appeal wins the audience over for good.
    for (int i = 0; i < kPlayers; ++i) {
        if (Has(i, 1) && Draw(random_, 2) == 0) {
            Announce(i, {u"聴衆は", name[i], u"のアピールに共感を覚えた！\r\n"});
            s.Favor[i] = static_cast<std::int16_t>(s.Favor[i] + 10);
        }
    }
    // Self-deprecation: better this round, less liked from now on.
    for (int i = 0; i < kPlayers; ++i) {
        if (Has(i, 7) && Draw(random_, 3) == 0) {
            Announce(i, {u"能力は一時的に上がったが、聴衆は", name[i], u"の自虐に引いた！\r\n"});
            s.Bonus[i] = 15;
            s.Favor[i] = static_cast<std::int16_t>(s.Favor[i] - 10);
        }
    }
    // Praise lifts the opponent this round and the praiser for good.
    for (int i = 0; i < kPlayers; ++i) {
        if (Has(i, 3) && Draw(random_, 5) <= 1) {
            const int other = 1 - i;
            Announce(i, {name[other], u"の能力が一時的にアップ！\r\n", u"聴衆は", name[i], u"の行動を支持した！\r\n"});
            s.Favor[i] = static_cast<std::int16_t>(s.Favor[i] + 10);
            s.Bonus[other] = 15;
        }
    }
    // Dissing: a second draw decides whom the audience turns against.
    for (int i = 0; i < kPlayers; ++i) {
        if (Has(i, 2) && Draw(random_, 5) == 0) {
            const int other = 1 - i;
            Announce(i, {name[other], u"へのディスは…\r\n"});
            const bool success = Draw(random_, 5) <= 1;
            if (success) {
                s.Favor[other] = static_cast<std::int16_t>(s.Favor[other] - 20);
            } else {
                s.Favor[i] = static_cast<std::int16_t>(s.Favor[i] - 20);
            }
            if (!showsText_) continue;
            if (success) {
                s.JikkyouText += u"成功！" + name[other] + u"の支持を下げた！\r\n";
            } else {
                s.JikkyouText += u"失敗！" + name[i] + u"は自らの支持を下げた！\r\n";
            }
            stage_.SetJikkyou(s.JikkyouText, kStepMs);
        }
    }
}

// Each performer's votes: the round's ability plus any bonus, less a random
// loss of up to Stability, scaled by the audience's favour; anything under 9
// is replaced by a draw of 1..9.
void BattleScript::CountVotes() {
    BattleState& s = state_;
    if (showsText_) s.JikkyouText = s.RoundTitle + u"\r\n" + u"\r\n";
    for (int i = 0; i < kPlayers; ++i) {
        const Status& status = data_.Status[i];
        const int loss = Draw(random_, status.Stability + 1);
        int vote = status[s.RoundNo - 1] + s.Bonus[i] - loss;
        vote = ApplyFavor(vote, s.Favor[i]);
        if (vote < 9) vote = Draw(random_, 9) + 1;
        s.RoundVote[i] = static_cast<std::int16_t>(vote);

        if (showsText_) {
            s.JikkyouText += data_.PlayerName[i];
            s.JikkyouText += u'\u3000';
            AppendNumber(s.JikkyouText, vote);
            s.JikkyouText += u"票 獲得\r\n";
            stage_.SetJikkyou(s.JikkyouText, kStepMs);
        }

        s.Shiji[i] = static_cast<std::int16_t>(s.Shiji[i] + vote);
        s.ShijiTotal = static_cast<std::int16_t>(s.ShijiTotal + vote);
    }
    if (!showsText_) return;
    ShowShiji();
    stage_.Wait(kStepMs);
}

float BattleScript::Share(int i) const {
    if (state_.ShijiTotal == 0) return 0.0f;
    return static_cast<float>(state_.Shiji[i]) / static_cast<float>(state_.ShijiTotal);
}

void BattleScript::ShowShiji() { stage_.SetShiji({FormatShare(Share(0)), FormatShare(Share(1))}); }

int BattleScript::Winner() const {
    const int d = state_.Shiji[0] - state_.Shiji[1];
    if (d > 0) return 0;
    if (d < 0) return 1;
    return -1;
}

BattleRecord RunBattle(const GameData& data, RandomSource& random) {
    Recorder recorder;
    BattleScript script(data, random, recorder);
    script.Start();
    script.Battle();
    BattleRecord record;
    record.steps = std::move(recorder.steps);
    record.state = script.State();
    record.winner = script.Winner();
    return record;
}

}  // namespace marovane
