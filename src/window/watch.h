// What the desktop main window offers around its battles, written once for
// every front end: the pace a battle is told at (早送り) and the link of the
// battle just shown, to copy, or to open on the sheet. The battle is worked
// out whole before it is told, so its draws, texts and link are the same at
// every pace; only the holds change.
//
// A front end keeps one Watch beside its screen flow. Its window tells the
// watch what it shows (Shown, ButtonShown), lets it hold the screen reader's
// texts back (HoldBack) and hold the battle (Hold); its start button calls
// Start, its menu SetPace, Link and Open, and the contests window's match
// ShowBattle.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/link.h"
#include "game/random.h"
#include "layout.h"

namespace marovane::window {

class Form1;

enum class Pace { Game, Fast, Result };

struct PaceChoice {
    Pace pace;
    std::u16string_view label;  // as the menu shows it
    std::string_view key;       // as the choice is stored, the same as the page's
    int rate;                   // game milliseconds per real millisecond; 0: no hold at all
};

inline constexpr std::u16string_view kPaceTitle = u"早送り";
inline constexpr std::array<PaceChoice, 3> kPaceChoices = {{
    {Pace::Game, u"ふつう", "1", 1},
    {Pace::Fast, u"4倍速", "4", 4},
    {Pace::Result, u"結果へ", "result", 0},
}};

// A stored choice; anything unknown (nothing stored yet) is the game's own pace.
Pace PaceOfKey(std::string_view key);
const PaceChoice& ChoiceOf(Pace pace);

// The menu's texts for links.
inline constexpr std::u16string_view kLinkTitle = u"リンク";
inline constexpr std::u16string_view kCopyBattleLink = u"この対戦のリンクをコピー";
inline constexpr std::u16string_view kCopyNamesLink = u"名前のリンクをコピー";
inline constexpr std::u16string_view kOpenLink = u"リンクを開く…";
inline constexpr std::u16string_view kOpenLinkTitle = u"リンクを開く";
inline constexpr std::u16string_view kOpenLinkPrompt = u"対戦のリンクを貼り付けてください";
inline constexpr std::u16string_view kBattleLinkCopied = u"この対戦のリンクをコピーしました。";
inline constexpr std::u16string_view kNamesLinkCopied = u"二人の名前のリンクをコピーしました。";
inline constexpr std::u16string_view kLinkOpened = u"リンクの対戦を開きました。「バトル開始！」で始まります。";
inline constexpr std::u16string_view kNamesOpened = u"リンクの名前を入力しました。";
inline constexpr std::u16string_view kNothingInLink = u"リンクに名前がありません。";
inline constexpr std::u16string_view kBusyWithBattle = u"バトルの途中はリンクを開けません。";

// The web page's address this build was given (empty when not known).
std::string_view BuiltPageAddress();

// What was wrong with a link, as the player reads it.
std::u16string LinkProblemText(LinkProblem problem);

// One hold of the battle counted in the game's time, at a pace that may
// change while it runs.
class PacedHold {
public:
    explicit PacedHold(std::int32_t ms) : left_(ms) {}
    // How long to wait now, in real milliseconds, at `pace`: 0 once the
    // hold is over, and at once for 結果へ.
    std::int32_t Wait(Pace pace) const;
    // `realMs` went by at `pace`.
    void Waited(Pace pace, double realMs);

private:
    double left_;  // game milliseconds still to hold
};

class Watch {
public:
    // `random` is the program's one source of chance (nothing: links then
    // share the performers only); `pageAddress` the web page's address the
    // links are written for ("https://example.org/marovane/"; empty when not
    // known: a link is then its '#' part alone, which the page's address
    // completes).
    Watch(GameRandom* random, Pace pace, std::string pageAddress = {});

    // ---- what the window tells the watch, and asks of it ----
    // A label now shows `text`.
    void Shown(ControlId label, const std::u16string& text);
    // The screen reader is to be told `text`: true when it is held back
    // (steps skipped on the way to the result go by unread).
    bool HoldBack(const std::u16string& text);
    // A button was shown or hidden. Returns what the screen reader is to be
    // told now: when a battle went straight to its result, the final shares
    // and the commentary box as it ends, read as a fresh sheet would be.
    std::vector<std::u16string> ButtonShown(ControlId button, bool visible);
    // One hold of the window at the pace chosen. `sleep(ms)` waits up to
    // `ms` real milliseconds and returns how many went by; it returns early
    // when the pace changes (SetPace) or the program ends.
    using Sleep = std::function<double(std::int32_t ms)>;
    void Hold(std::int32_t ms, const Sleep& sleep);

    // ---- what the player does ----
    // バトル開始！: the chance as it stands now is the battle's; then it is told.
    void Start(Form1& form);
    // A battle given whole (a league's match, from the contests window): told
    // at the pace chosen, and shared afterwards, as a started one is. False,
    // changing nothing, where the sheet refuses it (Form1::ShowBattle).
    bool ShowBattle(Form1& form, const std::array<std::u16string, kPlayers>& names, const GameRandom::State& chance);
    Pace CurrentPace() const { return pace_; }
    // Takes effect at once, also in the middle of a hold (the front end
    // wakes its sleep).
    void SetPace(Pace pace);
    // A battle is being told: nothing to share or open meanwhile.
    bool Busy() const { return battle_; }

    // The link to copy now: after a battle, while the sheet still shows its
    // performers, the battle's (replaying it draw for draw); otherwise the
    // performers shown. Empty while a battle is told or no name is in.
    struct Shared {
        std::u16string address;
        bool battle = false;
    };
    Shared Link() const;

    // Opens a pasted or given link (an address or its '#' part) on the
    // sheet: from the result face back to the setup first, the link's sound
    // names entered, and its chance set, so that バトル開始！ tells that very
    // battle. What was wrong is named, and whatever was sound is kept.
    struct Opened {
        LinkProblem problem = LinkProblem::None;
        bool battle = false;   // the chance was set
        bool entered = false;  // a name was entered
        std::u16string message;  // what to tell the player
    };
    Opened Open(Form1& form, std::string_view text);

private:
    GameRandom* random_;
    Pace pace_;
    std::string pageAddress_;

    std::array<std::u16string, kPlayers> names_;  // the names the sheet shows
    std::array<std::u16string, kPlayers> rates_;  // the support-rate labels
    std::u16string box_;                          // the commentary box

    std::array<std::u16string, kPlayers> battleNames_;  // the last battle's
    std::optional<GameRandom::State> battleState_;
    bool battle_ = false;    // from the start button to the result
    bool result_ = false;    // the result face, with the back button
    bool skipping_ = false;  // going straight to the result
    bool heldBack_ = false;  // something was not read out while skipping
    unsigned paceChanges_ = 0;
};

}  // namespace marovane::window
