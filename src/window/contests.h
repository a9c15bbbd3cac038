// The contests window's flow, written once for every front end: 名前の強さ
// and the odds of the score sheet's two names, and リーグ戦 (the names box,
// k and the seed, start, progress and stop, the standings in any order, the
// matches, the league's link). A front end forwards its clicks and a timer
// here and carries out what the flow asks through ContestView; its tables
// read their cells from the flow.
//
// The battles are played off the interface's thread (a league on every
// core): the flow starts the work, and the front end calls Tick from its
// timer while the flow asks it to, so the window answers throughout.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "contest/contest.h"
#include "game/profile.h"
#include "game/random.h"

namespace marovane::window {

// The texts the flow writes.
enum class ContestText {
    StrengthStatus,  // what the strength part is doing, or why it shows nothing
    OddsTitle,       // the pairing the odds are of
    NamesCount,      // how many names the box holds, and how many problems
    NameProblems,    // one line per problem of the names box (or of a link)
    LeagueStatus,    // what the league is doing or how it ended
};

enum class ContestButton { Start, Stop, CopyLink, OpenMatch };

// The entry fields, for the keyboard focus after a bad entry.
enum class ContestField { Names, K, Seed, Link };

// The tables. Their headings and cells come from the flow.
enum class ContestTable { Strength, Odds, Standings, Matches };

class ContestView {
public:
    virtual ~ContestView() = default;
    virtual void SetText(ContestText which, const std::u16string& text) = 0;
    virtual void SetEnabled(ContestButton which, bool enabled) = 0;
    // The progress bar: hidden, or shown at `fraction` (0..1).
    virtual void SetProgress(bool visible, double fraction) = 0;
    // The table now has `rows` rows; every cell is to be read again. A
    // table of no rows is hidden.
    virtual void ShowRows(ContestTable table, std::size_t rows) = 0;
    // The standings' sort mark on column `column`.
    virtual void SetSortMark(int column, bool ascending) = 0;
    // Fills the league's entry fields (a league link was opened).
    virtual void SetLeagueEntry(const std::u16string& names, const std::u16string& k, const std::u16string& seed) = 0;
    virtual void Focus(ContestField field) = 0;
    // Puts `text` on the clipboard.
    virtual void Copy(const std::u16string& text) = 0;
    // Has the screen reader say `text` once, politely.
    virtual void Announce(const std::u16string& text) = 0;
    // While on, the front end calls ContestFlow::Tick every kTickMs or so.
    virtual void SetTicking(bool on) = 0;
    // Called from a worker thread when its work is done: the front end calls
    // ContestFlow::Tick soon on its own thread, without waiting for the
    // timer. Must be safe from any thread.
    virtual void Wake() = 0;
};

// What the flow needs of the main window: the sheet's names, and a match
// shown there, names entered and chance set. ShowBattle returns false when
// the sheet cannot take it now (a battle is being told).
struct SheetAccess {
    std::function<std::array<std::u16string, kPlayers>()> names;
    std::function<bool(const std::array<std::u16string, kPlayers>&, const GameRandom::State&)> showBattle;
};

class ContestFlow {
public:
    // How often the front end ticks while the flow works.
    static constexpr int kTickMs = 50;
    // Battles of each strength test and of the odds, and their seed, as the
    // page has them.
    static constexpr std::uint64_t kBattles = contest::kDefaultStrengthBattles;
    static constexpr std::uint64_t kSeed = contest::kDefaultSeed;

    // `threads` plays a league on that many threads (0: one per core).
    ContestFlow(ContestView& view, SheetAccess sheet, unsigned threads = 0);
    ~ContestFlow();
    ContestFlow(const ContestFlow&) = delete;
    ContestFlow& operator=(const ContestFlow&) = delete;

    // The window opens or comes to the front: the strength of the sheet's
    // names is worked out when they have changed since last time.
    void Form_Activate();
    // The names box changed: its lines are counted and checked.
    void NamesChanged(const std::u16string& text);
    // 開始: checks k, the seed and the names box, then starts the league.
    void cmdStart_Click(const std::u16string& names, const std::u16string& k, const std::u16string& seed);
    // 中止: the league stops within a few milliseconds; nothing of it is kept.
    void cmdStop_Click();
    // The league's link on the clipboard.
    void cmdCopyLink_Click();
    // A league link pasted (a whole address or its fragment): its names, k
    // and seed fill the entry, and each problem is named.
    void OpenLeagueLink(const std::u16string& text);
    // The standings in the order of `column`: a second click on the same
    // column turns the order round.
    void SortStandings(int column);
    // Shows match `row` of the matches table on the sheet.
    void OpenMatch(std::size_t row);
    // The front end's timer while ticking: progress and finished work shown.
    void Tick();
    // The window closes: work in progress stops.
    void Form_Unload();

    // The tables' headings and cells.
    static int Columns(ContestTable table);
    std::u16string Heading(ContestTable table, int column) const;
    std::u16string Cell(ContestTable table, std::size_t row, int column) const;
    std::size_t Rows(ContestTable table) const;
    // A cell holds a number (aligned right).
    static bool Numeric(ContestTable table, int column);

    bool Running() const { return league_ != nullptr; }
    // The league shown, if one has finished.
    const contest::LeagueRun* League() const { return shown_.get(); }
    // The standings in the order shown.
    const std::vector<contest::Standing>& Standings() const { return order_; }

private:
    struct StrengthWork;
    struct LeagueWork;
    void StartStrength(const std::array<std::u16string, kPlayers>& names);
    void ShowStrength();
    void FinishLeague();
    void UpdateTicking();
    void ShowCheck(const contest::NamesCheck& check);

    ContestView& view_;
    SheetAccess sheet_;
    unsigned threads_;

    std::optional<std::array<std::u16string, kPlayers>> strengthOf_;
    std::unique_ptr<StrengthWork> strength_;
    struct StrengthResult {
        std::u16string name;
        std::int32_t score = 0, low = 0, high = 0;
        std::uint16_t skill = 0;
        std::uint64_t battlesWithSkill = 0, battles = 0;
    };
    std::vector<StrengthResult> strengths_;
    std::optional<std::array<contest::Tally, 3>> odds_;  // both, as Player1, as Player2

    std::unique_ptr<LeagueWork> league_;
    std::unique_ptr<contest::LeagueRun> shown_;
    std::vector<contest::Standing> order_;
    int sortColumn_ = 0;
    bool ascending_ = true;
};

}  // namespace marovane::window
