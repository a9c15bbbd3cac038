// Contests of names: the odds of one name against another, the strength of a
// name against the field of reference names, and leagues of up to 1,000
// names. Plain C++ on the game's rules, the same figures on every machine.
//
// Every battle of a run gets its own chance from the run's seed and the
// battle's number alone (BattleChance), so any one battle can be worked out
// by itself, and the battle link of a league's match replays it draw for
// draw. Runs work in slices: call Step until it says the run is done; a run
// that is no longer stepped simply stops, and what it has is partial
// (Complete() is false).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/profile.h"
#include "game/random.h"

namespace marovane::contest {

// ---------------------------------------------------------------------------
// The field and the chance of each battle

// The seed of strength tests and leagues when none is given.
inline constexpr std::uint64_t kDefaultSeed = 1;
// Battles of a strength test when no number is given.
inline constexpr std::uint64_t kDefaultStrengthBattles = 10000;

// The field of reference names a strength test plays against: part of the
// rules (kRulesVersion in game/link.h), in a fixed order.
std::span<const std::u16string_view> Field();
// FNV-1a (64 bits) over the field's names in order, each as UTF-8 followed by
// a line feed: the bytes of field.txt.
std::uint64_t FieldDigest();

// The generator's whole state at the start of battle `index` (0-based) of a
// run with `seed`: the state of GameRandom(Mix(seed ^ Mix(index))), where
// Mix(x) is one splitmix64 output from x (x + 0x9E3779B97F4A7C15, then the
// two multiply-xorshift rounds).
GameRandom::State BattleChance(std::uint64_t seed, std::uint64_t index);

// ---------------------------------------------------------------------------
// Tallies and intervals

// A share and its 95 % Wilson score interval (z = 1.959963984540054), all in
// 0..1. No trials give share 0 and the interval 0..1.
struct Interval {
    double share = 0.0;
    double low = 0.0;
    double high = 1.0;
};
// `successes` may hold halves (a draw counts half a win).
Interval Wilson(double successes, std::uint64_t trials);

// One side's results over a number of battles.
struct Tally {
    std::uint64_t wins = 0;
    std::uint64_t draws = 0;
    std::uint64_t losses = 0;

    std::uint64_t Battles() const { return wins + draws + losses; }
    Interval Wins() const { return Wilson(static_cast<double>(wins), Battles()); }
    Interval Draws() const { return Wilson(static_cast<double>(draws), Battles()); }
    Interval Losses() const { return Wilson(static_cast<double>(losses), Battles()); }
    // (wins + draws / 2) / battles with its interval.
    Interval Score() const { return Wilson(static_cast<double>(wins) + static_cast<double>(draws) / 2.0, Battles()); }

