// The battle's pace and its link, around the screen flow.
#include "watch.h"

#include <cmath>
#include <string>
#include <utility>

#include "form1.h"
#include "game/utf.h"
#include "narration.h"

namespace marovane::window {

Pace PaceOfKey(std::string_view key)
{
    for (const PaceChoice& choice : kPaceChoices) {
        if (choice.key == key) {
            return choice.pace;
        }
    }
    return Pace::Game;
}

const PaceChoice& ChoiceOf(Pace pace)
{
    for (const PaceChoice& choice : kPaceChoices) {
        if (choice.pace == pace) {
            return choice;
        }
    }
    return kPaceChoices.front();
}

std::string_view BuiltPageAddress()
{
    return MAROVANE_PAGE_URL;
}

std::u16string LinkProblemText(LinkProblem problem)
{
    switch (problem) {
    case LinkProblem::None: return u"";
    case LinkProblem::BadField: return u"リンクに、このゲームの知らない項目があります。";
    case LinkProblem::RepeatedField: return u"リンクに同じ項目が二つあります。";
    case LinkProblem::BadEncoding: return u"リンクの名前が壊れていて読めません。";
    case LinkProblem::NameTooLong: {
        const std::string most = std::to_string(kLinkNameMax);
        return u"リンクの名前が長すぎます（" + std::u16string(most.begin(), most.end()) + u"文字まで）。";
    }
    case LinkProblem::UnknownVersion: return u"このリンクは別の版のゲームのもので、対戦は再現できません。";
    case LinkProblem::BadState: return u"リンクの対戦の情報が壊れていて、対戦は再現できません。";
    case LinkProblem::MissingName: return u"リンクに二人の名前がそろっていないので、対戦は再現できません。";
    }
    return u"リンクを読めませんでした。";
}

std::int32_t PacedHold::Wait(Pace pace) const
{
    const int rate = ChoiceOf(pace).rate;
    if (rate == 0 || left_ <= 0) {
        return 0;
    }
    return static_cast<std::int32_t>(std::ceil(left_ / rate));
}

void PacedHold::Waited(Pace pace, double realMs)
{
    const int rate = ChoiceOf(pace).rate;
    left_ = rate == 0 ? 0 : left_ - realMs * rate;
}

Watch::Watch(GameRandom* random, Pace pace, std::string pageAddress)
    : random_(random), pace_(pace), pageAddress_(std::move(pageAddress))
{
}

void Watch::Shown(ControlId label, const std::u16string& text)
{
    const bool player = label.index >= 0 && label.index < kPlayers;
    if (label.ctl == Ctl::lblPlayerName && player) {
        names_[static_cast<std::size_t>(label.index)] = text;
    } else if (label.ctl == Ctl::lblShiji && player) {
        rates_[static_cast<std::size_t>(label.index)] = text;
    } else if (label.ctl == Ctl::lblJikkyou) {
        box_ = text;
    }
}

bool Watch::HoldBack(const std::u16string&)
{
    if (skipping_) {
        heldBack_ = true;
    }
    return skipping_;
}

std::vector<std::u16string> Watch::ButtonShown(ControlId button, bool visible)
{
    std::vector<std::u16string> say;
    if (button.ctl != Ctl::cmdBack) {
        return say;
    }
    if (visible) {
        if (battle_ && heldBack_) {
            Narration fresh;
            for (std::u16string text : {fresh.Rates(names_, rates_), fresh.Box(box_)}) {
                if (!text.empty()) {
                    say.push_back(std::move(text));
                }
            }
        }
        battle_ = skipping_ = heldBack_ = false;
        result_ = true;
    } else {
        result_ = false;
    }
    return say;
}

void Watch::Hold(std::int32_t ms, const Sleep& sleep)
{
    if (ms <= 0) {
        return;
    }
    if (!battle_) {
        sleep(ms);
        return;
    }
    PacedHold hold(ms);
    for (;;) {
        const Pace pace = pace_;
        const unsigned changes = paceChanges_;
        const std::int32_t wait = hold.Wait(pace);
        if (wait <= 0) {
            break;
        }
        const double went = sleep(wait);
        const bool newPace = paceChanges_ != changes;
        if (!newPace && went < wait) {
            return;  // the program is ending
        }
        // Woken by a new pace: the time so far went by at the old one.
        hold.Waited(pace, newPace ? went : wait);
    }
    // 結果へ, chosen before the battle or during this hold: the rest of the
    // battle runs on at once.
    if (pace_ == Pace::Result) {
        skipping_ = true;
    }
}

void Watch::Start(Form1& form)
{
    battleNames_ = names_;
    battleState_.reset();
    if (random_ != nullptr) {
        battleState_ = random_->Save();
    }
    battle_ = true;
    heldBack_ = false;
    skipping_ = pace_ == Pace::Result;
    form.cmdStart_Click();
}

bool Watch::ShowBattle(Form1& form, const std::array<std::u16string, kPlayers>& names,
                       const GameRandom::State& chance)
{
    if (battle_) {
        return false;
    }
    const std::array<std::u16string, kPlayers> lastNames = battleNames_;
    const std::optional<GameRandom::State> lastState = battleState_;
    battleNames_ = names;
    battleState_ = chance;
    battle_ = true;
    heldBack_ = false;
    skipping_ = pace_ == Pace::Result;
    if (form.ShowBattle(names, chance)) {
        return true;
    }
    battleNames_ = lastNames;
    battleState_ = lastState;
    battle_ = skipping_ = false;
    return false;
}

void Watch::SetPace(Pace pace)
{
    if (pace != pace_) {
        pace_ = pace;
        ++paceChanges_;
    }
}

Watch::Shared Watch::Link() const
{
    Shared shared;
    if (battle_ || (names_[0].empty() && names_[1].empty())) {
        return shared;
    }
    shared.battle = battleState_ && names_ == battleNames_;
    const std::optional<std::string> fragment =
        WriteLink(names_, shared.battle ? battleState_ : std::nullopt);
    if (!fragment) {
        shared.battle = false;
        return shared;
    }
    const std::optional<std::u16string> address = Utf8ToUtf16(pageAddress_ + "#" + *fragment);
    shared.address = address.value_or(u"");
    return shared;
}

namespace {

// The page's address before a link's '#', when it is a plain web address: the
// next links copied are written for it.
std::optional<std::string> PageAddressOf(std::string_view text)
{
    const std::size_t hash = text.find('#');
    if (hash == std::string_view::npos || hash > 2048) {
        return std::nullopt;
    }
    const std::string_view address = text.substr(0, hash);
    if (!address.starts_with("https://") && !address.starts_with("http://")) {
        return std::nullopt;
    }
    for (const char c : address) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F) {
            return std::nullopt;
        }
    }
    return std::string(address);
}

}  // namespace

