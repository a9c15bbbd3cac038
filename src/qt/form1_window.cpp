// The main window in Qt.
#include "form1_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "look.h"
#include "pacer.h"
#include "window/form1.h"

namespace marovane::qt {

using window::Ctl;
using window::ControlId;

namespace {

// A borderless label that answers a click over its whole area, like a
// button without a look: the hidden switch between the player headings.
class ClickLabel final : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        pressed_ = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A click is a press and a release of the left button over the area.
        const bool click = pressed_ && event->button() == Qt::LeftButton &&
                           rect().contains(event->position().toPoint());
        pressed_ = false;
        event->accept();
        if (click && onClick) {
            onClick();
        }
    }

private:
    bool pressed_ = false;
};

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption,
                        const QRect& place, const QFont& font)
{
    auto* button = new QPushButton(caption, parent);
    Name(button, name);
    button->setGeometry(place);
    button->setFixedSize(place.size());
    button->setFont(font);
    // Enter and Esc do nothing by themselves; Space presses the focused button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace

Form1Window::Form1Window(Pacer& pacer, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint),
      pacer_(pacer)
{
    setObjectName(QStringLiteral("Form1"));
    setAccessibleDescription(QStringLiteral("Form1"));
    setFixedSize(TwipSize(window::kForm1Client));
    Centre(this);

    for (const window::ControlSpec& spec : window::kForm1Controls) {
        const QString name = QString::fromStdString(window::ControlName(spec.id));
        const QRect place = TwipRect(spec.place);
        QWidget* control = nullptr;
        if (spec.button) {
            QPushButton* button = MakeButton(this, name, Q(spec.caption), place, GameFont(spec.face));
            if (spec.id.ctl == Ctl::cmdInputName) {
                const int index = spec.id.index;
                connect(button, &QPushButton::clicked, this, [this, index] {
                    if (flow_ != nullptr) {
                        flow_->cmdInputName_Click(index);
                    }
                });
            } else {
                const Ctl ctl = spec.id.ctl;
                connect(button, &QPushButton::clicked, this, [this, ctl] {
                    if (flow_ == nullptr) {
                        return;
                    }
                    if (ctl == Ctl::cmdStart) {
                        flow_->cmdStart_Click();
                    } else {
                        flow_->cmdBack_Click();
                    }
                });
            }
            control = button;
        } else if (spec.id.ctl == Ctl::Label1) {
            auto* label1 = new ClickLabel(this);
            Name(label1, name);
            label1->setGeometry(place);
            label1->setFixedSize(place.size());
            label1->onClick = [this] {
                if (flow_ != nullptr) {
                    flow_->Label1_Click();
                }
            };
            control = label1;
        } else {
            const Qt::Alignment align =
                spec.align == window::Align::Left ? Qt::AlignLeft : Qt::AlignHCenter;
            QLabel* label = MakeLabel(this, name, place, GameFont(spec.face), align, spec.border);
            label->setText(Q(spec.caption));
            control = label;
        }
        controls_[KeyOf(spec.id)] = control;
    }
    Button({Ctl::cmdBack})->raise();

    // Only the buttons take the focus, the first name button first.
    for (std::size_t i = 0; i + 1 < window::kFocusOrder.size(); ++i) {
        setTabOrder(Button(window::kFocusOrder[i]), Button(window::kFocusOrder[i + 1]));
    }
    Button(window::kFocusOrder.front())->setFocus();

    // The music loop check, started with each tune.
    BGM_Check_ = new QTimer(this);
    BGM_Check_->setObjectName(QStringLiteral("BGM_Check"));
    BGM_Check_->setInterval(1000);
    connect(BGM_Check_, &QTimer::timeout, this, [this] {
        if (flow_ != nullptr) {
            flow_->BGM_Check_Timer();
        }
    });
}

Form1Window::~Form1Window() = default;

void Form1Window::Attach(window::Form1& flow)
{
    flow_ = &flow;
}

void Form1Window::Show()
{
    show();
}

QLabel* Form1Window::Label(ControlId id) const
{
    const auto it = controls_.find(KeyOf(id));
    return it == controls_.end() ? nullptr : qobject_cast<QLabel*>(it->second);
}

QPushButton* Form1Window::Button(ControlId id) const
{
    const auto it = controls_.find(KeyOf(id));
    return it == controls_.end() ? nullptr : qobject_cast<QPushButton*>(it->second);
}

void Form1Window::SetCaption(const std::u16string& text)
{
    setWindowTitle(Q(text));
}

void Form1Window::SetText(ControlId label, const std::u16string& text)
{
    if (QLabel* l = Label(label)) {
        l->setText(Q(text));
    }
}

void Form1Window::SetEnabled(ControlId button, bool enabled)
{
    if (QPushButton* b = Button(button)) {
        b->setEnabled(enabled);
    }
}

void Form1Window::SetVisible(ControlId button, bool visible)
{
    if (QPushButton* b = Button(button)) {
        b->setVisible(visible);
    }
}

std::u16string Form1Window::AskName(std::u16string_view prompt, std::u16string_view title,
                                    const std::u16string& preset)
{
    QInputDialog dialog(this);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(Q(title));
    dialog.setLabelText(Q(prompt));
    dialog.setTextValue(Q(preset));
    // The game speaks Japanese whatever the system's language.
    dialog.setOkButtonText(Q(window::kOkCaption));
    dialog.setCancelButtonText(Q(window::kCancelCaption));
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return U16(dialog.textValue());
}

void Form1Window::Repaint()
{
    repaint();
}

void Form1Window::Hold(std::int32_t ms)
{
    pacer_.Wait(ms);
}

void Form1Window::SetMusicCheck(bool enabled)
{
    if (enabled) {
        BGM_Check_->start();
    } else {
        BGM_Check_->stop();
    }
}

void Form1Window::End()
{
    pacer_.Cancel();
    QCoreApplication::quit();
}

void Form1Window::closeEvent(QCloseEvent* event)
{
    if (flow_ != nullptr) {
        flow_->Form_Unload();
    }
    event->accept();
}

}  // namespace marovane::qt
