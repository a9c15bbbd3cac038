// The text pieces that shared links are made of: percent-encoded UTF-8 and
// hex digits. Used by the battle link and by the league link alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marovane::link_text {

// 0..15 for a hex digit of either case, -1 for anything else.
int HexValue(char c);

// "%E3%81%AF" -> the bytes; nothing for a '%' not followed by two hex digits.
std::optional<std::string> PercentDecode(std::string_view text);

// Appends `bytes` with everything but A-Z a-z 0-9 - _ . ~ written as %XX.
void PercentEncode(std::string& out, std::string_view bytes);

// True when `text` holds half of a surrogate pair alone.
bool HasLoneSurrogate(std::u16string_view text);

}  // namespace marovane::link_text
