// Odds, strength and leagues: the chance of each battle, the tallies and
// their intervals, and the runs that play battles a slice at a time.
#include "contest/contest.h"

#include <algorithm>
#include <cmath>

#include "game/battle.h"
#include "game/link.h"

namespace marovane::contest {
namespace {

// One splitmix64 output from x.
std::uint64_t Mix(std::uint64_t x) {
    // Every step can be undone: adding a constant, xoring with a right shift, and multiplying by
    // an odd constant each map distinct 64-bit inputs to distinct outputs, so Mix never merges two
    // inputs.
    std::uint64_t z = x + 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

}  // namespace

// The index is mixed before it meets the seed, so neighbouring battle numbers do not just flip low
// bits of the seed. The state depends only on seed and index, so battles can be played in any
// order or on any thread and still match.
GameRandom::State BattleChance(std::uint64_t seed, std::uint64_t index) {
    return GameRandom(Mix(seed ^ Mix(index))).Save();
}

// For 5 successes in 10 trials: p = 0.5, z² ≈ 3.8415, denominator ≈ 1.3841, centre = 0.5 and half
// ≈ 0.2634, giving about 0.237..0.763. Clamping p keeps the square root's argument from going
// negative when `successes` exceeds `trials`.
Interval Wilson(double successes, std::uint64_t trials) {
    Interval interval;
    if (trials == 0) return interval;
    constexpr double z = 1.959963984540054;
    const double n = static_cast<double>(trials);
    const double p = std::clamp(successes / n, 0.0, 1.0);
    const double z2 = z * z;
    const double denominator = 1.0 + z2 / n;
    const double centre = (p + z2 / (2.0 * n)) / denominator;
    const double half = z * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n)) / denominator;
    interval.share = p;
    // The centre is pulled toward one half and never leaves 0..1, so these bounds only catch
    // rounding at the edges.
    interval.low = std::max(0.0, centre - half);
    interval.high = std::min(1.0, centre + half);
    return interval;
}

Tally& Tally::operator+=(const Tally& other) {
    wins += other.wins;
    draws += other.draws;
    losses += other.losses;
    return *this;
}

Tally operator+(Tally a, const Tally& b) { return a += b; }

namespace {

// `slot` is where the tallied side played in this battle, so a winner in that slot is its win and
// a winner in the other slot is its loss.
void Count(Tally& tally, int winner, int slot) {
    if (winner < 0) {
        ++tally.draws;
    } else if (winner == slot) {
        ++tally.wins;
    } else {
        ++tally.losses;
    }
}

// An empty function is replaced by PlayBattle, so no run ever calls an empty BattleFunction.
BattleFunction OrPlayBattle(BattleFunction battle) { return battle ? std::move(battle) : BattleFunction(PlayBattle); }

}  // namespace

Performer MakePerformer(std::u16string_view name) { return Performer{std::u16string(name), MakeStatus(name)}; }

// The end is found by comparing what is left with `maxBattles`, never by adding them, so a huge
// `maxBattles` cannot overflow. For example, with total 10, played 8 and max 5, only 2 remain, so
// the end is 10.
bool Run::Step(std::uint64_t maxBattles) {
    if (maxBattles == 0) maxBattles = 1;
    const std::uint64_t end = total_ - played_ < maxBattles ? total_ : played_ + maxBattles;
    while (played_ < end) {
        PlayOne(played_);
        ++played_;
    }
    return played_ == total_;
}

double Run::Progress() const {
    if (total_ == 0) return 1.0;
    return static_cast<double>(played_) / static_cast<double>(total_);
}

// ---------------------------------------------------------------------------

OddsRun::OddsRun(std::u16string_view a, std::u16string_view b, std::uint64_t battles, std::uint64_t seed,
                 BattleFunction battle)
    : Run(battles), names_{MakePerformer(a), MakePerformer(b)}, seed_(seed), battle_(OrPlayBattle(std::move(battle))) {}

// Even battles give A (names_[0]) slot 0 and odd battles give A slot 1. A's tally is kept per
// slot, and the winner is compared with A's slot.
void OddsRun::PlayOne(std::uint64_t index) {
    const int slot = static_cast<int>(index % 2);
    const Performer& p1 = slot == 0 ? names_[0] : names_[1];
    const Performer& p2 = slot == 0 ? names_[1] : names_[0];
    const Outcome outcome = battle_(p1, p2, BattleChance(seed_, index));
    Count(slot_[static_cast<std::size_t>(slot)], outcome.winner, slot);
}

// ---------------------------------------------------------------------------

StrengthRun::StrengthRun(std::u16string_view name, std::uint64_t battles, std::uint64_t seed, BattleFunction battle)
    : Run(battles), name_(MakePerformer(name)), seed_(seed), battle_(OrPlayBattle(std::move(battle))) {
    // The field's abilities are worked out once here, not for every battle.
    const auto field = Field();
    field_.reserve(field.size());
    for (const std::u16string_view reference : field) field_.push_back(MakePerformer(reference));
}