    Tally& operator+=(const Tally& other);
    bool operator==(const Tally&) const = default;
};
Tally operator+(Tally a, const Tally& b);

// ---------------------------------------------------------------------------
// One battle, without its texts

// A name and the abilities it gives, worked out once per run.
struct Performer {
    std::u16string name;
    Status status;
};
Performer MakePerformer(std::u16string_view name);

// How a battle ended: the winner's slot (0 Player1, 1 Player2, -1 a draw),
// each slot's votes, and how many times each slot's skill fired.
struct Outcome {
    int winner = -1;
    std::array<std::int16_t, kPlayers> votes{};
    std::array<std::int16_t, kPlayers> skillFired{};
    bool operator==(const Outcome&) const = default;
};

// The battle of `p1` against `p2` from `chance`, exactly as RunBattle plays it
// (same draws, same votes, same winner), with no text built.
Outcome PlayBattle(const Performer& p1, const Performer& p2, const GameRandom::State& chance);

// What a run calls for each battle; PlayBattle unless a test gives another.
using BattleFunction = std::function<Outcome(const Performer&, const Performer&, const GameRandom::State&)>;

// ---------------------------------------------------------------------------
// Runs in slices

class Run {
public:
    virtual ~Run() = default;
    // Plays up to `maxBattles` more battles (at least one if any are left);
    // true once every battle is played.
    bool Step(std::uint64_t maxBattles);
    std::uint64_t Played() const { return played_; }
    std::uint64_t Total() const { return total_; }
    // Played / Total, 1 for an empty run.
    double Progress() const;
    // Every battle played; otherwise the results so far are partial.
    bool Complete() const { return played_ == total_; }

protected:
    explicit Run(std::uint64_t total) : total_(total) {}
    // Counts `battles` more as played, without playing them here.
    void Advance(std::uint64_t battles) { played_ = std::min(total_, played_ + battles); }
    // Plays battle number `index`.
    virtual void PlayOne(std::uint64_t index) = 0;

private:
    std::uint64_t played_ = 0;
    std::uint64_t total_ = 0;
};

// The odds of A against B: battle i has A as Player1 when i is even and as
// Player2 when i is odd, so an odd number of battles gives A one more battle
// as Player1.
class OddsRun final : public Run {
public:
    OddsRun(std::u16string_view a, std::u16string_view b, std::uint64_t battles, std::uint64_t seed,
            BattleFunction battle = {});
    // A's results as Player1, as Player2, and both together.
    const Tally& AsPlayer1() const { return slot_[0]; }
    const Tally& AsPlayer2() const { return slot_[1]; }
    Tally Both() const { return slot_[0] + slot_[1]; }
    std::uint64_t Seed() const { return seed_; }

private:
    void PlayOne(std::uint64_t index) override;
    std::array<Performer, 2> names_;
    std::uint64_t seed_;
    BattleFunction battle_;
    std::array<Tally, 2> slot_{};
};

// The strength of a name: battle i meets field name (i / 2) mod Field().size(),
// as Player1 when i is even and as Player2 when i is odd. So every 2 x 1,000
// battles meet each reference name once in each slot; a number of battles
// that is not a multiple of that ends part-way through the field's order.
class StrengthRun final : public Run {
public:
    StrengthRun(std::u16string_view name, std::uint64_t battles = kDefaultStrengthBattles,
                std::uint64_t seed = kDefaultSeed, BattleFunction battle = {});
    const Tally& AsPlayer1() const { return slot_[0]; }
    const Tally& AsPlayer2() const { return slot_[1]; }
    Tally Both() const { return slot_[0] + slot_[1]; }
    // The strength: (2 wins + draws) x 10,000 / (2 battles), rounded half
    // up in whole numbers, and the ends of Both().Score()'s interval times
    // 10,000, rounded to the nearest (halves to even). All 0 before a battle.
    struct Strength {
        std::int32_t score = 0;
        std::int32_t low = 0;
        std::int32_t high = 0;
    };
    Strength Score() const;
    // How many times the name's skill fired in all, and in how many battles
    // at least once.
    std::uint64_t SkillFirings() const { return skillFirings_; }
    std::uint64_t BattlesWithSkill() const { return battlesWithSkill_; }
    const Performer& Name() const { return name_; }
    std::uint64_t Seed() const { return seed_; }

private:
    void PlayOne(std::uint64_t index) override;
    Performer name_;
    std::uint64_t seed_;
    BattleFunction battle_;
    std::vector<Performer> field_;
    std::array<Tally, 2> slot_{};
    std::uint64_t skillFirings_ = 0;
    std::uint64_t battlesWithSkill_ = 0;
};

// ---------------------------------------------------------------------------
// Leagues

inline constexpr std::size_t kLeagueMinNames = 2;
inline constexpr std::size_t kLeagueMaxNames = 1000;
inline constexpr int kLeagueDefaultK = 1;
inline constexpr int kLeagueMaxK = 100;

// One battle of a league. Names are numbers into LeagueRun::Names().
struct Match {
    std::uint16_t p1 = 0;
    std::uint16_t p2 = 0;
    std::int8_t winner = -1;  // 0 p1, 1 p2, -1 a draw
    std::array<std::int16_t, kPlayers> votes{};
};

// A name's line of the standings.
struct Standing {
    std::size_t entry = 0;  // its number in the order given
    std::uint64_t wins = 0;
    std::uint64_t draws = 0;
    std::uint64_t losses = 0;
    std::uint64_t points = 0;  // win 2, draw 1, loss 0
    std::uint64_t votesFor = 0;
    std::uint64_t votesAgainst = 0;
    // votesFor / (votesFor + votesAgainst); 0 before any battle.
    double VoteShare() const;
    // 1-based, as in "1, 2, 2, 4": names level on points and on share
    // (compared exactly, as fractions) share a rank, listed in the order given.
    std::size_t rank = 0;
};

// A round robin: for each pair a < b in the order given, k rounds of two
// battles, a as Player1 and then b as Player1. Battle numbers run in that
// order from 0: pair (0, 1) first, then (0, 2), ..., (1, 2), ...
class LeagueRun final : public Run {
public:
    // `names` must be 2..1,000 different names (CheckLeagueNames), k 1..100.
    LeagueRun(std::vector<std::u16string> names, int k = kLeagueDefaultK, std::uint64_t seed = kDefaultSeed,
              BattleFunction battle = {});

    const std::vector<std::u16string>& Names() const { return names_; }
    int K() const { return k_; }
    std::uint64_t Seed() const { return seed_; }
    // The battles played so far, in battle-number order.
    const std::vector<Match>& Matches() const { return matches_; }
    // The chance at the start of match `index`.
    GameRandom::State Chance(std::size_t index) const { return BattleChance(seed_, index); }
    // Match `index` as a battle link's fragment ("v=1&p1=...&p2=...&r=...").
    std::string MatchLink(std::size_t index) const;
    // The standings so far: points, then share of votes, then the order given
    // (all descending but the last).
    std::vector<Standing> Standings() const;

