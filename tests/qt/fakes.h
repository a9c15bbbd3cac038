// Stand-ins for the window tests: scripted chance and a pause that returns
// at once, so a battle plays in milliseconds.
#pragma once

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QPushButton>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "game/profile.h"
#include "game/random.h"
#include "../support/listed_random.h"
#include "qt/form1_window.h"
#include "qt/look.h"
#include "qt/pacer.h"
#include "sound/mci.h"
#include "window/form1.h"

namespace marovane::testing {

// Records every hold and returns at once; `onWait` runs inside the hold, as
// the window's events would.
class FakePacer final : public qt::Pacer {
public:
    void Wait(std::int32_t ms) override
    {
        if (ms <= 0 || cancelled) {
            return;
        }
        waits.push_back(ms);
        if (onWait) {
            onWait(ms);
        }
    }
    void Cancel() override { cancelled = true; }

    std::vector<std::int32_t> waits;
    std::function<void(std::int32_t)> onWait;
    bool cancelled = false;
};

// The Qt main window with the screen flow attached and loaded, as the
// program puts them together.
class GameWindow final : public qt::Form1Window {
public:
    GameWindow(GameData& data, RandomSource& random, sound::Mci& mci, qt::Pacer& pacer,
               const QString& appVersion)
        : Form1Window(pacer), flow_(data, random, mci, *this, qt::U16(appVersion))
    {
        Attach(flow_);
        flow_.Form_Load();
    }

    window::Form1& Flow() { return flow_; }
    void SetJikkyou(const std::u16string& text, std::int32_t ms) { flow_.SetJikkyou(text, ms); }
    int DispMode() const { return flow_.DispMode(); }
    bool Ending() const { return flow_.Ending(); }

private:
    window::Form1 flow_;
};

// What the name dialog looked like when it came up.
struct DialogSeen {
    bool shown = false;
    QString title, prompt, preset, ok, cancel;
};

// Presses `button` and answers the name dialog it opens: types `answer` and
// presses OK, or presses Cancel when there is no answer.
inline DialogSeen AnswerNameDialog(QPushButton* button, std::optional<QString> answer)
{
    DialogSeen seen;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QInputDialog*>(window);
            if (dialog == nullptr || !dialog->isVisible()) {
                continue;
            }
            poll.stop();
            seen.shown = true;
            seen.title = dialog->windowTitle();
            seen.prompt = dialog->labelText();
            seen.preset = dialog->textValue();
            if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
                seen.ok = box->button(QDialogButtonBox::Ok)->text();
                seen.cancel = box->button(QDialogButtonBox::Cancel)->text();
            }
            if (answer) {
                dialog->setTextValue(*answer);
                dialog->accept();
            } else {
                dialog->reject();
            }
            return;
        }
    });
    poll.start();
    button->click();
    poll.stop();
    return seen;
}

}  // namespace marovane::testing