void StrengthRun::PlayOne(std::uint64_t index) {
    const int slot = static_cast<int>(index % 2);
    // Indices 0 and 1 both meet field name 0, indices 2 and 3 meet name 1, and so on, wrapping
    // after 2 × field size battles.
    const Performer& other = field_[static_cast<std::size_t>((index / 2) % field_.size())];
    const Outcome outcome =
        slot == 0 ? battle_(name_, other, BattleChance(seed_, index)) : battle_(other, name_, BattleChance(seed_, index));
    Count(slot_[static_cast<std::size_t>(slot)], outcome.winner, slot);
    // Only the tested name's firings are counted, read from the slot it held in this battle.
    const int fired = outcome.skillFired[static_cast<std::size_t>(slot)];
    skillFirings_ += static_cast<std::uint64_t>(fired);
    if (fired > 0) ++battlesWithSkill_;
}

StrengthRun::Strength StrengthRun::Score() const {
    const Tally both = Both();
    Strength strength;
    const std::uint64_t n = both.Battles();
    if (n == 0) return strength;
    // (2 wins + draws) x 10,000 / (2 n), rounded half up, in whole numbers.
    const std::uint64_t numerator = (2 * both.wins + both.draws) * 10000;
    const std::uint64_t denominator = 2 * n;
    // Adding half the denominator before the integer division rounds halves up. One draw in 16
    // battles gives 10000 / 32 = 312.5, and (20000 + 32) / 64 = 313.
    strength.score = static_cast<std::int32_t>((2 * numerator + denominator) / (2 * denominator));
    const Interval interval = both.Score();
    strength.low = static_cast<std::int32_t>(std::nearbyint(interval.low * 10000.0));
    strength.high = static_cast<std::int32_t>(std::nearbyint(interval.high * 10000.0));
    return strength;
}

// ---------------------------------------------------------------------------

double Standing::VoteShare() const {
    const std::uint64_t all = votesFor + votesAgainst;
    return all == 0 ? 0.0 : static_cast<double>(votesFor) / static_cast<double>(all);
}

namespace {

// Each of the n(n − 1)/2 pairs plays 2k battles, so the total is n(n − 1)k. For example, 3 names
// with k = 2 give 12 battles.
std::uint64_t LeagueBattles(std::size_t names, int k) {
    const std::uint64_t n = names;
    return n < 2 || k < 1 ? 0 : n * (n - 1) * static_cast<std::uint64_t>(k);
}

}  // namespace

// The base class is built before the members, so the total repeats the same caps the body applies:
// only the first 1,000 names are kept, and k is clamped to 1..100.
LeagueRun::LeagueRun(std::vector<std::u16string> names, int k, std::uint64_t seed, BattleFunction battle)
    : Run(LeagueBattles(std::min(names.size(), kLeagueMaxNames), std::clamp(k, 1, kLeagueMaxK))),
      names_(std::move(names)),
      k_(std::clamp(k, 1, kLeagueMaxK)),
      seed_(seed),
      battle_(OrPlayBattle(std::move(battle))) {
    if (names_.size() > kLeagueMaxNames) names_.resize(kLeagueMaxNames);
    performers_.reserve(names_.size());
    for (const std::u16string& name : names_) performers_.push_back(MakePerformer(name));
    matches_.reserve(static_cast<std::size_t>(Total()));
}

// This relies on being called in battle order, with a_, b_ and round_ holding the next pair. With
// 3 names and k = 1: indices 0–1 play (0,1), 2–3 play (0,2), then b_ reaches 3, so 4–5 play (1,2).
void LeagueRun::PlayOne(std::uint64_t index) {
    // Each round of a pair is two battles: a as Player1, then b as Player1.
    const bool swapped = index % 2 == 1;
    Match match;
    match.p1 = swapped ? b_ : a_;
    match.p2 = swapped ? a_ : b_;
    const Outcome outcome = battle_(performers_[match.p1], performers_[match.p2], BattleChance(seed_, index));
    match.winner = static_cast<std::int8_t>(outcome.winner);
    match.votes = outcome.votes;
    matches_.push_back(match);
    if (!swapped) return;
    if (++round_ < k_) return;
    round_ = 0;
    if (++b_ < names_.size()) return;
    ++a_;
    b_ = static_cast<std::uint16_t>(a_ + 1);
}

// This works out the pair directly, so PlayRange can play any battle without the sequential state.
// before(a) counts the pairs whose earlier name is below a, and the search finds the largest a
// with before(a) ≤ pair. For n = 4, k = 1 and index 7: pair 3, before(1) = 3 and before(2) = 5, so
// a = 1 and b = 2; the index is odd, so {2, 1} is returned.
std::array<std::uint16_t, kPlayers> LeaguePair(std::size_t names, int k, std::uint64_t index) {
    const std::uint64_t n = names;
    const std::uint64_t rounds = 2 * static_cast<std::uint64_t>(std::max(k, 1));
    const std::uint64_t pair = index / rounds;
    // Pairs before name a as the earlier one: a (n - 1) - a (a - 1) / 2.
    const auto before = [n](std::uint64_t a) { return a * (n - 1) - a * (a - 1) / 2; };
    std::uint64_t low = 0;
    std::uint64_t high = n == 0 ? 0 : n - 1;
    while (low + 1 < high) {
        const std::uint64_t middle = (low + high) / 2;
        if (before(middle) <= pair) {
            low = middle;
        } else {
            high = middle;
        }
    }
    const auto a = static_cast<std::uint16_t>(low);
    const auto b = static_cast<std::uint16_t>(low + 1 + (pair - before(low)));
    if (index % 2 == 1) return {b, a};
    return {a, b};
}

