#include "server/throne.h"

#include <cstdio>

#include "contest/contest.h"
#include "game/link.h"
#include "game/utf.h"

namespace marovane::server {
namespace {

constexpr int kThroneLeaseSeconds = 300;
constexpr int kThroneGapSeconds = 60;

void Put16(std::string& out, int value) {
    const auto bits = static_cast<std::uint16_t>(value);
    out += static_cast<char>(bits & 0xff);
    out += static_cast<char>(bits >> 8);
}

int Get16(const std::string& in, std::size_t at) {
    return static_cast<int>(static_cast<std::uint16_t>(static_cast<unsigned char>(in[at]) |
                                                       (static_cast<unsigned char>(in[at + 1]) << 8)));
}

std::string Share(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", share);
    return text;
}

}  // namespace

std::string ThroneTop(Store& store) {
    std::string top;
    for (const Ranked& line : store.Ranking(1, static_cast<int>(kThroneNames)).entries) top += line.entry.name + '\n';
    return top;
}

Throne RunThrone(const std::vector<std::string>& names, const std::string& ran) {
    std::vector<std::u16string> names16;
    for (const std::string& name : names) names16.push_back(Utf8ToUtf16(name).value_or(u""));
    contest::LeagueRun run(names16, kThroneK, contest::kDefaultSeed);
    while (!run.Step(1 << 16)) {
    }
    Throne throne;
    throne.ran = ran;
    for (const std::string& name : names) throne.top += name + '\n';
    nlohmann::json doc;
    doc["rules"] = std::string(kRulesVersion);
    doc["seed"] = run.Seed();
    doc["k"] = run.K();
    doc["link"] = contest::WriteLeagueLink(run.Names(), run.K(), run.Seed()).value_or("");
    doc["names"] = names;
    nlohmann::json standings = nlohmann::json::array();
    for (const contest::Standing& line : run.Standings()) {
        // The share as marovane-sim writes it: six decimals.
        standings.push_back({{"rank", line.rank},
                             {"name", names[line.entry]},
                             {"wins", line.wins},
                             {"draws", line.draws},
                             {"losses", line.losses},
                             {"points", line.points},
                             {"voteShare", std::stod(Share(line.VoteShare()))},
                             {"votesFor", line.votesFor},
                             {"votesAgainst", line.votesAgainst}});
    }
    doc["standings"] = std::move(standings);
    throne.standings = doc.dump();
    throne.matches.reserve(run.Matches().size() * kMatchBytes);
    throne.matchBytes = static_cast<std::int64_t>(run.Matches().size() * kMatchBytes);
    for (const contest::Match& match : run.Matches()) {
        Put16(throne.matches, match.p1);
        Put16(throne.matches, match.p2);
        throne.matches += static_cast<char>(match.winner < 0 ? 0 : match.winner + 1);
        Put16(throne.matches, match.votes[0]);
        Put16(throne.matches, match.votes[1]);
    }
    return throne;
}

nlohmann::json ThronePage(const Throne& throne, std::int64_t from, int count) {
    nlohmann::json doc = nlohmann::json::parse(throne.standings);
    const auto names = doc["names"].get<std::vector<std::string>>();
    const std::uint64_t seed = doc["seed"].get<std::uint64_t>();
    doc.erase("names");
    const auto total = throne.matchBytes / static_cast<std::int64_t>(kMatchBytes);
    const auto first = throne.firstByte / static_cast<std::int64_t>(kMatchBytes);
    nlohmann::json matches = nlohmann::json::array();
    for (std::int64_t index = from - 1; index >= first && index < total && index < from - 1 + count; ++index) {
        const std::size_t at = static_cast<std::size_t>(index - first) * kMatchBytes;
        if (at + kMatchBytes > throne.matches.size()) break;
        const int p1 = Get16(throne.matches, at);
        const int p2 = Get16(throne.matches, at + 2);
        const int winner = static_cast<unsigned char>(throne.matches[at + 4]);
        const auto votes1 = static_cast<std::int16_t>(Get16(throne.matches, at + 5));
        const auto votes2 = static_cast<std::int16_t>(Get16(throne.matches, at + 7));
        const std::array<std::u16string, kPlayers> pair{Utf8ToUtf16(names.at(static_cast<std::size_t>(p1))).value_or(u""),
                                                        Utf8ToUtf16(names.at(static_cast<std::size_t>(p2))).value_or(u"")};
        const std::string link =
            WriteLink(pair, contest::BattleChance(seed, static_cast<std::uint64_t>(index))).value_or("");
        matches.push_back({{"match", index + 1},
                           {"p1", names[static_cast<std::size_t>(p1)]},
                           {"p2", names[static_cast<std::size_t>(p2)]},
                           {"winner", winner},
                           {"votes", {votes1, votes2}},
                           {"link", link}});
    }
    doc["ran"] = throne.ran;
    doc["matchCount"] = total;
    doc["from"] = from;
    doc["matches"] = std::move(matches);
    return doc;
}

bool RefreshThrone(Store& store, const std::string& now) {
    const std::string top = ThroneTop(store);
    if (store.ThroneTop() == top) return false;
    std::vector<std::string> names;
    for (std::size_t pos = 0; pos < top.size();) {
        const std::size_t end = top.find('\n', pos);
        names.push_back(top.substr(pos, end - pos));
        pos = end + 1;
    }
    if (names.size() < contest::kLeagueMinNames) return false;
    if (!store.ClaimThroneRun(kThroneLeaseSeconds, kThroneGapSeconds)) return false;
    store.SaveThrone(RunThrone(names, now));
    return true;
}

}  // namespace marovane::server
