// Fuzz target: abilities from any name. The bytes are read as UTF-16 code
// units (little-endian pairs), so lone surrogates, unassigned code points and
// every control character come up. Each name must give abilities inside
// their ranges, the same abilities the second time, and a short name the same
// abilities as the four-unit key it is padded to.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/profile.h"

namespace {

using namespace marovane;

void Require(bool ok) {
    if (!ok) std::abort();
}

bool InRange(const Status& s) {
    auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    if (!in(s.Vocal, 7, 100) || !in(s.Dance, 7, 100) || !in(s.Charm, 7, 100)) return false;
    if (!in(s.Stability, 0, 15) || !in(s.Skill, 0, 9)) return false;
    // A skill is only ever handed out through the skill table.
    for (std::int16_t skill : SkillTable) {
        if (skill == s.Skill) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string name;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        name.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    // The name dialog never hands over an empty name.
    if (name.empty()) return 0;

    const Status first = MakeStatus(name);
    Require(InRange(first));
    Require(MakeStatus(name) == first);

    // Stored for either player, the name gives the same abilities.
    GameData game;
    game.InitData();
    game.MakeStatus(1, name);
    game.MakeStatus(0, name);
    Require(game.Status[0] == first && game.Status[1] == first);

    // A name of one to three units counts as its first four units repeated.
    if (name.size() < 4) {
        const std::u16string key = (name + name + name + name).substr(0, 4);
        Require(MakeStatus(key) == first);
    }

    // Every ability has a text in both display modes.
    for (int kind = 0; kind < kKinds; ++kind) {
        Require(!GetRank(first[kind], kind, 0).empty());
        Require(!GetRank(first[kind], kind, 1).empty());
    }
    return 0;
}
