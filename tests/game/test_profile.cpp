// Abilities from a name, and the texts shown for them.
#include <gtest/gtest.h>

#include <string>

#include "game/profile.h"

namespace marovane {
namespace {

Status Make(std::int16_t vocal, std::int16_t dance, std::int16_t charm, std::int16_t stability,
            std::int16_t skill) {
    return Status{vocal, dance, charm, stability, skill};
}

TEST(MakeStatus, WorkedExamples) {
    EXPECT_EQ(MakeStatus(u"ABCD"), Make(76, 85, 86, 11, 2));
    EXPECT_EQ(MakeStatus(u"A"), Make(77, 89, 85, 1, 4));
    EXPECT_EQ(MakeStatus(u"Player"), Make(57, 37, 77, 4, 6));
    // Codes 0x82CD, 0x82C8, 0x82B1: only the trail byte's low bits count.
    EXPECT_EQ(MakeStatus(u"はなこ"), Make(78, 59, 65, 13, 5));
}

TEST(MakeStatus, AllAccumulatorsAtTheirTop) {
    // Low five bits 8, 4, 0, 12 XOR the position keys 23, 27, 31, 19 give 31 each.
    EXPECT_EQ(MakeStatus(u"HD@L"), Make(100, 100, 100, 4, 6));
}

TEST(MakeStatus, ShortNamesAreRepeatedToFourUnits) {
    EXPECT_EQ(MakeStatus(u"Q"), MakeStatus(u"QQQQ"));
    EXPECT_EQ(MakeStatus(u"Qz"), MakeStatus(u"QzQz"));
    EXPECT_EQ(MakeStatus(u"Qz7"), MakeStatus(u"Qz7Q"));
    // Padding with anything else (spaces, nothing) would give other abilities.
    EXPECT_NE(MakeStatus(u"Qz7"), MakeStatus(u"Qz7 "));
    EXPECT_NE(MakeStatus(u"Qz"), MakeStatus(u"QzQ"));
}

TEST(MakeStatus, LongNamesAreUsedWhole) {
    const std::u16string forty = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    ASSERT_EQ(forty.size(), 40u);
    std::u16string changed = forty;
    changed[39] = u'o';  // 'n' and 'o' differ in their low bits
    EXPECT_NE(MakeStatus(forty), MakeStatus(changed));
    // Appending 4 units that add 0 to every accumulator leaves all alike:
    // XOR keys 23, 27, 31, 19 are the codes of those low bits themselves.
    EXPECT_EQ(MakeStatus(forty + u"W[_S"), MakeStatus(forty));
}

TEST(MakeStatus, CasesAgreeInTheirLowBits) {
    EXPECT_EQ(MakeStatus(u"A"), MakeStatus(u"a"));
    EXPECT_EQ(MakeStatus(u"Player"), MakeStatus(u"pLAYER"));
}

TEST(MakeStatus, EachHalfOfASurrogatePairCountsAsQuestionMark) {
    // U+1F600 is two code units: the name has length 2 and is padded to 4.
    EXPECT_EQ(MakeStatus(u"😀"), MakeStatus(u"????"));
    EXPECT_EQ(MakeStatus(u"A😀"), MakeStatus(u"A??A"));
    EXPECT_EQ(MakeStatus(u"😀😀"), MakeStatus(u"????"));
}

TEST(MakeStatus, LookalikeDashesGiveTheWindowsPerformer) {
    EXPECT_EQ(MakeStatus(u"まる\u301Cん"), MakeStatus(u"まる\uFF5Eん"));
    EXPECT_EQ(MakeStatus(u"A\u2212B"), MakeStatus(u"A\uFF0DB"));
}

TEST(GameData, InitDataAndMakeStatusTouchOnlyTheirOwnFields) {
    GameData data;
    data.PlayerName = {u"x", u"y"};
    data.InitData();
    EXPECT_EQ(data.PlayerName[0], u"");
    EXPECT_EQ(data.PlayerName[1], u"");

    data.MakeStatus(1, u"ABCD");
    EXPECT_EQ(data.Status[1], Make(76, 85, 86, 11, 2));
    EXPECT_EQ(data.Status[0], Status{});
    EXPECT_EQ(data.PlayerName[1], u"");
}

TEST(Status, KindNumbersAddressTheFields) {
    const Status s = Make(11, 22, 33, 4, 5);
    EXPECT_EQ(s[kVocal], 11);
    EXPECT_EQ(s[kDance], 22);
    EXPECT_EQ(s[kCharm], 33);
    EXPECT_EQ(s[kStability], 4);
    EXPECT_EQ(s[kSkill], 5);
}

TEST(SkillTables, HandOutEachSkillAsOften) {
    int count[10] = {};
    for (const auto skill : SkillTable) ++count[skill];
    const int expected[10] = {4, 1, 1, 1, 2, 2, 2, 1, 1, 1};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(count[k], expected[k]) << "skill " << k;
    EXPECT_EQ(SkillName[2], u"相手へのディス");
    EXPECT_EQ(SkillName[9], u"正々堂々");
}

struct Grade {
    std::int16_t value;
    const char16_t* text;
};

TEST(GetRank, PerformanceGradeBoundaries) {
    const Grade grades[] = {{7, u"F"},  {14, u"F"}, {15, u"E"}, {29, u"E"}, {30, u"D"}, {44, u"D"},
                            {45, u"C"}, {59, u"C"}, {60, u"B"}, {74, u"B"}, {75, u"A"}, {89, u"A"},
                            {90, u"S"}, {100, u"S"}};
    for (int kind : {kVocal, kDance, kCharm}) {
        for (const auto& g : grades) EXPECT_EQ(GetRank(g.value, kind, 0), g.text) << g.value << " kind " << kind;
    }
}

TEST(GetRank, StabilityGradeBoundaries) {
    const Grade grades[] = {{0, u"S"}, {1, u"S"},  {2, u"A"},  {3, u"A"},  {4, u"B"},  {5, u"B"},
                            {6, u"C"}, {8, u"C"},  {9, u"D"},  {10, u"D"}, {11, u"E"}, {13, u"E"},
                            {14, u"F"}, {15, u"F"}};
    for (const auto& g : grades) EXPECT_EQ(GetRank(g.value, kStability, 0), g.text) << g.value;
}

TEST(GetRank, NumbersHaveOneLeadingSpace) {
    EXPECT_EQ(GetRank(42, kVocal, 1), u" 42");
    EXPECT_EQ(GetRank(100, kCharm, 1), u" 100");
    EXPECT_EQ(GetRank(0, kStability, 1), u" 0");
    EXPECT_EQ(GetRank(7, kDance, 1), u" 7");
}

TEST(GetRank, SkillRowShowsTheNameInBothModes) {
    for (int mode : {0, 1}) {
        for (std::int16_t k = 0; k < 10; ++k) EXPECT_EQ(GetRank(k, kSkill, mode), SkillName[k]);
    }
}

TEST(GetRank, WorkedExampleAbcd) {
    const Status s = MakeStatus(u"ABCD");
    const char16_t* grades[] = {u"A", u"A", u"A", u"E", u"相手へのディス"};
    const char16_t* numbers[] = {u" 76", u" 85", u" 86", u" 11", u"相手へのディス"};
    for (int kind = 0; kind < kKinds; ++kind) {
        EXPECT_EQ(GetRank(s[kind], kind, 0), grades[kind]);
        EXPECT_EQ(GetRank(s[kind], kind, 1), numbers[kind]);
    }
}

TEST(GetRank, OtherKindsAndSkillsOutsideTheTableShowNumbers) {
    EXPECT_EQ(GetRank(12, 7, 0), u" 12");
    EXPECT_EQ(GetRank(10, kSkill, 0), u" 10");
    EXPECT_EQ(GetRank(-1, kSkill, 1), u"-1");
}

}  // namespace
}  // namespace marovane
