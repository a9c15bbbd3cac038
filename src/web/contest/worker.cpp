// The rules of contests (odds, strength against the field, leagues) built a
// second time for the page's Web Worker, without the screen flow and its
// asynchronous holds. contest-worker.js drives these functions: it starts a
// run, steps it a slice at a time between its messages, and reads the
// results back as JSON.
//
// Texts come in as UTF-16 (pointer and length), exactly as the page holds
// them; seeds as decimal text, since a seed may be any 64-bit number. Every
// answer is NUL-terminated JSON in plain ASCII (every other character
// escaped as \uXXXX, so a name comes back unit for unit) that the caller
// frees with free().
#include <emscripten.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "contest/contest.h"
#include "game/link.h"
#include "game/profile.h"

namespace marovane::web {
namespace {

using namespace marovane::contest;

char* Answer(const std::string& json) {
    char* out = static_cast<char*>(std::malloc(json.size() + 1));
    if (out == nullptr) return nullptr;
    std::memcpy(out, json.data(), json.size());
    out[json.size()] = '\0';
    return out;
}

void Text(std::string& out, std::u16string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char16_t unit : text) {
        if (unit == u'"' || unit == u'\\') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (unit >= 0x20 && unit < 0x7f) {
            out += static_cast<char>(unit);
        } else {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xf];
        }
    }
    out += '"';
}

void Text(std::string& out, std::string_view ascii) {
    Text(out, std::u16string(ascii.begin(), ascii.end()));
}

std::string Number(double value) {
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return length > 0 && length < static_cast<int>(sizeof buffer) ? std::string(buffer, static_cast<std::size_t>(length))
                                                                : "0";
}

template <typename Whole>
    requires std::is_integral_v<Whole>
std::string Number(Whole value) {
    return std::to_string(value);
}

void Share(std::string& out, const Interval& interval) {
    out += "{\"share\":" + Number(interval.share) + ",\"low\":" + Number(interval.low) +
           ",\"high\":" + Number(interval.high) + "}";
}

void Results(std::string& out, const Tally& tally) {
    out += "{\"battles\":" + Number(tally.Battles()) + ",\"wins\":" + Number(tally.wins) +
           ",\"draws\":" + Number(tally.draws) + ",\"losses\":" + Number(tally.losses) + ",\"win\":";
    Share(out, tally.Wins());
    out += ",\"draw\":";
    Share(out, tally.Draws());
    out += ",\"loss\":";
    Share(out, tally.Losses());
    out += '}';
}

std::uint64_t SeedOf(const char* text) {
    std::uint64_t seed = kDefaultSeed;
    const std::string_view digits = text != nullptr ? std::string_view(text) : std::string_view();
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seed);
    return !digits.empty() && ec == std::errc() && end == digits.data() + digits.size() ? seed : kDefaultSeed;
}

std::uint64_t Count(double n) { return n >= 1 ? static_cast<std::uint64_t>(n) : 1; }

std::u16string_view View(const char16_t* text, int length) {
    return length > 0 && text != nullptr ? std::u16string_view(text, static_cast<std::size_t>(length))
                                         : std::u16string_view();
}

using AnyRun = std::variant<std::unique_ptr<StrengthRun>, std::unique_ptr<OddsRun>, std::unique_ptr<LeagueRun>>;

std::map<int, AnyRun>& Runs() {
    static std::map<int, AnyRun> runs;
    return runs;
}

int Keep(AnyRun run) {
    static int last = 0;
    Runs().emplace(++last, std::move(run));
    return last;
}

Run* Find(int id) {
    const auto found = Runs().find(id);
    if (found == Runs().end()) return nullptr;
    return std::visit([](auto& run) -> Run* { return run.get(); }, found->second);
}

template <typename T>
T* FindAs(int id) {
    const auto found = Runs().find(id);
    if (found == Runs().end()) return nullptr;
    auto* run = std::get_if<std::unique_ptr<T>>(&found->second);
    return run != nullptr ? run->get() : nullptr;
}

