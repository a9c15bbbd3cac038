// The main window's handlers: setup, name entry, the battle told step by
// step, the way back, the hidden switch, the music check and the close box.
#include "form1.h"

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
    view_.SetVisible({Ctl::cmdBack}, false);
    view_.SetText({Ctl::lblJikkyou}, std::u16string(kSetupText));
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
    if (text.empty() || ending_) {
        return;
    }
    data_.MakeStatus(index, text);
    data_.PlayerName[index] = text;
    view_.SetText({Ctl::lblPlayerName, index}, text);
    for (int k = 0; k < kKinds; ++k) {
        ShowRank(index, k);
    }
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
    const BattleRecord record = RunBattle(data_, random_);

    sound::PlayMidi(mci_, "");
    PlayTune("bgm1.mid");

    for (const Step& step : record.steps) {
        PlayBack(step);
        if (ending_) {
            return;  // the window was closed during the hold
        }
    }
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
        break;
    case Step::Type::Back:
        view_.SetVisible({Ctl::cmdBack}, true);
        break;
    }
}

void Form1::cmdBack_Click()
{
    sound::PlayMidi(mci_, "");
    view_.SetMusicCheck(false);
    InitPlayerSetting();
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

void Form1::ShowRank(int player, int kind)
{
    view_.SetText(StatusLabel(player, kind), GetRank(data_.Status[player][kind], kind, DispMode_));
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
