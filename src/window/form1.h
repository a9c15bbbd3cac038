// The main window's screen flow: the handlers that move the score sheet
// between its setup, battle and result faces, written once for every front
// end. A front end forwards its clicks, its timer and its close box here and
// carries out what the flow asks of it through FormView.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "game/battle.h"
#include "game/profile.h"
#include "game/random.h"
#include "narration.h"
#include "view.h"

namespace marovane::sound {
class Mci;
}

namespace marovane::window {

class Form1 {
public:
    // `data` holds the names and abilities for the whole run; `random` is
    // the program's one source of chance; `mci` plays the music; `view` is
    // the window. All of them outlive the flow.
    Form1(GameData& data, RandomSource& random, sound::Mci& mci, FormView& view,
          std::u16string appVersion);

    // The window is being created, before it is first shown: caption,
    // grades shown, setup face.
    void Form_Load();
    // The close box: the music stops and the program ends at once, also in
    // the middle of a battle.
    void Form_Unload();
    // Asks for a performer's name; a new name decides its abilities.
    void cmdInputName_Click(int index);
    // A name that comes from elsewhere than the dialog (a shared link): taken
    // as if typed into it. An empty name changes nothing.
    void EnterName(int index, const std::u16string& text);
    // Runs a whole battle, told step by step in real time.
    void cmdStart_Click();
    // A battle given whole (a league's match): both names entered as if typed
    // and the battle told from `chance` as the start button tells one. From
    // the setup or the result face; false, changing nothing, while a battle
    // is being told or the program is ending.
    bool ShowBattle(const std::array<std::u16string, kPlayers>& names, const GameRandom::State& chance);
    // From the result back to the setup face, names and abilities kept.
    void cmdBack_Click();
    // The hidden switch between grades and numbers.
    void Label1_Click();
    // The music loop check, every second while a tune plays.
    void BGM_Check_Timer();

    // Shows `text` whole in the commentary box and holds it `ms` milliseconds.
    void SetJikkyou(const std::u16string& text, std::int32_t ms);
    // Holds the window as it is for `ms` milliseconds, answering events.
    void Wait(std::int32_t ms);

    // The names on the sheet, empty where none was entered.
    const std::array<std::u16string, kPlayers>& PlayerNames() const { return data_.PlayerName; }
    // 0 shows the first four abilities as grades, 1 as numbers.
    int DispMode() const { return DispMode_; }
    // True once the window has been closed and the program is ending.
    bool Ending() const { return ending_; }

private:
    void InitPlayerSetting();
    void PlayBack(const Step& step);
    void PlayTune(const char* file);
    std::u16string ShowRank(int player, int kind);
    void Say(const std::u16string& text);
    bool BothNamed() const;

    GameData& data_;
    RandomSource& random_;
    sound::Mci& mci_;
    FormView& view_;
    std::u16string appVersion_;

    Narration narration_;
    int DispMode_ = 0;
    bool ending_ = false;
    bool telling_ = false;  // a battle is being told
    bool result_ = false;   // the result face
    std::optional<GameRandom::State> chance_;  // the next battle's, when given
};

}  // namespace marovane::window
