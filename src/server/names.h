// What the ranking takes as a name, a finder's nickname and a report's reason.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marovane::server {

// The longest nickname, in characters (code points).
inline constexpr std::size_t kNicknameMax = 20;
// The longest reason of a report, in characters.
inline constexpr std::size_t kReasonMax = 500;

struct TextFault {
    std::string code;     // "name_too_long", ...
    std::string message;  // for people, in Japanese
};

// A name as the game takes it (up to kLinkNameMax UTF-16 units, no lone
// surrogates, not empty), with no line break or other control character,
// and none of the keeper's words. `utf8` must be valid UTF-8.
std::optional<TextFault> CheckName(std::string_view utf8, const std::vector<std::string>& words);
// A nickname: up to kNicknameMax characters, no control characters, none of
// the keeper's words.
std::optional<TextFault> CheckNickname(std::string_view utf8, const std::vector<std::string>& words);
// A report's reason: up to kReasonMax characters; line breaks allowed, other
// control characters not.
std::optional<TextFault> CheckReason(std::string_view utf8);

// The keeper's word list as a file holds it: one word a line, UTF-8; empty
// lines and lines starting with '#' are skipped. Nothing for text that is not
// UTF-8.
std::optional<std::vector<std::string>> ReadWords(std::string_view text);

}  // namespace marovane::server