Watch::Opened Watch::Open(Form1& form, std::string_view text)
{
    Opened opened;
    if (battle_) {
        opened.message = kBusyWithBattle;
        return opened;
    }
    // Spaces and line breaks around a pasted link are not part of it.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                             text.front() == '\n')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    const marovane::Link link = ReadLink(text);
    opened.problem = link.problem;
    const bool anyName = !link.names[0].empty() || !link.names[1].empty();
    if (anyName && result_) {
        form.cmdBack_Click();
    }
    for (int i = 0; i < kPlayers; ++i) {
        const std::u16string& name = link.names[static_cast<std::size_t>(i)];
        if (!name.empty()) {
            form.EnterName(i, name);
            opened.entered = true;
        }
    }
    if (link.state && random_ != nullptr) {
        if (const std::optional<GameRandom> restored = GameRandom::Restore(*link.state)) {
            *random_ = *restored;
            opened.battle = true;
            // Shared again as it came, before it is even told.
            battleNames_ = link.names;
            battleState_ = link.state;
        }
    }
    if (const std::optional<std::string> address = PageAddressOf(text)) {
        pageAddress_ = *address;
    }
    if (opened.problem != LinkProblem::None) {
        opened.message = LinkProblemText(opened.problem);
    } else if (opened.battle) {
        opened.message = kLinkOpened;
    } else if (opened.entered) {
        opened.message = kNamesOpened;
    } else {
        opened.message = kNothingInLink;
    }
    return opened;
}

}  // namespace marovane::window
