// The main window's handlers: setup, name entry, the battle told step by
// step, the way back, the hidden switch, the music check and the close box.
#include "form1.h"

#include <array>
#include <utility>

#include "sound/music.h"

namespace marovane::window {

namespace {

constexpr ControlId NameButton(int i) { return {Ctl::cmdInputName, i}; }
constexpr ControlId StatusLabel(int player, int kind) { return {Ctl::lblStatus, kind + kKinds * player}; }

}  // namespace

Form1::Form1(GameData& data, RandomSource& random, sound::Mci& mci, FormView& view,
             std::u16string appVersion)
    : data_(data), random_(random), mci_(mci), view_(view), appVersion_(std::move(appVersion))
{
}

void Form1::SetJikkyou(const std::u16string& text, std::int32_t ms)
{
    view_.SetText({Ctl::lblJikkyou}, text);
    Say(narration_.Box(text));
    Wait(ms);
}

void Form1::Wait(std::int32_t ms)
{
    view_.Hold(ms);
}

void Form1::Form_Load()
{
    view_.SetCaption(u"Marovane Ver" + appVersion_ + u" --- " + std::u16string(kCredit));
    DispMode_ = 0;
    // The window opens with the setup lines already in the box: nothing has
    // changed before the player's eyes, so nothing is read out.
    narration_.Box(std::u16string(kSetupText));
    InitPlayerSetting();
}

// Runs once however the close arrives (the close box, or the window system
// closing a window that is already going).
void Form1::Form_Unload()
{
    if (ending_) {
        return;
    }
    ending_ = true;
    sound::PlayMidi(mci_, "");
    view_.SetMusicCheck(false);
    view_.End();
}

// The setup face: names kept, the empty player's rows cleared, the setup
// lines in the commentary box and the setup tune.
void Form1::InitPlayerSetting()
{
    result_ = false;
    view_.SetVisible({Ctl::cmdBack}, false);
    view_.SetText({Ctl::lblJikkyou}, std::u16string(kSetupText));
    Say(narration_.Box(std::u16string(kSetupText)));
    for (int i = 0; i < kPlayers; ++i) {
        view_.SetText({Ctl::lblPlayerName, i}, data_.PlayerName[i]);
        if (data_.PlayerName[i].empty()) {
            for (int k = 0; k < kKinds; ++k) {
                view_.SetText(StatusLabel(i, k), u"");
            }
        }
        view_.SetEnabled(NameButton(i), true);
        view_.SetText({Ctl::lblShiji, i}, u"");
    }
    Say(narration_.Rates(data_.PlayerName, {}));
    view_.SetEnabled({Ctl::cmdStart}, BothNamed());
    view_.Repaint();
    PlayTune("bgm2.mid");
}

void Form1::cmdInputName_Click(int index)
{
    if (index < 0 || index >= kPlayers) {
        return;
    }
    const std::u16string text = view_.AskName(kNamePrompt, kNameTitle, data_.PlayerName[index]);
    // Cancel and an empty answer change nothing; neither does a name typed
    // while the window was being closed.
    if (ending_) {
        return;
    }
    EnterName(index, text);
}

void Form1::EnterName(int index, const std::u16string& text)
{
    if (index < 0 || index >= kPlayers || text.empty()) {
        return;
    }
    data_.MakeStatus(index, text);
    data_.PlayerName[index] = text;
    view_.SetText({Ctl::lblPlayerName, index}, text);
    std::array<std::u16string, kKinds> shown;
    for (int k = 0; k < kKinds; ++k) {
        shown[k] = ShowRank(index, k);
    }
    Say(Narration::Performer(index, text, shown));
    // Back to grades, but what was just written stays as it is, so right
    // after a name typed in number mode the switch seems to do nothing once.
    DispMode_ = 0;
    view_.SetEnabled({Ctl::cmdStart}, BothNamed());
}

// The battle is worked out at once by the rules, then told step by step in
// real time. Only the hidden switch, the music check and the close box
// answer meanwhile.
void Form1::cmdStart_Click()
{
    for (int i = 0; i < kPlayers; ++i) {
        view_.SetEnabled(NameButton(i), false);
    }
    view_.SetEnabled({Ctl::cmdStart}, false);
    std::optional<GameRandom> given;
    if (chance_) {
        given = GameRandom::Restore(*chance_);
        chance_.reset();
    }
    const BattleRecord record = given ? RunBattle(data_, *given) : RunBattle(data_, random_);
    telling_ = true;

    sound::PlayMidi(mci_, "");
    PlayTune("bgm1.mid");

    for (const Step& step : record.steps) {
        PlayBack(step);
        if (ending_) {
            return;  // the window was closed during the hold
        }
    }
    telling_ = false;
    result_ = true;
}

bool Form1::ShowBattle(const std::array<std::u16string, kPlayers>& names, const GameRandom::State& chance)
{
    if (telling_ || ending_ || names[0].empty() || names[1].empty() || !GameRandom::Restore(chance)) {
        return false;
    }
    if (result_) {
        // Back to the setup face first, as the back button goes.
        sound::PlayMidi(mci_, "");
        view_.SetMusicCheck(false);
        InitPlayerSetting();
    }
    for (int i = 0; i < kPlayers; ++i) {
        EnterName(i, names[i]);
    }
    chance_ = chance;
    cmdStart_Click();
    return true;
}

void Form1::PlayBack(const Step& step)
{
    switch (step.type) {
    case Step::Type::Jikkyou:
        SetJikkyou(step.text, step.ms);
        break;
    case Step::Type::Wait:
        Wait(step.ms);
        break;
    case Step::Type::Shiji:
        for (int i = 0; i < kPlayers; ++i) {
            view_.SetText({Ctl::lblShiji, i}, step.shiji[i]);
        }
        Say(narration_.Rates(data_.PlayerName, step.shiji));
        break;
    case Step::Type::Back:
        view_.SetVisible({Ctl::cmdBack}, true);
        // The only way on: a keyboard player can press it at once.
        view_.SetFocus({Ctl::cmdBack});
        break;
    }
}

void Form1::cmdBack_Click()
{
    sound::PlayMidi(mci_, "");
    view_.SetMusicCheck(false);
    InitPlayerSetting();
    // The keyboard starts again at the first button of the focus order; on
    // the setup face that is the first name button, always enabled there.
    view_.SetFocus(kFocusOrder.front());
}

// Grades or numbers for the first four abilities of each named performer
// (the skill row reads the same either way).
void Form1::Label1_Click()
{
    DispMode_ = 1 - DispMode_;
    for (int i = 0; i < kPlayers; ++i) {
        if (data_.PlayerName[i].empty()) {
            continue;
        }
        for (int k = 0; k < kSkill; ++k) {
            ShowRank(i, k);
        }
    }
}

void Form1::BGM_Check_Timer()
{
    sound::CheckLoop(mci_);
}

std::u16string Form1::ShowRank(int player, int kind)
{
    std::u16string text = GetRank(data_.Status[player][kind], kind, DispMode_);
    view_.SetText(StatusLabel(player, kind), text);
    return text;
}

// Read out to a screen reader; speech never holds the game.
void Form1::Say(const std::u16string& text)
{
    if (!text.empty() && !ending_) {
        view_.Announce(text);
    }
}

bool Form1::BothNamed() const
{
    return !data_.PlayerName[0].empty() && !data_.PlayerName[1].empty();
}

// Starts one of the two tunes from the data folder and keeps it looping.
void Form1::PlayTune(const char* file)
{
    sound::PlayMidi(mci_, sound::TunePath(file));
    view_.SetMusicCheck(true);
}

}  // namespace marovane::window