    // Plays battles first..last-1 into out[0..last-first) without keeping
    // them: any number of threads may play disjoint ranges at once, provided
    // the run's BattleFunction may be called from several threads
    // (PlayBattle may). Record then keeps them, in battle order.
    void PlayRange(std::uint64_t first, std::uint64_t last, Match* out) const;
    // Keeps `matches`, the next battles in order as PlayRange played them,
    // as if stepped here.
    void Record(std::span<const Match> matches);

private:
    void PlayOne(std::uint64_t index) override;
    std::vector<std::u16string> names_;
    std::vector<Performer> performers_;
    int k_;
    std::uint64_t seed_;
    BattleFunction battle_;
    std::vector<Match> matches_;
    // The next pair to play, in battle order.
    std::uint16_t a_ = 0;
    std::uint16_t b_ = 1;
    int round_ = 0;
};

// The two names (numbers in the order given) of battle `index` of a league
// of `names` names with `k` rounds a pair: p1, then p2.
std::array<std::uint16_t, kPlayers> LeaguePair(std::size_t names, int k, std::uint64_t index);

// Steps `run` by up to `maxBattles` more battles on `threads` threads (at
// least one), giving exactly what Step(maxBattles) gives on one. `stop`, when
// given and set meanwhile, ends the slice early: the battles of the part
// played in order are kept, the rest are played again by a later step.
// Returns Complete().
bool StepParallel(LeagueRun& run, std::uint64_t maxBattles, unsigned threads,
                  const std::atomic<bool>* stop = nullptr);

// ---------------------------------------------------------------------------
// The names box of a league

struct NameProblem {
    enum class Kind {
        Repeated,       // the same name as on line `firstLine`
        TooLong,        // over kLinkNameMax UTF-16 units
        LoneSurrogate,  // half of a surrogate pair alone
        TooMany,        // the 1,001st name is on `line`; one such problem at most
        TooFew,         // fewer than two names; `line` is 0
    };
    Kind kind = Kind::Repeated;
    std::size_t line = 0;       // 1-based
    std::size_t firstLine = 0;  // Repeated only
    bool operator==(const NameProblem&) const = default;
};

struct NamesCheck {
    // The good names in order, at most kLeagueMaxNames.
    std::vector<std::u16string> names;
    // One problem per bad line, in line order, at most kMaxNameProblems; the
    // ones left out are counted.
    std::vector<NameProblem> problems;
    std::size_t problemsLeftOut = 0;
    std::size_t lines = 0;      // every line, empty ones included
    std::size_t nameLines = 0;  // every line that is not empty
    bool Ok() const { return problems.empty() && problemsLeftOut == 0; }
};
inline constexpr std::size_t kMaxNameProblems = 100;

// Splits `text` at line breaks only (LF, CR LF, CR); an empty line is
// skipped, any other line is a name exactly as written. Linear in the text.
NamesCheck CheckLeagueNames(std::u16string_view text);

// The problem as the page tells it, in Japanese ("3行目: …").
std::u16string DescribeNameProblem(const NameProblem& problem);

// ---------------------------------------------------------------------------
// League links: "league=1&v=1&k=K&s=SEED&n=NAME&n=NAME...", names
// percent-encoded UTF-8 as in battle links.

struct LeagueLinkProblem {
    enum class Kind {
        NotALeague,      // no "league=1"
        BadField,        // a part that is not "key=value", or an unknown key
        RepeatedField,   // league, v, k or s given twice (the first is kept)
        UnknownVersion,  // rules other than kRulesVersion (the names are kept)
        BadK,            // k not a whole number 1..kLeagueMaxK; 1 is used
        BadSeed,         // s not a whole number 0..2^64-1; kDefaultSeed is used
        BadEncoding,     // name number `name` is not percent-encoded UTF-8
        NameTooLong,     // name number `name` is over kLinkNameMax units
        RepeatedName,    // name number `name` repeats an earlier one
        TooManyNames,    // names after the 1,000th are left out; `name` is the first
        TooFewNames,     // fewer than two good names
        NameLineBreak,   // name number `name` holds a line break (the names box splits there)
    };
    Kind kind = Kind::BadField;
    std::size_t name = 0;  // 1-based number of the n= field, where it applies
    bool operator==(const LeagueLinkProblem&) const = default;
};

struct LeagueLink {
    std::vector<std::u16string> names;
    int k = kLeagueDefaultK;
    std::uint64_t seed = kDefaultSeed;
    std::vector<LeagueLinkProblem> problems;  // empty for a sound link
};

// True when `text` (a fragment, or a whole address read from its '#') is a
// league link rather than a battle link.
bool IsLeagueLink(std::string_view text);
// Never fails: names every problem found and keeps what was sound.
LeagueLink ReadLeagueLink(std::string_view text);
// Nothing for names a link cannot carry (CheckLeagueNames would object, or a
// name holds a line break), or a k outside 1..kLeagueMaxK.
std::optional<std::string> WriteLeagueLink(const std::vector<std::u16string>& names, int k, std::uint64_t seed);

// The problem as the page tells it, in Japanese.
std::u16string DescribeLeagueLinkProblem(const LeagueLinkProblem& problem);

}  // namespace marovane::contest