void LeagueRun::PlayRange(std::uint64_t first, std::uint64_t last, Match* out) const {
    // Indices at or past Total() are left unwritten. `out` must hold last − first entries.
    for (std::uint64_t index = first; index < last && index < Total(); ++index) {
        Match match;
        const auto pair = LeaguePair(names_.size(), k_, index);
        match.p1 = pair[0];
        match.p2 = pair[1];
        const Outcome outcome = battle_(performers_[match.p1], performers_[match.p2], BattleChance(seed_, index));
        match.winner = static_cast<std::int8_t>(outcome.winner);
        match.votes = outcome.votes;
        out[index - first] = match;
    }
}

// Only as many matches as battles remain are kept. Afterwards the sequential cursor is rebuilt
// from the battle number. With 3 names, k = 2 and 6 played: pair 6 / 4 = 1, which is (0,2); inPair
// = 2, so round_ = 1. The min and max undo the swap that LeaguePair returns for an odd battle
// number.
void LeagueRun::Record(std::span<const Match> matches) {
    const std::uint64_t room = Total() - Played();
    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(matches.size(), room));
    matches_.insert(matches_.end(), matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(taken));
    Advance(taken);
    // Where the sequential step goes on from.
    if (!Complete()) {
        const auto next = LeaguePair(names_.size(), k_, Played());
        const std::uint64_t inPair = Played() % (2 * static_cast<std::uint64_t>(k_));
        a_ = std::min(next[0], next[1]);
        b_ = std::max(next[0], next[1]);
        round_ = static_cast<int>(inPair / 2);
    }
}

// matches_ holds battles from number 0 in order, so Chance(index) is the chance this match was
// played with. An index not yet played, or a link that cannot be written, gives an empty string.
std::string LeagueRun::MatchLink(std::size_t index) const {
    if (index >= matches_.size()) return {};
    const Match& match = matches_[index];
    return WriteLink({names_[match.p1], names_[match.p2]}, Chance(index)).value_or(std::string());
}

std::vector<Standing> LeagueRun::Standings() const {
    std::vector<Standing> table(names_.size());
    for (std::size_t k = 0; k < table.size(); ++k) table[k].entry = k;
    for (const Match& match : matches_) {
        const std::uint16_t who[kPlayers] = {match.p1, match.p2};
        for (int i = 0; i < kPlayers; ++i) {
            Standing& line = table[who[i]];
            if (match.winner < 0) {
                ++line.draws;
                line.points += 1;
            } else if (match.winner == i) {
                ++line.wins;
                line.points += 2;
            } else {
                ++line.losses;
            }
            // Negative vote counts add nothing to either side.
            line.votesFor += static_cast<std::uint64_t>(std::max<std::int16_t>(match.votes[i], 0));
            line.votesAgainst += static_cast<std::uint64_t>(std::max<std::int16_t>(match.votes[1 - i], 0));
        }
    }
    // Shares compared exactly, as fractions: for / all against for' / all'.
    const auto shareOrder = [](const Standing& x, const Standing& y) {
        const std::uint64_t xAll = x.votesFor + x.votesAgainst;
        const std::uint64_t yAll = y.votesFor + y.votesAgainst;
        // Shares are compared by cross-multiplying, with no division. A side with no votes counts
        // as share 0. For example, 3/4 against 2/3 gives 9 > 8, so x is ahead.
        const std::uint64_t left = xAll == 0 ? 0 : x.votesFor * (yAll == 0 ? 1 : yAll);
        const std::uint64_t right = yAll == 0 ? 0 : y.votesFor * (xAll == 0 ? 1 : xAll);
        return left < right ? -1 : left > right ? 1 : 0;
    };
    // -1 when x stands above y, 1 below, 0 level on points and share.
    const auto compare = [&](const Standing& x, const Standing& y) {
        if (x.points != y.points) return x.points > y.points ? -1 : 1;
        return -shareOrder(x, y);
    };
    // Ties on points and share fall back to the entry number, so the order is fixed.
    std::stable_sort(table.begin(), table.end(), [&](const Standing& x, const Standing& y) {
        const int order = compare(x, y);
        return order != 0 ? order < 0 : x.entry < y.entry;
    });
    for (std::size_t k = 0; k < table.size(); ++k) {
        // A line level with the line above takes that line's rank, and any other line takes its
        // 1-based position. This produces "1, 2, 2, 4".
        table[k].rank = k > 0 && compare(table[k - 1], table[k]) == 0 ? table[k - 1].rank : k + 1;
    }
    return table;
}

}  // namespace marovane::contest