std::string StrengthJson(const StrengthRun& run) {
    const StrengthRun::Strength score = run.Score();
    const Tally both = run.Both();
    std::string out = "{\"strength\":" + std::to_string(score.score) + ",\"low\":" + std::to_string(score.low) +
                      ",\"high\":" + std::to_string(score.high) + ",\"battles\":" + Number(both.Battles()) +
                      ",\"wins\":" + Number(both.wins) + ",\"draws\":" + Number(both.draws) +
                      ",\"losses\":" + Number(both.losses) + ",\"skill\":";
    Text(out, SkillName[static_cast<std::size_t>(run.Name().status.Skill)]);
    out += ",\"skillFirings\":" + Number(run.SkillFirings()) +
           ",\"battlesWithSkill\":" + Number(run.BattlesWithSkill()) + ",\"seed\":\"" + Number(run.Seed()) + "\"}";
    return out;
}

std::string OddsJson(const OddsRun& run) {
    std::string out = "{\"both\":";
    Results(out, run.Both());
    out += ",\"asPlayer1\":";
    Results(out, run.AsPlayer1());
    out += ",\"asPlayer2\":";
    Results(out, run.AsPlayer2());
    out += ",\"seed\":\"" + Number(run.Seed()) + "\"}";
    return out;
}

std::string LeagueJson(const LeagueRun& run) {
    std::string out = "{\"k\":" + std::to_string(run.K()) + ",\"seed\":\"" + Number(run.Seed()) +
                      "\",\"rules\":";
    Text(out, kRulesVersion);
    out += ",\"link\":";
    Text(out, WriteLeagueLink(run.Names(), run.K(), run.Seed()).value_or(""));
    out += ",\"complete\":";
    out += run.Complete() ? "true" : "false";
    out += ",\"standings\":[";
    bool first = true;
    for (const Standing& line : run.Standings()) {
        if (!first) out += ',';
        first = false;
        out += "{\"entry\":" + Number(line.entry) + ",\"rank\":" + Number(line.rank) + ",\"wins\":" +
               Number(line.wins) + ",\"draws\":" + Number(line.draws) + ",\"losses\":" + Number(line.losses) +
               ",\"points\":" + Number(line.points) + ",\"voteShare\":" + Number(line.VoteShare()) + "}";
    }
    out += "]}";
    return out;
}

}  // namespace
}  // namespace marovane::web

using namespace marovane::web;
using namespace marovane::contest;

