// League links: the names, k, seed and rules of a league, to share.
#include <charconv>
#include <unordered_set>

#include "contest/contest.h"
#include "game/link.h"
#include "game/link_text.h"
#include "game/utf.h"

namespace marovane::contest {
namespace {

// Everything from the '#' on when there is one.
std::string_view Fragment(std::string_view text) {
    // The '#' itself is dropped; text with no '#' comes back whole, so a bare "league=1&..." reads
    // the same as a full link.
    if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) text.remove_prefix(hash + 1);
    return text;
}

// Accepts only plain decimal digits filling the whole text: empty text, a sign, a trailing
// character ("12x" stops at 'x') or a value past 64 bits gives nullopt.
std::optional<std::uint64_t> Whole(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Calls `part(key, value)` for each "key=value" part ("" key for a part
// without '='), skipping empty parts.
template <typename F>
void ForEachPart(std::string_view text, F part) {
    // Parts are split on '&' and only the first '=' splits a part: "a=b=c&&x" gives ("a", "b=c")
    // then ("", "x"); "=x" gives the same key "" as a bare "x".
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        const std::string_view piece = text.substr(0, amp);
        text.remove_prefix(amp == std::string_view::npos ? text.size() : amp + 1);
        if (piece.empty()) continue;
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos) {
            part(std::string_view(), piece);
        } else {
            part(piece.substr(0, eq), piece.substr(eq + 1));
        }
    }
}

// A problem list never grows past this, however long the link.
constexpr std::size_t kMaxLinkProblems = 100;

}  // namespace

bool IsLeagueLink(std::string_view text) {
    bool league = false;
    // Any part keyed "league" counts, whatever its value, so "league=0" passes here though
    // ReadLeagueLink reports it as NotALeague.
    ForEachPart(Fragment(text), [&league](std::string_view key, std::string_view) { league = league || key == "league"; });
    return league;
}

LeagueLink ReadLeagueLink(std::string_view text) {
    using Kind = LeagueLinkProblem::Kind;
    LeagueLink link;
    // Problems past kMaxLinkProblems are dropped without being counted.
    const auto problem = [&link](Kind kind, std::size_t name = 0) {
        if (link.problems.size() < kMaxLinkProblems) link.problems.push_back({kind, name});
    };
    std::optional<std::string_view> league, version, k, seed;
    std::unordered_set<std::u16string> seen;
    // Counts every n= part, empty or past the cap too, so a reported number is the name's 1-based
    // place among the link's n= parts: "n=&n=A&n=A" reports the repeat as name 3.
    std::size_t number = 0;  // of the n= field
    bool tooMany = false;
    ForEachPart(Fragment(text), [&](std::string_view key, std::string_view value) {
        std::optional<std::string_view>* single = key == "league" ? &league
                                                  : key == "v"    ? &version
                                                  : key == "k"    ? &k
                                                  : key == "s"    ? &seed
                                                                  : nullptr;
        if (single != nullptr) {
            // The first occurrence of a field is kept; each later one only adds a problem.
            if (*single) {
                problem(Kind::RepeatedField);
            } else {
                *single = value;
            }
            return;
        }
        // Any other key, including the "" key of a part without '=', is reported and skipped.
        if (key != "n") {
            problem(Kind::BadField);
            return;
        }
        ++number;
        if (value.empty()) return;  // an empty name, like an empty line
        // Only the first name past the cap is reported, with its number; later ones are ignored
        // but still counted.
        if (link.names.size() == kLeagueMaxNames) {
            if (!tooMany) problem(Kind::TooManyNames, number);
            tooMany = true;
            return;
        }
        std::optional<std::u16string> name;
        // name stays unset when percent-decoding fails, which is reported as BadEncoding.
        if (const auto bytes = link_text::PercentDecode(value)) name = Utf8ToUtf16(*bytes);
        // Each name gets at most one problem, checked in this order; a name rejected earlier never
        // enters seen, so it cannot make a later name a repeat.
        if (!name) {
            problem(Kind::BadEncoding, number);
        } else if (name->size() > kLinkNameMax) {
            problem(Kind::NameTooLong, number);
        } else if (name->find_first_of(u"\r\n") != std::u16string::npos) {
            // Line breaks are refused because the names box reads one name per line.
            problem(Kind::NameLineBreak, number);
        } else if (!seen.insert(*name).second) {
            problem(Kind::RepeatedName, number);
        } else {
            link.names.push_back(std::move(*name));
        }
    });
    // A missing league field is also NotALeague; the names read so far are still returned.
    if (league != "1") problem(Kind::NotALeague);
    if (version != kRulesVersion) problem(Kind::UnknownVersion);
    // A missing k leaves link.k as it was; a k outside 1..kLeagueMaxK, such as "0", is reported
    // and likewise leaves it unchanged.
    if (k) {
        const auto value = Whole(*k);
        if (value && *value >= 1 && *value <= static_cast<std::uint64_t>(kLeagueMaxK)) {
            link.k = static_cast<int>(*value);
        } else {
            problem(Kind::BadK);
        }
    }
    if (seed) {
        // Any 64-bit value, zero included, is a valid seed.
        if (const auto value = Whole(*seed)) {
            link.seed = *value;
        } else {
            problem(Kind::BadSeed);
        }
    }
    // Counted after every rejected name is dropped, so "n=A&n=A" gives one name and TooFewNames.
    if (link.names.size() < kLeagueMinNames) problem(Kind::TooFewNames);
    return link;
}

