#include "server/names.h"

#include <algorithm>

#include "game/link.h"
#include "game/link_text.h"
#include "game/utf.h"

namespace marovane::server {
namespace {

// C0, DEL, C1, and the line and paragraph separators.
bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

std::size_t CodePoints(std::u16string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 0xDC00 && text[i] <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF) continue;
        ++n;
    }
    return n;
}

bool HasControl(std::u16string_view text, bool lineBreaksAllowed) {
    return std::any_of(text.begin(), text.end(), [&](char16_t c) {
        if (lineBreaksAllowed && (c == u'\n' || c == u'\r')) return false;
        return IsControl(c);
    });
}

std::string Folded(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// True when `utf8` holds a word of the list (ASCII letters of either case).
bool HasWord(std::string_view utf8, const std::vector<std::string>& words) {
    const std::string text = Folded(utf8);
    return std::any_of(words.begin(), words.end(),
                       [&](const std::string& word) { return !word.empty() && text.find(Folded(word)) != std::string::npos; });
}

}  // namespace

std::optional<TextFault> CheckName(std::string_view utf8, const std::vector<std::string>& words) {
    const auto text = Utf8ToUtf16(utf8);
    if (!text) return TextFault{"bad_encoding", "名前がUTF-8の文字列ではありません。"};
    if (text->empty()) return TextFault{"empty_name", "名前が空です。"};
    if (link_text::HasLoneSurrogate(*text)) {
        return TextFault{"lone_surrogate", "名前に壊れた文字（対になっていないサロゲート）があります。"};
    }
    if (text->size() > kLinkNameMax) {
        return TextFault{"name_too_long", "名前が長すぎます（UTF-16で" + std::to_string(kLinkNameMax) + "単位まで）。"};
    }
    if (HasControl(*text, false)) return TextFault{"control_character", "名前に改行や制御文字は使えません。"};
    if (HasWord(utf8, words)) return TextFault{"listed_word", "この名前は登録できません。"};
    return std::nullopt;
}

std::optional<TextFault> CheckNickname(std::string_view utf8, const std::vector<std::string>& words) {
    const auto text = Utf8ToUtf16(utf8);
    if (!text) return TextFault{"bad_encoding", "発見者の名前がUTF-8の文字列ではありません。"};
    if (link_text::HasLoneSurrogate(*text)) {
        return TextFault{"lone_surrogate", "発見者の名前に壊れた文字（対になっていないサロゲート）があります。"};
    }
    if (CodePoints(*text) > kNicknameMax) {
        return TextFault{"nickname_too_long", "発見者の名前が長すぎます（" + std::to_string(kNicknameMax) + "文字まで）。"};
    }
    if (HasControl(*text, false)) return TextFault{"control_character", "発見者の名前に改行や制御文字は使えません。"};
    if (HasWord(utf8, words)) return TextFault{"listed_word", "この発見者の名前は使えません。"};
    return std::nullopt;
}

std::optional<TextFault> CheckReason(std::string_view utf8) {
    const auto text = Utf8ToUtf16(utf8);
    if (!text) return TextFault{"bad_encoding", "理由がUTF-8の文字列ではありません。"};
    if (CodePoints(*text) > kReasonMax) {
        return TextFault{"reason_too_long", "理由が長すぎます（" + std::to_string(kReasonMax) + "文字まで）。"};
    }
    if (HasControl(*text, true)) return TextFault{"control_character", "理由に制御文字は使えません。"};
    return std::nullopt;
}

std::optional<std::vector<std::string>> ReadWords(std::string_view text) {
    if (!Utf8ToUtf16(text)) return std::nullopt;
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        words.emplace_back(line);
    }
    return words;
}

}  // namespace marovane::server
