// The code page 932 codes against what Windows itself answers, unit by unit.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "game/cp932.h"

namespace marovane {
namespace {

// The table Windows gave: code unit -> code, for the units it converts
// without falling back to '?'.
std::map<unsigned, unsigned> ReadWindowsTable() {
    std::map<unsigned, unsigned> table;
    std::ifstream in(MAROVANE_TEST_DATA_DIR "/cp932-bestfit.tsv");
    EXPECT_TRUE(in) << "cannot open cp932-bestfit.tsv";
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        unsigned unit = 0;
        unsigned code = 0;
        fields >> std::hex >> unit >> code;
        EXPECT_TRUE(fields) << "bad line: " << line;
        table.emplace(unit, code);
    }
    return table;
}

// Units that other systems' input methods type for a key that gives the
// second unit on Windows.
constexpr std::array<std::array<char16_t, 2>, 4> kLookalikes{{
    {u'\u301C', u'\uFF5E'},
    {u'\u2016', u'\u2225'},
    {u'\u2212', u'\uFF0D'},
    {u'\u2014', u'\u2015'},
}};

TEST(Cp932Code, MatchesWindowsForEveryCodeUnit) {
    const auto windows = ReadWindowsTable();
    ASSERT_EQ(windows.size(), 9484u);

    int differences = 0;
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
        bool lookalike = false;
        for (const auto& pair : kLookalikes) lookalike = lookalike || pair[0] == unit;
        if (lookalike) continue;
        const auto it = windows.find(unit);
        const unsigned expected = it != windows.end() ? it->second : unit == 0 ? 0u : 0x3Fu;
        const unsigned got = Cp932Code(static_cast<char16_t>(unit));
        if (got != expected && ++differences <= 10) {
            ADD_FAILURE() << std::hex << "U+" << unit << ": 0x" << got << ", Windows gives 0x" << expected;
        }
    }
    EXPECT_EQ(differences, 0);
}

TEST(Cp932Code, LookalikesAreTheOnlyDeparturesFromWindows) {
    const auto windows = ReadWindowsTable();
    for (const auto& [typed, twin] : kLookalikes) {
        // Windows itself has no code for the typed unit...
        EXPECT_EQ(windows.count(typed), 0u) << std::hex << unsigned(typed);
        ASSERT_EQ(windows.count(twin), 1u) << std::hex << unsigned(twin);
        // ...and the game codes it like the unit Windows types for that key.
        EXPECT_EQ(Cp932Code(typed), windows.at(twin)) << std::hex << unsigned(typed);
    }
    EXPECT_EQ(Cp932Code(u'\u301C'), 0x8160);
    EXPECT_EQ(Cp932Code(u'\u2016'), 0x8161);
    EXPECT_EQ(Cp932Code(u'\u2212'), 0x817C);
    EXPECT_EQ(Cp932Code(u'\u2014'), 0x815C);
}

TEST(Cp932Code, BestFitAndFallbacks) {
    EXPECT_EQ(Cp932Code(u'\u00E9'), u'e');     // é counts as e
    EXPECT_EQ(Cp932Code(u'\u00A5'), 0x5C);     // yen sign is the backslash byte
    EXPECT_EQ(Cp932Code(u'\uFF71'), 0xB1);     // half-width katakana: one byte
    EXPECT_EQ(Cp932Code(u'\u306F'), 0x82CD);   // は
    EXPECT_EQ(Cp932Code(static_cast<char16_t>(0xD83D)), u'?');     // high surrogate
    EXPECT_EQ(Cp932Code(static_cast<char16_t>(0xDE00)), u'?');     // low surrogate
    EXPECT_EQ(Cp932Code(u'\u0000'), 0);
}

}  // namespace
}  // namespace marovane
