// The contests window's flow: strength and odds worked out on threads of
// their own whenever the sheet's names change, and a league played on every
// core, its progress and its end shown from the front end's timer. Every
// thread of theirs runs below the window's (contest/workers.h).
#include "contests.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "contest/workers.h"
#include "game/link.h"
#include "game/utf.h"

namespace marovane::window {

using namespace marovane::contest;

namespace {

// Each byte becomes one UTF-16 unit unchanged, so this suits only text made of ASCII bytes, such
// as the output of snprintf and to_string.
std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// A whole number with thousands separators, as the page writes it: 10,000.
std::u16string Number(std::uint64_t value) {
    // A comma goes before digit i whenever the count of digits from i to the end is a multiple of
    // three. For 1234567 (seven digits), commas go before i=1 and i=4, giving 1,234,567. Values
    // under 1000, zero included, get no comma.
    const std::string digits = std::to_string(value);
    std::u16string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += u',';
        out += static_cast<char16_t>(digits[i]);
    }
    return out;
}

// Negative values are negated and formatted as unsigned behind a minus sign: -1500 gives "-1,500".
std::u16string SignedNumber(std::int64_t value) {
    return value < 0 ? u"-" + Number(static_cast<std::uint64_t>(-value)) : Number(static_cast<std::uint64_t>(value));
}

// A share as a percentage with one decimal, as the page writes it: 100 times
// the share, rounded to a tenth from its exact value: 52.3%.
std::u16string Percent(double share, bool sign = true) {
    // Rounding is left to printf's %.1f on the exact product, so 0.5234 prints as "52.3". A failed
    // snprintf (negative length) yields an empty text.
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%.1f", share * 100.0);
    std::u16string out = Ascii(std::string_view(text, length > 0 ? static_cast<std::size_t>(length) : 0));
    return sign ? out + u"%" : out;
}

// Only the upper bound carries the percent sign, so the range reads like "48.1–52.3%".
std::u16string Range(const Interval& interval) {
    return Percent(interval.low, false) + u"–" + Percent(interval.high);
}

// Reads a whole decimal number of `text` (spaces around allowed).
std::optional<std::uint64_t> ReadWhole(const std::u16string& text) {
    // Spaces, tabs and ideographic spaces are skipped wherever they fall, so "1 000" reads as
    // 1000. Any other unit, including a sign or full-width digits, rejects the whole text.
    std::string ascii;
    for (const char16_t unit : text) {
        if (unit == u' ' || unit == u'\t' || unit == u'\u3000') continue;
        if (unit < u'0' || unit > u'9') return std::nullopt;
        ascii += static_cast<char>(unit);
    }
    // An empty text (after skipping spaces) is rejected. A value above the uint64 maximum makes
    // from_chars report an error, which also gives nullopt.
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (ascii.empty() || error != std::errc() || end != ascii.data() + ascii.size()) return std::nullopt;
    return value;
}

// Zero asks for one thread per core. hardware_concurrency may itself report 0, so the result is
// kept at least 1.
unsigned Cores(unsigned threads) {
    if (threads > 0) return threads;
    return std::max(1u, std::thread::hardware_concurrency());
}

// `which` 0 is wins and 1 is draws; any other value falls to losses. The share comes first, then
// its range in full-width parentheses.
std::u16string OutcomeText(const Tally& tally, int which) {
    const Interval share = which == 0 ? tally.Wins() : which == 1 ? tally.Draws() : tally.Losses();
    return Percent(share.share) + u"（" + Range(share) + u"）";
}

constexpr std::u16string_view kNoNames = u"メイン画面で名前を入れると、ここに強さが出ます。";

}  // namespace

// ---------------------------------------------------------------------------
// The work on other threads

// Each name's strength and the pair's odds, each run on its own thread.
struct ContestFlow::StrengthWork {
    // Each non-empty sheet name gets a run in sheet order, and `odds` is set only when both names
    // are filled. `left` counts the runs not yet finished, and `stop` is polled by the workers
    // between slices.
    std::vector<std::unique_ptr<StrengthRun>> names;
    std::unique_ptr<OddsRun> odds;
    std::vector<std::thread> threads;
    std::atomic<int> left{0};
    std::atomic<bool> stop{false};