extern "C" {

// A strength test of `name`: `battles` against the field from `seed`.
EMSCRIPTEN_KEEPALIVE int contest_strength(const char16_t* name, int length, double battles, const char* seed) {
    return Keep(std::make_unique<StrengthRun>(View(name, length), Count(battles), SeedOf(seed)));
}

// The odds of A against B over `battles` from `seed`.
EMSCRIPTEN_KEEPALIVE int contest_odds(const char16_t* a, int aLength, const char16_t* b, int bLength, double battles,
                                      const char* seed) {
    return Keep(std::make_unique<OddsRun>(View(a, aLength), View(b, bLength), Count(battles), SeedOf(seed)));
}

// The names box checked: {"names":[...],"lines":L,"problems":[{"line":N,"text":"..."}],"leftOut":M}. The
// names come back only when there is no problem.
EMSCRIPTEN_KEEPALIVE char* contest_check_names(const char16_t* text, int length) {
    const NamesCheck check = CheckLeagueNames(View(text, length));
    std::string out = "{\"lines\":" + Number(check.lines) + ",\"nameLines\":" + Number(check.nameLines) +
                      ",\"leftOut\":" + Number(check.problemsLeftOut) + ",\"problems\":[";
    for (std::size_t k = 0; k < check.problems.size(); ++k) {
        if (k > 0) out += ',';
        out += "{\"line\":" + Number(check.problems[k].line) + ",\"text\":";
        Text(out, DescribeNameProblem(check.problems[k]));
        out += '}';
    }
    out += "],\"names\":[";
    if (check.Ok()) {
        for (std::size_t k = 0; k < check.names.size(); ++k) {
            if (k > 0) out += ',';
            Text(out, check.names[k]);
        }
    }
    out += "]}";
    return Answer(out);
}

// A league of the names in the box (which must check out), k rounds in each
// slot, from `seed`; 0 when the names do not check out.
EMSCRIPTEN_KEEPALIVE int contest_league(const char16_t* text, int length, int k, const char* seed) {
    NamesCheck check = CheckLeagueNames(View(text, length));
    if (!check.Ok() || k < 1 || k > kLeagueMaxK) return 0;
    return Keep(std::make_unique<LeagueRun>(std::move(check.names), k, SeedOf(seed)));
}

// Plays up to `battles` more battles of the run; 1 once it is done.
EMSCRIPTEN_KEEPALIVE int contest_step(int id, double battles) {
    Run* run = Find(id);
    return run == nullptr || run->Step(Count(battles)) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE double contest_played(int id) {
    const Run* run = Find(id);
    return run != nullptr ? static_cast<double>(run->Played()) : 0;
}

EMSCRIPTEN_KEEPALIVE double contest_total(int id) {
    const Run* run = Find(id);
    return run != nullptr ? static_cast<double>(run->Total()) : 0;
}

// The run's results so far, as JSON: a strength, odds, or a league's
// standings (each line with its number in the order given).
EMSCRIPTEN_KEEPALIVE char* contest_result(int id) {
    if (const auto* run = FindAs<StrengthRun>(id)) return Answer(StrengthJson(*run));
    if (const auto* run = FindAs<OddsRun>(id)) return Answer(OddsJson(*run));
    if (const auto* run = FindAs<LeagueRun>(id)) return Answer(LeagueJson(*run));
    return Answer("null");
}

// A page of a league's matches played so far: all of them (entry -1) or
// those of one name, from `offset`, at most `count`:
// {"total":T,"rows":[{"n":N,"p1":E,"p2":E,"winner":W,"votes":[V,V],"link":"..."}]}, winner 0 for
// Player1, 1 for Player2, -1 for a draw.
EMSCRIPTEN_KEEPALIVE char* contest_matches(int id, int entry, double offset, int count) {
    const LeagueRun* run = FindAs<LeagueRun>(id);
    if (run == nullptr) return Answer("null");
    const auto& matches = run->Matches();
    const std::uint64_t from = offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
    std::uint64_t seen = 0;
    int shown = 0;
    std::string rows;
    for (std::size_t n = 0; n < matches.size(); ++n) {
        const Match& match = matches[n];
        if (entry >= 0 && match.p1 != entry && match.p2 != entry) continue;
        if (seen++ < from || shown >= count) continue;
        if (shown++ > 0) rows += ',';
        rows += "{\"n\":" + Number(n) + ",\"p1\":" + Number(match.p1) + ",\"p2\":" + Number(match.p2) +
                ",\"winner\":" + std::to_string(match.winner) + ",\"votes\":[" + std::to_string(match.votes[0]) +
                "," + std::to_string(match.votes[1]) + "],\"link\":";
        Text(rows, run->MatchLink(n));
        rows += '}';
    }
    return Answer("{\"total\":" + Number(seen) + ",\"rows\":[" + rows + "]}");
}

// A league link read: {"names":[...],"k":K,"seed":"S","problems":["..."]}, the problems in the page's words.
EMSCRIPTEN_KEEPALIVE char* contest_read_league_link(const char* fragment) {
    const LeagueLink link = ReadLeagueLink(fragment != nullptr ? fragment : "");
    std::string out = "{\"k\":" + std::to_string(link.k) + ",\"seed\":\"" + Number(link.seed) + "\",\"names\":[";
    for (std::size_t k = 0; k < link.names.size(); ++k) {
        if (k > 0) out += ',';
        Text(out, link.names[k]);
    }
    out += "],\"problems\":[";
    for (std::size_t k = 0; k < link.problems.size(); ++k) {
        if (k > 0) out += ',';
        Text(out, DescribeLeagueLinkProblem(link.problems[k]));
    }
    out += "]}";
    return Answer(out);
}

EMSCRIPTEN_KEEPALIVE void contest_free(int id) { Runs().erase(id); }

}  // extern "C"
