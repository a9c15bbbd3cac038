// League links: the names, k, seed and rules of a league, to share.
#include "contest/contest.h"

namespace marovane::contest {

bool IsLeagueLink(std::string_view) { return false; }
LeagueLink ReadLeagueLink(std::string_view) { return {}; }
std::optional<std::string> WriteLeagueLink(const std::vector<std::u16string>&, int, std::uint64_t) { return std::nullopt; }
std::u16string DescribeLeagueLinkProblem(const LeagueLinkProblem&) { return {}; }

}  // namespace marovane::contest
