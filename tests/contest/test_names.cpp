// The names box of a league and league links: what is kept, and what each
// bad line or damaged link is told as.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contest/contest.h"
#include "game/link.h"

namespace marovane::contest {
namespace {

using Kind = NameProblem::Kind;

// Builds a name of exactly `units` UTF-16 units from one non-surrogate character, so Long(256) is
// the longest name kept and Long(257) is one unit too long.
std::u16string Long(std::size_t units) { return std::u16string(units, u'あ'); }

TEST(CheckLeagueNames, SplitsOnlyAtLineBreaksAndKeepsNamesAsWritten) {
    // The breaks are \r\n, \r, \n, \n, \r\n, \n and \n, so \r\n counts as one break: eight lines,
    // two of them empty. Tabs, edge spaces, the ideographic space and a surrogate pair all stay
    // inside their names.
    const NamesCheck check = CheckLeagueNames(u" A \r\nB\tC\rD\n\n\r\n全角\u3000名前\n" + Long(256) + u"\n\U0001F600");
    EXPECT_TRUE(check.Ok());
    const std::vector<std::u16string> want = {u" A ", u"B\tC", u"D", u"全角\u3000名前", Long(256), u"\U0001F600"};
    EXPECT_EQ(check.names, want);
    EXPECT_EQ(check.lines, 8u);
    EXPECT_EQ(check.nameLines, 6u);
}

TEST(CheckLeagueNames, OneProblemPerBadLine) {
    struct Case {
        std::u16string text;
        std::vector<NameProblem> problems;
        std::size_t names;
    };
    const Case cases[] = {
        {u"A\nB\nA\n", {{Kind::Repeated, 3, 1}}, 2},
        {u"A\r\n\r\nB\rA\nA", {{Kind::Repeated, 4, 1}, {Kind::Repeated, 5, 1}}, 2},
        {u"A\n" + Long(257) + u"\nB", {{Kind::TooLong, 2, 0}}, 2},
        {u"A\nx\xD800y\nB\n\xDC00\n", {{Kind::LoneSurrogate, 2, 0}, {Kind::LoneSurrogate, 4, 0}}, 2},
        {u"A\n\xDE00\xD83D\nB", {{Kind::LoneSurrogate, 2, 0}}, 2},  // a pair the wrong way round
        {u"A", {{Kind::TooFew, 0, 0}}, 1},
        {u"\n\r\n\r", {{Kind::TooFew, 0, 0}}, 0},
        {u"A\nA", {{Kind::Repeated, 2, 1}, {Kind::TooFew, 0, 0}}, 1},
        // A line with a space is another name than one without.
        {u"A\nA \n", {}, 2},
    };
    for (const Case& c : cases) {
        const NamesCheck check = CheckLeagueNames(c.text);
        EXPECT_EQ(check.problems, c.problems) << check.problems.size();
        EXPECT_EQ(check.names.size(), c.names);
        EXPECT_EQ(check.Ok(), c.problems.empty());
        for (const NameProblem& problem : check.problems) EXPECT_FALSE(DescribeNameProblem(problem).empty());
    }
}

TEST(CheckLeagueNames, OverAThousandNamesIsOneProblemAndLinesAreStillCounted) {
    std::u16string text;
    for (int k = 0; k < 1500; ++k) text += u"名前" + std::u16string(1, static_cast<char16_t>(u'0' + k % 10)) +
                                           std::u16string(1, static_cast<char16_t>(0x4E00 + k)) + u"\n\n";
    const NamesCheck check = CheckLeagueNames(text);
    EXPECT_EQ(check.names.size(), 1000u);
    ASSERT_EQ(check.problems.size(), 1u);
    EXPECT_EQ(check.problems[0], (NameProblem{Kind::TooMany, 2001, 0}));
    EXPECT_EQ(check.lines, 3000u);
    EXPECT_EQ(check.nameLines, 1500u);
    EXPECT_EQ(DescribeNameProblem(check.problems[0]), u"2001行目: 名前は1000個までです。この行から後は入りません。");
}

TEST(CheckLeagueNames, ManyBadLinesAreCountedPastTheList) {
    std::u16string text = u"A\nB\n";
    for (int k = 0; k < 500; ++k) text += u"A\n";
    const NamesCheck check = CheckLeagueNames(text);
    EXPECT_EQ(check.problems.size(), kMaxNameProblems);
    EXPECT_EQ(check.problemsLeftOut, 500u - kMaxNameProblems);
    EXPECT_EQ(check.problems.back(), (NameProblem{Kind::Repeated, 2 + kMaxNameProblems, 1}));
    EXPECT_EQ(DescribeNameProblem(check.problems[0]), u"3行目: 1行目と同じ名前です。");
}

TEST(LeagueLink, WhatIsWrittenReadsAsTheSameLeague) {
    const std::vector<std::u16string> names = {u"ABCD", u"はなこ", u"a&n=b", u"100%", u" sp ace", u"\U0001F600",
                                               Long(256), u"#x"};
    // The seed is 2^64 - 1, the largest std::uint64_t, so the round trip must carry the full
    // width.
    const auto text = WriteLeagueLink(names, 7, 18446744073709551615u);
    ASSERT_TRUE(text.has_value());
    // rfind at 0 is a starts-with test: fields come as league, v, k, s, then one n per name, with
    // plain ASCII names written as they are.
    EXPECT_EQ(text->rfind("league=1&v=1&k=7&s=18446744073709551615&n=ABCD&n=", 0), 0u) << *text;
    // Spaces and '#' in names are escaped, so the text can follow a URL's '#', as in the second
    // form read below.
    EXPECT_EQ(text->find_first_of("# "), std::string::npos);
    EXPECT_TRUE(IsLeagueLink(*text));
    for (const std::string& form : {*text, "https://example.org/marovane/#" + *text}) {
        const LeagueLink link = ReadLeagueLink(form);
        EXPECT_TRUE(link.problems.empty());
        EXPECT_EQ(link.names, names);
        EXPECT_EQ(link.k, 7);
        EXPECT_EQ(link.seed, 18446744073709551615u);
    }
    EXPECT_FALSE(IsLeagueLink("v=1&p1=A&p2=B"));
}

TEST(LeagueLink, NothingForWhatALinkCannotCarry) {
    // An empty optional marks each refusal: too few names, a repeat, an empty name, a lone
    // surrogate, a line break, 257 units, and k of 0 or kLeagueMaxK + 1.
    EXPECT_FALSE(WriteLeagueLink({u"A"}, 1, 1));
    EXPECT_FALSE(WriteLeagueLink({u"A", u"A"}, 1, 1));
    EXPECT_FALSE(WriteLeagueLink({u"A", u""}, 1, 1));
    EXPECT_FALSE(WriteLeagueLink({u"A", u"\xD800"}, 1, 1));
    EXPECT_FALSE(WriteLeagueLink({u"A", u"B\nC"}, 1, 1));
    EXPECT_FALSE(WriteLeagueLink({u"A", Long(257)}, 1, 1));
    EXPECT_FALSE(WriteLeagueLink({u"A", u"B"}, 0, 1));
    EXPECT_FALSE(WriteLeagueLink({u"A", u"B"}, kLeagueMaxK + 1, 1));
    std::vector<std::u16string> many;
    // 1001 distinct names are one too many; after the pop, 1000 are written.
    for (int k = 0; k < 1001; ++k) many.push_back(u"n" + std::u16string(1, static_cast<char16_t>(0x4E00 + k)));
    EXPECT_FALSE(WriteLeagueLink(many, 1, 1));
    many.pop_back();
    EXPECT_TRUE(WriteLeagueLink(many, 1, 1));
}

TEST(LeagueLink, DamagedLinksSayWhatWasWrongAndKeepWhatWasSound) {
    using L = LeagueLinkProblem::Kind;
    // Appended after n=A, this makes the second name 257 units.
    const std::string tooLong = "&n=" + std::string(257, 'x');
    struct Case {
        std::string text;
        std::vector<LeagueLinkProblem> problems;
        std::vector<std::u16string> names;
        int k;
        std::uint64_t seed;
    };
    // The number is the 1-based position of the n field concerned, counting dropped names, or 0
    // otherwise. A faulty k or seed becomes 1 while the other keeps its value; a repeated k keeps
    // its first value. A missing league= or v= is reported, yet names are still read. An empty n=
    // is dropped silently.
    const Case cases[] = {
        {"league=1&v=1&k=2&s=5&n=A&n=B", {}, {u"A", u"B"}, 2, 5},
        // k and seed may be left out: 1 and 1.
        {"league=1&v=1&n=A&n=B", {}, {u"A", u"B"}, 1, 1},
        {"league=1&v=1&k=0&s=5&n=A&n=B", {{L::BadK, 0}}, {u"A", u"B"}, 1, 5},
        {"league=1&v=1&k=101&s=x&n=A&n=B", {{L::BadK, 0}, {L::BadSeed, 0}}, {u"A", u"B"}, 1, 1},
        {"league=1&v=1&k=2&s=18446744073709551616&n=A&n=B", {{L::BadSeed, 0}}, {u"A", u"B"}, 2, 1},
        {"league=1&v=1&k=-1&s=+3&n=A&n=B", {{L::BadK, 0}, {L::BadSeed, 0}}, {u"A", u"B"}, 1, 1},
        {"league=1&v=2&k=2&s=5&n=A&n=B", {{L::UnknownVersion, 0}}, {u"A", u"B"}, 2, 5},
        {"league=1&k=2&s=5&n=A&n=B", {{L::UnknownVersion, 0}}, {u"A", u"B"}, 2, 5},
        {"v=1&k=2&s=5&n=A&n=B", {{L::NotALeague, 0}}, {u"A", u"B"}, 2, 5},
        {"league=1&v=1&k=2&k=3&s=5&n=A&n=B", {{L::RepeatedField, 0}}, {u"A", u"B"}, 2, 5},
        {"league=1&v=1&x=1&junk&n=A&n=B", {{L::BadField, 0}, {L::BadField, 0}}, {u"A", u"B"}, 1, 1},
        {"league=1&v=1&n=A&n=%E3%81&n=%ZZ&n=B&n=%ED%A0%80",
         {{L::BadEncoding, 2}, {L::BadEncoding, 3}, {L::BadEncoding, 5}},
         {u"A", u"B"},
         1,
         1},
        {"league=1&v=1&n=A" + tooLong + "&n=B", {{L::NameTooLong, 2}}, {u"A", u"B"}, 1, 1},
        {"league=1&v=1&n=A&n=B&n=A&n=&n=C", {{L::RepeatedName, 3}}, {u"A", u"B", u"C"}, 1, 1},
        // The names box splits at line breaks, so no league name holds one.
        {"league=1&v=1&n=A&n=x%0Ay&n=x%0D&n=B", {{L::NameLineBreak, 2}, {L::NameLineBreak, 3}}, {u"A", u"B"}, 1, 1},
        {"league=1&v=1&n=A", {{L::TooFewNames, 0}}, {u"A"}, 1, 1},
        {"", {{L::NotALeague, 0}, {L::UnknownVersion, 0}, {L::TooFewNames, 0}}, {}, 1, 1},
    };
    for (const Case& c : cases) {
        const LeagueLink link = ReadLeagueLink(c.text);
        EXPECT_EQ(link.problems, c.problems) << c.text;
        EXPECT_EQ(link.names, c.names) << c.text;
        EXPECT_EQ(link.k, c.k) << c.text;
        EXPECT_EQ(link.seed, c.seed) << c.text;
        for (const auto& problem : link.problems) EXPECT_FALSE(DescribeLeagueLinkProblem(problem).empty());
    }
}

TEST(LeagueLink, NamesPastAThousandAreLeftOutWithOneProblem) {
    std::string text = "league=1&v=1";
    // Names are 0 to 1199, all distinct, so the thousandth kept is "999" and the 1001st gives the
    // one TooManyNames.
    for (int k = 0; k < 1200; ++k) text += "&n=" + std::to_string(k);
    const LeagueLink link = ReadLeagueLink(text);
    EXPECT_EQ(link.names.size(), 1000u);
    EXPECT_EQ(link.names.back(), u"999");
    ASSERT_EQ(link.problems.size(), 1u);
    EXPECT_EQ(link.problems[0], (LeagueLinkProblem{LeagueLinkProblem::Kind::TooManyNames, 1001}));
}

}  // namespace
}  // namespace marovane::contest
