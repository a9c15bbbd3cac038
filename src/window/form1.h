// The main window: the score sheet of the two performers, the buttons, and
// the commentary box in which every battle is told.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>

#include "game/battle.h"
#include "game/profile.h"
#include "game/random.h"

class QLabel;
class QPushButton;
class QTimer;

namespace marovane::sound {
class Mci;
}

namespace marovane::window {

class Pacer;

// The credit line naming the maker: on the title screen and at the end of
// the main window's caption.
inline const QString kCredit = QStringLiteral(u"© 2026 Marovane Project");

// The main window with its three faces: setup, battle and result.
class Form1 final : public QWidget {
    Q_OBJECT

public:
    // `data` holds the names and abilities for the whole run; `random` is the
    // program's one source of chance; `mci` plays the music; `pacer` holds
    // each commentary step. All of them outlive the window.
    Form1(GameData& data, RandomSource& random, sound::Mci& mci, Pacer& pacer,
          const QString& appVersion, QWidget* parent = nullptr);
    ~Form1() override;

    // Shows `text` whole in the commentary box and holds it `ms` milliseconds.
    void SetJikkyou(const std::u16string& text, std::int32_t ms);
    // Holds the window as it is for `ms` milliseconds, answering events.
    void Wait(std::int32_t ms);

    // 0 shows the first four abilities as grades, 1 as numbers.
    int DispMode() const { return DispMode_; }
    // True once the window has been closed and the program is ending.
    bool Ending() const { return ending_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void Form_Unload();
    void InitPlayerSetting();
    void cmdInputName_Click(int index);
    void cmdStart_Click();
    void cmdBack_Click();
    void Label1_Click();
    void BGM_Check_Timer();
    void PlayBack(const Step& step);
    void PlayTune(const char* file);

    GameData& data_;
    RandomSource& random_;
    sound::Mci& mci_;
    Pacer& pacer_;
    QString appVersion_;

    int DispMode_ = 0;
    bool ending_ = false;

    std::array<QLabel*, kPlayers> lblPlayer_{};
    QLabel* Label1_ = nullptr;
    std::array<QLabel*, kPlayers> lblPlayerName_{};
    std::array<QLabel*, 7> lblName_{};
    std::array<QLabel*, kPlayers * kKinds> lblStatus_{};
    std::array<QLabel*, kPlayers> lblShiji_{};
    std::array<QPushButton*, kPlayers> cmdInputName_{};
    QPushButton* cmdStart_ = nullptr;
    QLabel* lblJikkyou_ = nullptr;
    QPushButton* cmdBack_ = nullptr;
    QTimer* BGM_Check_ = nullptr;
};

}  // namespace marovane::window
