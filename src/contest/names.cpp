// The names box of a league: lines, and what is wrong with them.
#include <unordered_map>

#include "contest/contest.h"
#include "game/link.h"
#include "game/link_text.h"

namespace marovane::contest {
namespace {

void AppendNumber(std::u16string& text, std::size_t value) {
    // Digits come out least significant first and are appended in reverse; the do-while makes 0
    // print as "0", and 24 places exceed the 20 digits of a 64-bit value.
    char16_t digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) text += digits[--n];
}

}  // namespace

NamesCheck CheckLeagueNames(std::u16string_view text) {
    NamesCheck check;
    // Keys are views into text, valid only during this call.
    std::unordered_map<std::u16string_view, std::size_t> firstLine;
    bool tooManyTold = false;
    // Past kMaxNameProblems a problem is only counted in problemsLeftOut.
    const auto problem = [&check](NameProblem found) {
        if (check.problems.size() < kMaxNameProblems) {
            check.problems.push_back(found);
        } else {
            ++check.problemsLeftOut;
        }
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r') ++end;
        const std::u16string_view line = text.substr(pos, end - pos);
        // CR LF is one break; a lone CR or LF is one too.
        pos = end;
        // A break at the very end adds no line: "A\n" is one line; "A\n\rB" is three, the middle
        // one empty.
        if (pos < text.size()) pos += text[pos] == u'\r' && pos + 1 < text.size() && text[pos + 1] == u'\n' ? 2 : 1;
        const std::size_t number = ++check.lines;
        if (line.empty()) continue;
        ++check.nameLines;
        // The cap counts non-empty lines, invalid ones included, not accepted names; only the
        // first line past it is reported.
        if (check.nameLines > kLeagueMaxNames) {
            // Past the cap, lines are only counted.
            if (!tooManyTold) problem({NameProblem::Kind::TooMany, number, 0});
            tooManyTold = true;
            continue;
        }
        if (link_text::HasLoneSurrogate(line)) {
            problem({NameProblem::Kind::LoneSurrogate, number, 0});
        } else if (line.size() > kLinkNameMax) {
            problem({NameProblem::Kind::TooLong, number, 0});
        } else if (const auto [at, fresh] = firstLine.try_emplace(line, number); !fresh) {
            problem({NameProblem::Kind::Repeated, number, at->second});
        } else {
            check.names.emplace_back(line);
        }
    }
    if (check.names.size() < kLeagueMinNames) problem({NameProblem::Kind::TooFew, 0, 0});
    return check;
}

std::u16string DescribeNameProblem(const NameProblem& problem) {
    std::u16string text;
    // TooFew gets no line prefix because its line is 0.
    if (problem.kind != NameProblem::Kind::TooFew) {
        AppendNumber(text, problem.line);
        text += u"行目: ";
    }
    switch (problem.kind) {
        case NameProblem::Kind::Repeated:
            AppendNumber(text, problem.firstLine);
            text += u"行目と同じ名前です。";
            break;
        case NameProblem::Kind::TooLong:
            text += u"名前が長すぎます（";
            AppendNumber(text, kLinkNameMax);
            text += u"文字まで）。";
            break;
        case NameProblem::Kind::LoneSurrogate:
            text += u"名前に壊れた文字（対になっていないサロゲート）があります。";
            break;
        case NameProblem::Kind::TooMany:
            text += u"名前は";
            AppendNumber(text, kLeagueMaxNames);
            text += u"個までです。この行から後は入りません。";
            break;
        case NameProblem::Kind::TooFew:
            text += u"名前を2つ以上、1行に1つずつ入れてください。";
            break;
    }
    return text;
}

}  // namespace marovane::contest
