// The performers: skill tables, abilities from a name, and their grades.
#include "game/profile.h"

#include "game/cp932.h"

namespace marovane {

const std::array<std::u16string_view, 10> SkillName{
    u"なし",           u"積極的アピール", u"相手へのディス", u"褒めちぎり",     u"魅惑の歌声",
    u"キレのある踊り", u"あふれ出る魅力", u"自虐的アピール", u"隠しきれぬ才能", u"正々堂々",
};

// Which skill each accumulator sum (0..15) hands out.
const std::array<std::int16_t, 16> SkillTable{4, 6, 2, 9, 3, 0, 4, 8, 0, 5, 0, 1, 6, 7, 0, 5};

std::int16_t Status::operator[](int kind) const {
    switch (kind) {
        case kVocal: return Vocal;
        case kDance: return Dance;
        case kCharm: return Charm;
        case kStability: return Stability;
        case kSkill: return Skill;
        default: return 0;
    }
}

// A name shorter than four code units is repeated to fill four (A gives AAAA,
// ABC gives ABCA); a longer one is used whole. Position i (1-based) of that key
// adds the low five bits of its code page 932 code, XOR 19 + 4 * (i mod 4), to
// accumulator (i - 1) mod 4, each kept in 0..31. The abilities mix neighbouring
// accumulators, so every character of the name counts.
Status MakeStatus(std::u16string_view name) {
    int acc[4] = {0, 0, 0, 0};
    if (!name.empty()) {
        const std::size_t length = name.size() < 4 ? 4 : name.size();
        for (std::size_t k = 0; k < length; ++k) {
            const std::size_t i = k + 1;
            const int c = Cp932Code(name[k % name.size()]);
            const int t = (c & 31) ^ static_cast<int>(19 + 4 * (i % 4));
            acc[k % 4] = (acc[k % 4] + t) & 31;
        }
    }
    Status s;
    s.Vocal = static_cast<std::int16_t>(2 * acc[0] + acc[1] + 7);
    s.Dance = static_cast<std::int16_t>(2 * acc[1] + acc[2] + 7);
    s.Charm = static_cast<std::int16_t>(2 * acc[2] + acc[3] + 7);
    s.Stability = static_cast<std::int16_t>((2 * acc[3] + acc[0] + 7) & 15);
    s.Skill = SkillTable[(acc[0] + acc[1] + acc[2] + acc[3]) & 15];
    return s;
}

namespace {

// The number as it reads with a sign position: " 42", "-3".
std::u16string Number(std::int16_t value) {
    const int v = value;
    std::u16string digits;
    unsigned magnitude = v < 0 ? static_cast<unsigned>(-v) : static_cast<unsigned>(v);
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    digits.insert(digits.begin(), v < 0 ? u'-' : u' ');
    return digits;
}

// The skill's name. Skills only ever come from SkillTable; a number outside
// it is shown as a number rather than read past the table.
std::u16string SkillText(std::int16_t value) {
    if (value < 0 || value >= static_cast<int>(SkillName.size())) return Number(value);
    return std::u16string(SkillName[static_cast<std::size_t>(value)]);
}

}  // namespace

std::u16string GetRank(std::int16_t value, int kind, int mode) {
    if (mode == 1) return kind > kStability ? SkillText(value) : Number(value);
    switch (kind) {
        case kVocal:
        case kDance:
        case kCharm:
            // Higher is better.
            if (value < 15) return u"F";
            if (value < 30) return u"E";
            if (value < 45) return u"D";
            if (value < 60) return u"C";
            if (value < 75) return u"B";
            if (value < 90) return u"A";
            return u"S";
        case kStability:
            // The largest loss per round: lower is steadier.
            if (value > 13) return u"F";
            if (value > 10) return u"E";
            if (value > 8) return u"D";
            if (value > 5) return u"C";
            if (value > 3) return u"B";
            if (value > 1) return u"A";
            return u"S";
        case kSkill:
            return SkillText(value);
        default:
            return Number(value);
    }
}

void GameData::InitData() {
    PlayerName[0].clear();
    PlayerName[1].clear();
}

void GameData::MakeStatus(int player, std::u16string_view name) {
    Status[static_cast<std::size_t>(player)] = marovane::MakeStatus(name);
}

}  // namespace marovane
