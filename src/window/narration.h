// What the screen reader says as the score sheet changes: the new lines of
// the commentary box, the support rates and a performer's row after a name
// is typed, each told once, in the order a sighted player sees them.
#pragma once

#include <array>
#include <string>

#include "game/profile.h"

namespace marovane::window {

class Narration {
public:
    // The box now shows `text`. Returns what is new in it: the lines added
    // under the ones shown before when the box grew, the whole text when it
    // was replaced, nothing when nothing readable was added. Line breaks at
    // either end are left out; those inside stay.
    std::u16string Box(const std::u16string& text);

    // The support-rate labels now show `rates` beside the performers
    // `names`. Returns the row as the sheet shows it ("支持率　ABCD 46.1%、A
    // 53.9%") when it changed and is not empty, else nothing.
    std::u16string Rates(const std::array<std::u16string, kPlayers>& names,
                         const std::array<std::u16string, kPlayers>& rates);

    // A performer's column read down the sheet, each value with its row
    // caption: "Player1　名前　ABCD、ボーカル　A、…、スキル　相手へのディス".
    // `values` are the five labels as shown (grades or numbers).
    static std::u16string Performer(int player, const std::u16string& name,
                                    const std::array<std::u16string, kKinds>& values);

private:
    std::u16string box_;
    std::array<std::u16string, kPlayers> rates_;
};

}  // namespace marovane::window