    // Setting stop before joining makes each worker return at its next slice instead of finishing
    // its run. Resetting strength_ therefore blocks briefly until every thread has returned, which
    // keeps the raw pointers the workers hold valid until then.
    ~StrengthWork() {
        stop = true;
        for (std::thread& thread : threads) thread.join();
    }
};

// `played` is refreshed after every slice for the progress bar. `standings` is written by the
// worker before `finished` is stored with release, so Tick's acquire load of `finished` makes the
// standings visible.
struct ContestFlow::LeagueWork {
    std::unique_ptr<LeagueRun> run;
    std::vector<Standing> standings;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::atomic<std::uint64_t> played{0};
    std::uint64_t total = 0;
    std::thread thread;

    // Same stop-then-join order as StrengthWork, so freeing a league in progress waits only for
    // the current slice.
    ~LeagueWork() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

// The thread count is settled here, once, for every league this flow plays.
ContestFlow::ContestFlow(ContestView& view, SheetAccess sheet, unsigned threads)
    : view_(view), sheet_(std::move(sheet)), threads_(Cores(threads)) {}

// The work stops; the window is going, so nothing is shown.
ContestFlow::~ContestFlow() {
    // Both resets stop and join their workers; nothing is passed to the view.
    league_.reset();
    strength_.reset();
}

// Stopping the league first also restores the buttons and posts the stopped text.
void ContestFlow::Form_Unload() {
    cmdStop_Click();
    if (strength_) {
        // Worked out again when the window comes back.
        strength_.reset();
        // Emptying strengthOf_ makes the next Form_Activate's comparison fail, so the strength
        // work restarts.
        strengthOf_.reset();
    }
    UpdateTicking();
}

// The timer runs only while some work object exists; Tick and both start paths call this after
// changing either one.
void ContestFlow::UpdateTicking() { view_.SetTicking(strength_ != nullptr || league_ != nullptr); }

// ---------------------------------------------------------------------------
// 名前の強さ

void ContestFlow::Form_Activate() {
    // Without a names callback the sheet counts as two empty names, which leads to the no-names
    // text.
    const std::array<std::u16string, kPlayers> names = sheet_.names ? sheet_.names() : std::array<std::u16string, 2>{};
    // This holds only when the optional holds the same two names. Unchanged names keep their
    // finished results or the work in progress.
    if (strengthOf_ == names) return;
    StartStrength(names);
}

// strengthOf_ is set first because ShowStrength and Rows read it. The reset stops and joins any
// earlier work before its results are cleared.
void ContestFlow::StartStrength(const std::array<std::u16string, kPlayers>& names) {
    strengthOf_ = names;
    strength_.reset();  // a test of names no longer on the sheet stops
    strengths_.clear();
    odds_.reset();
    auto work = std::make_unique<StrengthWork>();
    for (const std::u16string& name : names) {
        if (!name.empty()) work->names.push_back(std::make_unique<StrengthRun>(name, kBattles, kSeed));
    }
    if (!names[0].empty() && !names[1].empty()) work->odds = std::make_unique<OddsRun>(names[0], names[1], kBattles, kSeed);
    std::vector<Run*> runs;
    for (auto& run : work->names) runs.push_back(run.get());
    if (work->odds) runs.push_back(work->odds.get());
    // With no names at all, the texts and tables are cleared and strength_ stays null, so ticking
    // stays off. strengthOf_ still records the empty names, so activating again does nothing.
    if (runs.empty()) {
        view_.SetText(ContestText::StrengthStatus, std::u16string(kNoNames));
        view_.SetText(ContestText::OddsTitle, u"");
        view_.ShowRows(ContestTable::Strength, 0);
        view_.ShowRows(ContestTable::Odds, 0);
        UpdateTicking();
        return;
    }
    // The count is set before any worker starts, so no decrement can run ahead of it.
    work->left = static_cast<int>(runs.size());
    // As many threads as cores, the runs shared out between them.
    const std::size_t threads = std::min<std::size_t>(runs.size(), threads_);
    for (std::size_t t = 0; t < threads; ++t) {
        std::vector<Run*> mine;
        for (std::size_t r = t; r < runs.size(); r += threads) mine.push_back(runs[r]);
        // The worker holds a raw pointer to the work. It stays valid because the work is only
        // freed through its destructor, which joins this thread first.
        work->threads.push_back(StartWorker([mine, w = work.get(), view = &view_] {
            for (Run* run : mine) {
                // In slices, so that names that left the sheet stop at once.
                while (!run->Step(500)) {
                    if (w->stop.load(std::memory_order_relaxed)) return;
                }
                // Only the thread finishing the last run sees the old value 1 and wakes the front
                // end. acq_rel pairs with Tick's acquire load, so every run's results are visible
                // there.
                if (w->left.fetch_sub(1, std::memory_order_acq_rel) == 1) view->Wake();
            }
        }));
    }
    // The moved pointer still owns the same object the workers point at.
    strength_ = std::move(work);
    view_.SetText(ContestText::StrengthStatus, u"計算中…");
    // strengths_ is empty here, so the strength rows show the placeholders from Cell.
    ShowStrength();
    UpdateTicking();
}

// This needs strengthOf_ to be set, since it is dereferenced. The title appears only when both
// names are filled.
void ContestFlow::ShowStrength() {
    const auto& names = *strengthOf_;
    std::u16string title;
    if (!names[0].empty() && !names[1].empty()) {
        title = names[0] + u" 対 " + names[1] + u"（" + names[0] + u"から見た" + Number(kBattles) + u"回の結果）";
    }
    view_.SetText(ContestText::OddsTitle, title);
    view_.ShowRows(ContestTable::Strength, Rows(ContestTable::Strength));
    view_.ShowRows(ContestTable::Odds, Rows(ContestTable::Odds));
}

// ---------------------------------------------------------------------------
// リーグ戦

void ContestFlow::ShowCheck(const NamesCheck& check) {
    // One line per listed problem, plus a line for those left out. The final newline is removed so
    // the box ends with no empty line.
    std::u16string lines;
    for (const NameProblem& problem : check.problems) lines += DescribeNameProblem(problem) + u"\n";
    if (check.problemsLeftOut > 0) lines += u"ほかに" + Number(check.problemsLeftOut) + u"件の問題があります。\n";
    if (!lines.empty()) lines.pop_back();
    view_.SetText(ContestText::NameProblems, lines);
    const std::size_t bad = check.problems.size() + check.problemsLeftOut;
    std::u16string count;
    // With no name lines the count text is cleared, even if problems exist.
    if (check.nameLines > 0) {
        count = u"名前 " + Number(check.nameLines) + u"行";
        if (bad > 0) count += u"、問題 " + Number(bad) + u"件（直すと開始できます）";
    }
    view_.SetText(ContestText::NamesCount, count);
}

void ContestFlow::NamesChanged(const std::u16string& text) { ShowCheck(CheckLeagueNames(text)); }

void ContestFlow::cmdStart_Click(const std::u16string& names, const std::u16string& kText,
                                 const std::u16string& seedText) {
    // A second start while a league runs is ignored.
    if (league_) return;
    const std::optional<std::uint64_t> k = ReadWhole(kText);
    if (!k || *k < 1 || *k > static_cast<std::uint64_t>(kLeagueMaxK)) {
        view_.SetText(ContestText::LeagueStatus, u"対戦回数 k は1から100までの整数にしてください。");
        view_.Focus(ContestField::K);
        return;
    }
    // Any whole number that fits in 64 bits is a seed, 0 included.
    const std::optional<std::uint64_t> seed = ReadWhole(seedText);
    if (!seed) {
        view_.SetText(ContestText::LeagueStatus, u"乱数の種は0から18446744073709551615までの整数にしてください。");
        view_.Focus(ContestField::Seed);
        return;
    }
    // The check is shown even when it passes, so the name count stays current.
    const NamesCheck check = CheckLeagueNames(names);
    ShowCheck(check);
    // The status text is cleared and the summary is announced instead, naming the first listed
    // problem.
    if (!check.Ok()) {
        const std::size_t bad = check.problems.size() + check.problemsLeftOut;
        std::u16string summary = u"名前に問題が" + Number(bad) + u"件あります。直すまでリーグ戦は始まりません。";
        if (!check.problems.empty()) summary += u"最初の問題：" + DescribeNameProblem(check.problems.front());
        view_.SetText(ContestText::LeagueStatus, u"");
        view_.Announce(summary);
        view_.Focus(ContestField::Names);
        return;
    }
    auto work = std::make_unique<LeagueWork>();
    work->run = std::make_unique<LeagueRun>(check.names, static_cast<int>(*k), *seed);
    work->total = work->run->Total();
    LeagueWork* w = work.get();
    const unsigned threads = threads_;
    // The worker captures the raw LeagueWork pointer and the thread count by value. LeagueWork's
    // destructor joins before it is freed.
    w->thread = StartWorker([w, threads, view = &view_] {
        // Slices of a few tens of milliseconds, so progress moves and a stop
        // is seen at once.
        constexpr std::uint64_t kSlice = 1u << 15;
        // On a stop the loop ends with `finished` still false, so Tick never calls FinishLeague
        // for it.
        while (!w->stop.load(std::memory_order_relaxed)) {
            const bool done = StepParallel(*w->run, kSlice, threads, &w->stop);
            w->played.store(w->run->Played(), std::memory_order_relaxed);
            if (done) {
                // The standings too are worked out here, off the window's thread.
                w->standings = w->run->Standings();
                w->finished.store(true, std::memory_order_release);
                view->Wake();
                return;
            }
        }
    });
    league_ = std::move(work);
    view_.SetEnabled(ContestButton::Start, false);
    view_.SetEnabled(ContestButton::Stop, true);
    view_.SetProgress(true, 0.0);
    view_.SetText(ContestText::LeagueStatus, u"対戦中… 0 / " + Number(league_->total) + u" 戦");
    UpdateTicking();
}

// The join comes before reading `played`, so the count shown is final. Resetting then frees the
// run, while an earlier finished league in shown_ stays on display.
void ContestFlow::cmdStop_Click() {
    if (!league_) return;
    league_->stop = true;
    if (league_->thread.joinable()) league_->thread.join();
    const std::u16string text = u"中止しました（" + Number(league_->played.load()) + u" / " + Number(league_->total) + u" 戦）。";
    league_.reset();
    view_.SetProgress(false, 0.0);
    view_.SetEnabled(ContestButton::Start, true);
    view_.SetEnabled(ContestButton::Stop, false);
    view_.SetText(ContestText::LeagueStatus, text);
    view_.Announce(text);
    UpdateTicking();
}

// Tick calls this only after seeing `finished`; the worker returns right after storing it, so the
// join is short. The new run and standings replace any earlier league, and the sort resets to
// column 0 ascending.
void ContestFlow::FinishLeague() {
    league_->thread.join();
    shown_ = std::move(league_->run);
    order_ = std::move(league_->standings);
    league_.reset();
    sortColumn_ = 0;
    ascending_ = true;
    view_.SetProgress(false, 0.0);
    view_.SetEnabled(ContestButton::Start, true);
    view_.SetEnabled(ContestButton::Stop, false);
    view_.SetEnabled(ContestButton::CopyLink, true);
    view_.SetEnabled(ContestButton::OpenMatch, true);
    const auto& names = shown_->Names();
    view_.SetText(ContestText::LeagueStatus, Number(names.size()) + u"人、" + Number(shown_->Total()) + u"戦が終わりました。");
    view_.SetSortMark(sortColumn_, ascending_);
    view_.ShowRows(ContestTable::Standings, order_.size());
    view_.ShowRows(ContestTable::Matches, shown_->Matches().size());
    std::u16string top;
    // At most three entries are announced, taken from the standings' current order.
    for (std::size_t i = 0; i < order_.size() && i < 3; ++i) {
        if (i > 0) top += u"、";
        top += Number(order_[i].rank) + u"位 " + names[order_[i].entry];
    }
    view_.Announce(u"リーグ戦が終わりました。" + top + u"。");
}

// If WriteLeagueLink gives no link, nothing is copied and no text changes.
void ContestFlow::cmdCopyLink_Click() {
    if (!shown_) return;
    const std::optional<std::string> link = WriteLeagueLink(shown_->Names(), shown_->K(), shown_->Seed());
    if (!link) return;
    view_.Copy(Ascii(*link));
    view_.SetText(ContestText::LeagueStatus, u"リーグのリンクをコピーしました。");
}

// The text is converted to UTF-8 and must pass IsLeagueLink before it is read. Reading fills the
// entry fields but never starts a league.
void ContestFlow::OpenLeagueLink(const std::u16string& text) {
    const std::string ascii = Utf16ToUtf8(text);
    if (!IsLeagueLink(ascii)) {
        view_.SetText(ContestText::NameProblems, u"リーグのリンクではありません。");
        view_.Focus(ContestField::Link);
        return;
    }
    const LeagueLink link = ReadLeagueLink(ascii);
    std::u16string names;
    for (const std::u16string& name : link.names) names += name + u"\n";
    // The seed goes through to_string without separators, so ReadWhole reads it back unchanged.
    view_.SetLeagueEntry(names, Number(static_cast<std::uint64_t>(link.k)), Ascii(std::to_string(link.seed)));
    std::u16string problems;
    for (const LeagueLinkProblem& problem : link.problems) problems += DescribeLeagueLinkProblem(problem) + u"\n";
    if (!problems.empty()) problems.pop_back();
    // Problems in the link are shown instead of the names check. Only a link without problems gets
    // the names box checked.
    if (problems.empty()) {
        ShowCheck(CheckLeagueNames(names));
    } else {
        view_.SetText(ContestText::NameProblems, problems);
        view_.Announce(problems);
    }
    view_.SetText(ContestText::LeagueStatus, u"リンクのリーグ戦を入れました。「開始」で始まります。");
    view_.Focus(ContestField::Names);
}

// This is ignored until a league has finished, and for a column outside the standings.
void ContestFlow::SortStandings(int column) {
    if (!shown_ || column < 0 || column >= Columns(ContestTable::Standings)) return;
    // Rank and name read from the top down first; the figures from the most.
    ascending_ = column == sortColumn_ ? !ascending_ : column <= 1;
    sortColumn_ = column;
    const auto& names = shown_->Names();
    // Column 6 falls to the default, the vote share; column 1 is compared by name instead.
    const auto value = [&](const Standing& s) -> double {
        switch (column) {
            case 0: return static_cast<double>(s.rank);
            case 2: return static_cast<double>(s.wins);
            case 3: return static_cast<double>(s.draws);
            case 4: return static_cast<double>(s.losses);
            case 5: return static_cast<double>(s.points);
            default: return s.VoteShare();
        }
    };
    const bool up = ascending_;
    // Ties fall back to rank, then entry, so the result does not depend on the previous order.
    // Names compare by UTF-16 code units.
    std::stable_sort(order_.begin(), order_.end(), [&](const Standing& a, const Standing& b) {
        if (column == 1) {
            const auto& x = names[a.entry];
            const auto& y = names[b.entry];
            if (x != y) return up ? x < y : x > y;
        } else if (value(a) != value(b)) {
            return up ? value(a) < value(b) : value(a) > value(b);
        }
        return a.rank != b.rank ? a.rank < b.rank : a.entry < b.entry;
    });
    view_.SetSortMark(sortColumn_, ascending_);
    view_.ShowRows(ContestTable::Standings, order_.size());
}

void ContestFlow::OpenMatch(std::size_t row) {
    // The row indexes the match list directly. Without a showBattle callback the click does
    // nothing.
    if (!shown_ || row >= shown_->Matches().size() || !sheet_.showBattle) return;
    const Match& match = shown_->Matches()[row];
    const auto& names = shown_->Names();
    if (!sheet_.showBattle({names[match.p1], names[match.p2]}, shown_->Chance(row))) {
        view_.SetText(ContestText::LeagueStatus, u"メイン画面のバトルが終わってから開いてください。");
    }
}

// ---------------------------------------------------------------------------

void ContestFlow::Tick() {
    // The acquire load pairs with the last worker's acq_rel decrement. Moving the work out of
    // strength_ lets UpdateTicking see that no strength work is left.
    if (strength_ && strength_->left.load(std::memory_order_acquire) == 0) {
        auto work = std::move(strength_);
        // Every worker has finished its runs, so these joins wait only for the threads to return.
        for (std::thread& thread : work->threads) thread.join();
        work->threads.clear();
        std::vector<std::pair<std::int32_t, std::u16string>> top;
        // Results are added in the runs' order, which is the sheet's order of non-empty names.
        // That is the same order as the placeholder rows, so each row keeps its name.
        for (const auto& run : work->names) {
            const auto score = run->Score();
            strengths_.push_back({run->Name().name, score.score, score.low, score.high,
                                  static_cast<std::uint16_t>(run->Name().status.Skill), run->BattlesWithSkill(),
                                  run->Both().Battles()});
            top.emplace_back(score.score, run->Name().name + u" " + SignedNumber(score.score));
        }
        // Strongest first.
        std::stable_sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        // The order both, as Player1, as Player2 matches the odds table's row labels.
        if (work->odds) odds_ = std::array<Tally, 3>{work->odds->Both(), work->odds->AsPlayer1(), work->odds->AsPlayer2()};
        view_.SetText(ContestText::StrengthStatus, u"");
        ShowStrength();
        std::u16string said = u"名前の強さが出ました。";
        for (std::size_t i = 0; i < top.size(); ++i) said += (i > 0 ? u"、" : u"") + top[i].second;
        // The spoken odds are the first name's win share over both seats.
        if (odds_) said += u"。" + (*strengthOf_)[0] + u"の勝ち " + Percent((*odds_)[0].Wins().share);
        view_.Announce(said + u"。");
    }
    if (league_) {
        if (league_->finished.load(std::memory_order_acquire)) {
            FinishLeague();
        } else {
            const std::uint64_t played = league_->played.load(std::memory_order_relaxed);
            // A league with no battles shows as complete rather than dividing by zero.
            view_.SetProgress(true, league_->total == 0 ? 1.0 : static_cast<double>(played) / static_cast<double>(league_->total));
            view_.SetText(ContestText::LeagueStatus, u"対戦中… " + Number(played) + u" / " + Number(league_->total) + u" 戦");
        }
    }
    // Ticking stops once neither piece of work remains.
    UpdateTicking();
}

// ---------------------------------------------------------------------------
// The tables

int ContestFlow::Columns(ContestTable table) {
    // These counts bound every Heading and Cell index, so they must match the lengths of the
    // heading arrays in Heading.
    switch (table) {
        case ContestTable::Strength: return 5;
        case ContestTable::Odds: return 4;
        case ContestTable::Standings: return 7;
        case ContestTable::Matches: return 5;
    }
    return 0;
}

bool ContestFlow::Numeric(ContestTable table, int column) {
    switch (table) {
        case ContestTable::Strength: return column == 1 || column == 2 || column == 4;
        case ContestTable::Odds: return column > 0;
        case ContestTable::Standings: return column != 1;
        case ContestTable::Matches: return column == 0 || column == 4;
    }
    return false;
}

std::u16string ContestFlow::Heading(ContestTable table, int column) const {
    static constexpr std::u16string_view kStrength[] = {u"名前", u"強さ", u"95%の範囲", u"スキル", u"スキル発動"};
    static constexpr std::u16string_view kOdds[] = {u"", u"勝ち", u"引き分け", u"負け"};
    static constexpr std::u16string_view kStandings[] = {u"順位", u"名前", u"勝", u"分", u"敗", u"勝ち点", u"得票率"};
    static constexpr std::u16string_view kMatches[] = {u"番号", u"Player1", u"Player2", u"結果", u"票"};
    if (column < 0 || column >= Columns(table)) return {};
    const auto c = static_cast<std::size_t>(column);
    switch (table) {
        case ContestTable::Strength: return std::u16string(kStrength[c]);
        case ContestTable::Odds: return std::u16string(kOdds[c]);
        case ContestTable::Standings: return std::u16string(kStandings[c]);
        case ContestTable::Matches: return std::u16string(kMatches[c]);
    }
    return {};
}

// Strength rows count the non-empty sheet names, whether or not their results are in. The odds
// table has three rows only when both names are filled.
std::size_t ContestFlow::Rows(ContestTable table) const {
    switch (table) {
        case ContestTable::Strength: {
            if (!strengthOf_) return 0;
            std::size_t named = 0;
            for (const auto& name : *strengthOf_) named += name.empty() ? 0 : 1;
            return named;
        }
        case ContestTable::Odds:
            return strengthOf_ && !(*strengthOf_)[0].empty() && !(*strengthOf_)[1].empty() ? 3 : 0;
        case ContestTable::Standings: return order_.size();
        case ContestTable::Matches: return shown_ ? shown_->Matches().size() : 0;
    }
    return 0;
}

std::u16string ContestFlow::Cell(ContestTable table, std::size_t row, int column) const {
    // Every later index relies on this bound check through Rows and Columns.
    if (row >= Rows(table) || column < 0 || column >= Columns(table)) return {};
    switch (table) {
        case ContestTable::Strength: {
            // strengths_ is filled all at once in Tick, so it is either empty or complete. While
            // empty, `named` has Rows entries, so named[row] exists.
            if (row >= strengths_.size()) {
                // Still being worked out: the names of the sheet, in order.
                std::vector<std::u16string> named;
                for (const auto& name : *strengthOf_) {
                    if (!name.empty()) named.push_back(name);
                }
                return column == 0 ? named[row] : column == 1 ? u"計算中…" : u"";
            }
            const StrengthResult& r = strengths_[row];
            switch (column) {
                case 0: return r.name;
                case 1: return SignedNumber(r.score);
                case 2: return SignedNumber(r.low) + u"–" + SignedNumber(r.high);
                case 3: return std::u16string(SkillName[r.skill]);
                default:
                    // This is the share of battles in which the skill was used. A run of zero
                    // battles shows 0.0% rather than dividing by zero. For example, 1234 of 10000
                    // gives "12.3%".
                    return Percent(r.battles == 0 ? 0.0 : static_cast<double>(r.battlesWithSkill) / static_cast<double>(r.battles)) +
                           u"の対戦";
            }
        }
        case ContestTable::Odds: {
            static constexpr std::u16string_view kRows[] = {u"合計", u"Player1のとき", u"Player2のとき"};
            if (column == 0) return std::u16string(kRows[row]);
            // The row labels show before the odds are in, and the figures wait for Tick.
            if (!odds_) return u"計算中…";
            return OutcomeText((*odds_)[row], column - 1);
        }
        case ContestTable::Standings: {
            const Standing& s = order_[row];
            switch (column) {
                case 0: return Number(s.rank);
                case 1: return shown_->Names()[s.entry];
                case 2: return Number(s.wins);
                case 3: return Number(s.draws);
                case 4: return Number(s.losses);
                case 5: return Number(s.points);
                default: return Percent(s.VoteShare());
            }
        }
        case ContestTable::Matches: {
            const Match& m = shown_->Matches()[row];
            const auto& names = shown_->Names();
            switch (column) {
                case 0: return Number(row + 1);
                case 1: return names[m.p1];
                case 2: return names[m.p2];
                // A negative winner is a draw, 0 names p1, and any other value names p2.
                case 3: return m.winner < 0 ? u"引き分け" : names[m.winner == 0 ? m.p1 : m.p2] + u"の勝ち";
                default:
                    return SignedNumber(m.votes[0]) + u" – " + SignedNumber(m.votes[1]);
            }
        }
    }
    return {};
}

}  // namespace marovane::window