// Refuses the whole list rather than skipping a name, so every name it writes passes
// ReadLeagueLink's checks; empty names are refused because the reader skips an empty n=.
std::optional<std::string> WriteLeagueLink(const std::vector<std::u16string>& names, int k, std::uint64_t seed) {
    if (names.size() < kLeagueMinNames || names.size() > kLeagueMaxNames || k < 1 || k > kLeagueMaxK) {
        return std::nullopt;
    }
    // The views point into names, which outlives this set.
    std::unordered_set<std::u16string_view> seen;
    // The output has no '#'; Fragment returns such text whole, so it reads back as it is.
    std::string out = "league=1&v=";
    out += kRulesVersion;
    out += "&k=" + std::to_string(k) + "&s=" + std::to_string(seed);
    for (const std::u16string& name : names) {
        if (name.empty() || name.size() > kLinkNameMax || link_text::HasLoneSurrogate(name) ||
            name.find_first_of(u"\r\n") != std::u16string_view::npos || !seen.insert(name).second) {
            return std::nullopt;
        }
        out += "&n=";
        link_text::PercentEncode(out, Utf16ToUtf8(name));
    }
    return out;
}

namespace {

void AppendNumber(std::u16string& text, std::size_t value) {
    // to_string gives ASCII digits, which widen one by one to the same UTF-16 digits.
    const std::string digits = std::to_string(value);
    text.append(digits.begin(), digits.end());
}

}  // namespace

std::u16string DescribeLeagueLinkProblem(const LeagueLinkProblem& problem) {
    using Kind = LeagueLinkProblem::Kind;
    std::u16string text;
    // Problem numbers start at 1, since ReadLeagueLink increments before it records.
    const auto nameNumber = [&text, &problem] {
        AppendNumber(text, problem.name);
        text += u"番目の名前";
    };
    switch (problem.kind) {
        case Kind::NotALeague: text = u"リーグ戦のリンクではありません。"; break;
        case Kind::BadField: text = u"リンクに読めない部分があったので、飛ばしました。"; break;
        case Kind::RepeatedField: text = u"リンクに同じ項目が二度あったので、最初のものを使いました。"; break;
        case Kind::UnknownVersion:
            text = u"別の版のルールで作られたリンクです。名前は読みましたが、順位は元と違うことがあります。";
            break;
        case Kind::BadK: text = u"リンクの対戦回数が読めないので、1回にしました。"; break;
        case Kind::BadSeed: text = u"リンクの乱数の種が読めないので、1にしました。"; break;
        case Kind::BadEncoding:
            nameNumber();
            text += u"が壊れているので、飛ばしました。";
            break;
        case Kind::NameTooLong:
            nameNumber();
            text += u"が長すぎるので、飛ばしました。";
            break;
        case Kind::RepeatedName:
            nameNumber();
            text += u"は前の名前と同じなので、飛ばしました。";
            break;
        case Kind::TooManyNames:
            nameNumber();
            text += u"から後は、名前が1000個を超えるので入りません。";
            break;
        case Kind::TooFewNames: text = u"リンクに名前が2つ以上ありません。"; break;
        case Kind::NameLineBreak:
            nameNumber();
            text += u"に改行が入っているので、飛ばしました。";
            break;
    }
    return text;
}

}  // namespace marovane::contest
