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

#include "game/random.h"
#include "window/pacer.h"

namespace marovane::testing {

// Gives the listed values in turn, starting over at the end.
class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(std::vector<float> values) : values_(std::move(values)) {}
    float Next() override { return values_[next_++ % values_.size()]; }

private:
    std::vector<float> values_;
    std::size_t next_ = 0;
};

// Records every hold and returns at once; `onWait` runs inside the hold, as
// the window's events would.
class FakePacer final : public window::Pacer {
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
