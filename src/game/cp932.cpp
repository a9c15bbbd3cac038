// Code page 932 codes of UTF-16 code units, the same on every machine: a table
// of what Windows answers, compiled in, so the locale never matters.
#include "game/cp932.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace marovane {
namespace {

// What Windows gives for each code unit it converts without falling back to
// '?', as (unit, code) pairs.
constexpr std::uint16_t kPairs[] = {
#include "game/cp932_table.inc"
};

// Other systems' Japanese input methods type these code units for keys that
// give the second unit on Windows; a name typed on either must give the same
// performer, so each is coded like its Windows twin.
constexpr std::array<std::array<char16_t, 2>, 4> kLookalikes{{
    {u'\u301C', u'\uFF5E'},  // wave dash as full-width tilde
    {u'\u2016', u'\u2225'},  // double vertical line as parallel to
    {u'\u2212', u'\uFF0D'},  // minus sign as full-width hyphen-minus
    {u'\u2014', u'\u2015'},  // em dash as horizontal bar
}};

constexpr std::array<std::uint16_t, 65536> BuildTable() {
    std::array<std::uint16_t, 65536> table{};
    for (auto& code : table) code = u'?';
    table[0] = 0;
    static_assert(std::size(kPairs) % 2 == 0);
    for (std::size_t k = 0; k < std::size(kPairs); k += 2) table[kPairs[k]] = kPairs[k + 1];
    for (const auto& [typed, windows] : kLookalikes) table[typed] = table[windows];
    return table;
}

constexpr std::array<std::uint16_t, 65536> kTable = BuildTable();

static_assert(kTable[u'A'] == 0x41 && kTable[u'\u306F'] == 0x82CD);  // A, ha
static_assert(kTable[0xD800] == u'?' && kTable[0] == 0);

}  // namespace

std::uint16_t Cp932Code(char16_t unit) { return kTable[unit]; }

}  // namespace marovane
