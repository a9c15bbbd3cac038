// Fuzz target: the league-link reader over any text. Reading never fails
// and keeps only names a league can hold; written again, what it kept reads
// back as the same league with no problem, and the names pass the names
// box's check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "contest/contest.h"

namespace {

using namespace marovane;

void Require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const contest::LeagueLink link = contest::ReadLeagueLink(text);
    Require(link.names.size() <= contest::kLeagueMaxNames);
    Require(link.k >= 1 && link.k <= contest::kLeagueMaxK);
    Require(link.problems.size() <= 100);
    for (const auto& problem : link.problems) Require(!contest::DescribeLeagueLinkProblem(problem).empty());

    const auto written = contest::WriteLeagueLink(link.names, link.k, link.seed);
    if (link.names.size() < contest::kLeagueMinNames) {
        Require(!written.has_value());
        return 0;
    }
    Require(written.has_value());
    Require(contest::IsLeagueLink(*written));
    const contest::LeagueLink again = contest::ReadLeagueLink(*written);
    Require(again.problems.empty());
    Require(again.names == link.names);
    Require(again.k == link.k && again.seed == link.seed);
    Require(contest::WriteLeagueLink(again.names, again.k, again.seed) == written);

    // The names box takes the same names, one a line.
    std::u16string box;
    for (const std::u16string& name : link.names) (box += name) += u'\n';
    const contest::NamesCheck check = contest::CheckLeagueNames(box);
    Require(check.Ok() && check.names == link.names);
    return 0;
}
