// Stand-ins for the window tests: scripted chance and a pause that returns
// at once, so a battle plays in milliseconds.
#pragma once

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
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
        : Form1Window(pacer, dynamic_cast<GameRandom*>(&random)),
          flow_(data, random, mci, *this, qt::U16(appVersion))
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

// What the name dialog looked like when it came up, and what a screen reader
// was told of its text box and buttons.
struct DialogSeen {
    bool shown = false;
    QString title, prompt, preset, ok, cancel;
    QString fieldName, fieldLabelledBy, fieldValue;  // the text box as read
    QString okName, cancelName;                      // the buttons as read
};

// What a screen reader gets from `widget` as its `text` (its name unless
// told otherwise).
inline QString Heard(QWidget* widget, QAccessible::Text text = QAccessible::Name)
{
    QAccessibleInterface* reader = widget != nullptr ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return reader != nullptr ? reader->text(text) : QString();
}

// What the text box is labelled by, as the reader follows the relation.
inline QString LabelledBy(QWidget* widget)
{
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(widget);
    if (reader == nullptr) {
        return {};
    }
    QStringList labels;
    for (const auto& [other, relation] : reader->relations(QAccessible::Label)) {
        labels << other->text(QAccessible::Name);
    }
    return labels.join(QLatin1Char('|'));
}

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
                seen.okName = Heard(box->button(QDialogButtonBox::Ok));
                seen.cancelName = Heard(box->button(QDialogButtonBox::Cancel));
            }
            if (auto* field = dialog->findChild<QLineEdit*>()) {
                seen.fieldName = Heard(field);
                seen.fieldLabelledBy = LabelledBy(field);
                seen.fieldValue = Heard(field, QAccessible::Value);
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
