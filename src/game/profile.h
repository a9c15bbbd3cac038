// The performers: the fixed skill tables, the two names, and the five
// abilities that a name alone decides.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace marovane {

inline constexpr int kPlayers = 2;  // 0 is Player1 (left), 1 is Player2 (right)
inline constexpr int kKinds = 5;

// Ability kinds. The number is also the ability's row on the score sheet.
inline constexpr int kVocal = 0;
inline constexpr int kDance = 1;
inline constexpr int kCharm = 2;
inline constexpr int kStability = 3;
inline constexpr int kSkill = 4;

// One performer's abilities.
struct Status {
    std::int16_t Vocal = 0;      // 7..100, base votes of the vocal round
    std::int16_t Dance = 0;      // 7..100, base votes of the dance round
    std::int16_t Charm = 0;      // 7..100, base votes of the charm round
    std::int16_t Stability = 0;  // 0..15, largest random loss per round
    std::int16_t Skill = 0;      // 0..9, index into SkillName

    // The value of ability kind 0..4.
    std::int16_t operator[](int kind) const;
    bool operator==(const Status&) const = default;
};

extern const std::array<std::u16string_view, 10> SkillName;
extern const std::array<std::int16_t, 16> SkillTable;

// The abilities that `name` (UTF-16, not empty) gives. Pure: the same name
// gives the same abilities on every machine, whatever its locale.
Status MakeStatus(std::u16string_view name);

// The text shown for one ability: a letter grade (mode 0) or the number
// after a space (mode 1); the skill row always shows the skill's name.
std::u16string GetRank(std::int16_t value, int kind, int mode);

// What the game keeps about the two performers for the whole run.
struct GameData {
    std::array<std::u16string, kPlayers> PlayerName;
    std::array<marovane::Status, kPlayers> Status;

    // Empties both names (the skill tables are constants).
    void InitData();
    // Writes the abilities of `player` from `name`; leaves PlayerName alone.
    void MakeStatus(int player, std::u16string_view name);
};

}  // namespace marovane
