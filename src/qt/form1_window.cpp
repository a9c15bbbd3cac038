// The main window in Qt.
#include "form1_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QActionGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "caption_bar.h"
#include "contests_window.h"
#include "look.h"
#include "pacer.h"
#include "window/form1.h"

namespace marovane::qt {

using window::Ctl;
using window::ControlId;

// The name dialog. Keys typed after the press but before it showed are
// handed to its text box first.
class NameDialog final : public QInputDialog {
public:
    explicit NameDialog(QWidget* parent) : QInputDialog(parent)
    {
        if (OwnCaptionBar()) {
            // Its caption bar over its contents, and no frame around it.
            setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
            setContentsMargins(0, CaptionBar::HeightFor(*this), 0, 0);
            new CaptionBar(this);
        }
        setInputMode(QInputDialog::TextInput);
        setLabelText(Q(window::kNamePrompt));
        setWindowTitle(Q(window::kNameTitle));
        // The game speaks Japanese whatever the system's language.
        setOkButtonText(Q(window::kOkCaption));
        setCancelButtonText(Q(window::kCancelCaption));
    }

    std::vector<std::unique_ptr<QEvent>> early;  // typed before it showed

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QInputDialog::paintEvent(event);
        if (windowFlags() & Qt::FramelessWindowHint) {
            DrawWindowEdge(*this);
        }
    }

    // Shows the dialog, its text box with the focus and the preset name
    // selected, then hands it the early keys as if typed there.
    void setVisible(bool visible) override
    {
        QInputDialog::setVisible(visible);
        if (!visible) {
            return;
        }
        QLineEdit* edit = findChild<QLineEdit*>();
        for (const std::unique_ptr<QEvent>& key : std::exchange(early, {})) {
            if (edit != nullptr) {
                QCoreApplication::sendEvent(edit, key.get());
            }
        }
    }
};

namespace {

// A borderless label that answers a click over its whole area, like a
// button without a look: the hidden switch between the player headings.
//
// A fast double click counts as Windows counts it on the game's own switch
// (a static control, which takes its second press as a double click and
// does not report it as a click): the first click flips the rows, the
// second does not; a third click is a plain click again and flips, a fourth
// pairs with it, and so on. Clicks further apart than the platform's
// double-click time (QStyleHints::mouseDoubleClickInterval) or distance each
// flip. Qt sequences them as Windows does: the second press of a pair comes
// as a double-click event in place of a press, and the press after a pair
// is a plain press again.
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
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // The second click of a pair: its release is no click.
        pressed_ = false;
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

// The main window reads as a window (a frame on the accessibility bus), as a
// screen reader expects of one; a plain widget would read as a filler, and
// Orca drops a second announcement within 0.1 s unless a window sends it.
QAccessibleInterface* Form1Accessible(const QString& key, QObject* object)
{
    if (key == QLatin1String("marovane::qt::Form1Window") && object != nullptr && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

// While the events that arrived since a press are run, keeps the keys typed
// at the window for the dialog the press opens, and lets no click through
// (the press's handler is still running).
class EarlyInput final : public QObject {
public:
    explicit EarlyInput(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~EarlyInput() override { qApp->removeEventFilter(this); }
    EarlyInput(const EarlyInput&) = delete;
    EarlyInput& operator=(const EarlyInput&) = delete;

    std::vector<std::unique_ptr<QEvent>> keys;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget->window() != window_) {
            return false;
        }
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            keys.emplace_back(event->clone());
            return true;
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        default:
            return false;
        }
    }

private:
    QWidget* window_;
};

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption,
                        const QRect& place, const QFont& font)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    button->setFixedSize(place.size());
    button->setFont(font);
    // Enter and Esc do nothing by themselves; Space presses the focused button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// A caption and a close box, and a fixed size: the window manager is told so
// through the size hints (minimum = maximum) and these flags. Where the
// window draws its own caption bar, it asks for no frame at all (Qt keeps a
// frame for a window that asks for a close box).
// Where the game keeps the player's choices between runs (the pace).
QSettings Settings()
{
    return QSettings(QStringLiteral("marovane"), QStringLiteral("marovane"));
}
const QString kPaceKey = QStringLiteral("pace");

window::Pace StoredPace()
{
    return window::PaceOfKey(Settings().value(kPaceKey).toString().toStdString());
}

Qt::WindowFlags Form1Flags()
{
    if (OwnCaptionBar()) {
        return Qt::Window | Qt::FramelessWindowHint;
    }
    return Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
           Qt::MSWindowsFixedSizeDialogHint;
}

}  // namespace

Form1Window::Form1Window(Pacer& pacer, GameRandom* random, QWidget* parent)
    : QWidget(parent, Form1Flags()),
      pacer_(pacer),
      watch_(random, StoredPace(), std::string(window::BuiltPageAddress()))
{
    static const bool accessibleAsWindow = (QAccessible::installFactory(Form1Accessible), true);
    static_cast<void>(accessibleAsWindow);
    // Controls carry their names from the window's table as object names
    // only: a screen reader says a window's title, a button's caption and a
    // label's text, and nothing of the code.
    setObjectName(QStringLiteral("Form1"));
    // The menu bar, below the window's own caption bar where it has one,
    // and under it the score sheet, laid out exactly as the table gives it.
    const int captionHeight = OwnCaptionBar() ? CaptionBar::HeightFor(*this) : 0;
    if (captionHeight > 0) {
        new CaptionBar(this);
    }
    BuildMenuBar(captionHeight);
    const int sheetTop = captionHeight + menuBar_->height();
    auto* sheet = new QWidget(this);
    sheet->setObjectName(QStringLiteral("Sheet"));
    sheet->setGeometry(QRect(QPoint(0, sheetTop), TwipSize(window::kForm1Client)));
    setFixedSize(TwipSize(window::kForm1Client) + QSize(0, sheetTop));
    KeepCentredWhenFramed(this);

    for (const window::ControlSpec& design : window::kForm1Controls) {
        const QString name = QString::fromStdString(window::ControlName(design.id));
        const QRect place = TwipRect(design.place);
        QWidget* control = nullptr;
        if (design.button) {
            QPushButton* button = MakeButton(sheet, name, Q(design.caption), place, GameFont(design.face));
            if (design.id.ctl == Ctl::cmdInputName) {
                const int index = design.id.index;
                connect(button, &QPushButton::clicked, this, [this, index] {
                    if (flow_ != nullptr) {
                        flow_->cmdInputName_Click(index);
                    }
                });
            } else {
                const Ctl ctl = design.id.ctl;
                connect(button, &QPushButton::clicked, this, [this, ctl] {
                    if (flow_ == nullptr) {
                        return;
                    }
                    if (ctl == Ctl::cmdStart) {
                        watch_.Start(*flow_);
                    } else {
                        flow_->cmdBack_Click();
                    }
                });
            }
            control = button;
        } else if (design.id.ctl == Ctl::Label1) {
            auto* label1 = new ClickLabel(sheet);
            label1->setObjectName(name);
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
                design.align == window::Align::Left ? Qt::AlignLeft : Qt::AlignHCenter;
            QLabel* label = MakeLabel(sheet, name, place, GameFont(design.face), align, design.border);
            label->setText(Q(design.caption));
            control = label;
        }
        controls_[KeyOf(design.id)] = control;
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

// Above the score sheet, outside its layout: 早送り, the battle's pace;
// リンク, the battle's link to copy or a link to open; and 強さ・リーグ戦, the
// contests window.
void Form1Window::BuildMenuBar(int top)
{
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("MenuBar"));
    menuBar_->setNativeMenuBar(false);  // in the window, where the player looks for it
    QMenu* pace = menuBar_->addMenu(Q(window::kPaceTitle) + QStringLiteral("(&F)"));
    pace->setObjectName(QStringLiteral("pace"));
    auto* group = new QActionGroup(pace);
    group->setExclusive(true);
    for (const window::PaceChoice& choice : window::kPaceChoices) {
        QAction* action = pace->addAction(Q(choice.label));
        action->setObjectName(QStringLiteral("pace-") + QString::fromLatin1(choice.key.data(),
                                                                            static_cast<qsizetype>(choice.key.size())));
        action->setCheckable(true);
        action->setChecked(choice.pace == watch_.CurrentPace());
        action->setActionGroup(group);
        const window::Pace chosen = choice.pace;
        connect(action, &QAction::triggered, this, [this, chosen] { ChoosePace(chosen); });
    }

    QMenu* link = menuBar_->addMenu(Q(window::kLinkTitle) + QStringLiteral("(&L)"));
    link->setObjectName(QStringLiteral("link"));
    copyLink_ = link->addAction(Q(window::kCopyBattleLink));
    copyLink_->setObjectName(QStringLiteral("copy-link"));
    connect(copyLink_, &QAction::triggered, this, &Form1Window::CopyLink);
    openLink_ = link->addAction(Q(window::kOpenLink));
    openLink_->setObjectName(QStringLiteral("open-link"));
    connect(openLink_, &QAction::triggered, this, &Form1Window::AskLink);
    // What there is to copy, and whether a link may open, as the menu opens.
    const auto refresh = [this] {
        const window::Watch::Shared shared = watch_.Link();
        copyLink_->setText(Q(shared.battle || shared.address.empty() ? window::kCopyBattleLink
                                                                      : window::kCopyNamesLink));
        copyLink_->setEnabled(!shared.address.empty());
        openLink_->setEnabled(!watch_.Busy());
    };
    connect(link, &QMenu::aboutToShow, this, refresh);
    refresh();

    AddContestsMenu(*menuBar_, [this] { return Contests(); });
    menuBar_->setGeometry(0, top, TwipSize(window::kForm1Client).width(), menuBar_->sizeHint().height());
}

void Form1Window::ChoosePace(window::Pace pace)
{
    if (pace == watch_.CurrentPace()) {
        return;
    }
    watch_.SetPace(pace);
    Settings().setValue(kPaceKey, QString::fromLatin1(window::ChoiceOf(pace).key.data(),
                                                      static_cast<qsizetype>(window::ChoiceOf(pace).key.size())));
    // A hold in progress goes on at the new pace, or ends for 結果へ.
    pacer_.Wake();
}

void Form1Window::CopyLink()
{
    const window::Watch::Shared shared = watch_.Link();
    if (shared.address.empty()) {
        return;
    }
    QGuiApplication::clipboard()->setText(Q(shared.address));
    const QString done = Q(shared.battle ? window::kBattleLinkCopied : window::kNamesLinkCopied);
    QToolTip::showText(menuBar_->mapToGlobal(QPoint(0, menuBar_->height())), done, menuBar_);
    Announce(done.toStdU16String());
}

// Asks for a link, the clipboard's text already in the box.
void Form1Window::AskLink()
{
    if (flow_ == nullptr || watch_.Busy()) {
        return;
    }
    // The name box's kind of dialog, with its own caption bar on Wayland.
    NameDialog dialog(this);
    dialog.setWindowTitle(Q(window::kOpenLinkTitle));
    dialog.setLabelText(Q(window::kOpenLinkPrompt));
    dialog.setTextValue(QGuiApplication::clipboard()->text().trimmed());
    dialog.setObjectName(QStringLiteral("open-link-dialog"));
    if (dialog.exec() != QDialog::Accepted || flow_->Ending()) {
        return;
    }
    OpenLink(dialog.textValue());
}

void Form1Window::OpenLink(const QString& text)
{
    if (flow_ == nullptr) {
        return;
    }
    const window::Watch::Opened opened = watch_.Open(*flow_, text.toStdString());
    if (opened.problem != LinkProblem::None || !opened.entered || opened.message == window::kBusyWithBattle) {
        QMessageBox box(QMessageBox::Warning, Q(window::kOpenLinkTitle), Q(opened.message), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("link-problem"));
        box.exec();
    } else {
        Announce(opened.message);
    }
}

// The contests window, made when first asked for: it reads the sheet's names
// and shows a league's match there, the main window brought to the front.
ContestsWindow* Form1Window::Contests()
{
    if (flow_ == nullptr || flow_->Ending()) {
        return nullptr;
    }
    if (!contests_) {
        window::SheetAccess sheet;
        sheet.names = [this] { return flow_->PlayerNames(); };
        sheet.showBattle = [this](const std::array<std::u16string, kPlayers>& names, const GameRandom::State& chance) {
            raise();
            activateWindow();
            return watch_.ShowBattle(*flow_, names, chance);
        };
        contests_ = std::make_unique<ContestsWindow>(std::move(sheet));
    }
    return contests_.get();
}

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
    watch_.Shown(label, text);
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
    for (const std::u16string& text : watch_.ButtonShown(button, visible)) {
        Announce(text);
    }
}

void Form1Window::SetFocus(ControlId button)
{
    if (QPushButton* b = Button(button)) {
        b->setFocus(Qt::OtherFocusReason);
    }
}

std::u16string Form1Window::AskName(std::u16string_view prompt, std::u16string_view title,
                                    const std::u16string& preset)
{
    NameDialog dialog(this);
    dialog.setWindowTitle(Q(title));
    dialog.setLabelText(Q(prompt));
    dialog.setTextValue(Q(preset));
    // Keys typed since the press belong to the dialog: run what arrived
    // meanwhile, keeping the keys, before the dialog blocks this window.
    {
        EarlyInput early(this);
        QCoreApplication::processEvents();
        dialog.early = std::move(early.keys);
    }
    if (flow_ != nullptr && flow_->Ending()) {
        return {};  // closed meanwhile
    }
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return U16(dialog.textValue());
}

// Qt 6.8 and later hand the screen reader a text through an announcement,
// queued politely after what it is saying (Orca 48 speaks them). It comes
// from the window itself: Orca drops a second event of a kind from the same
// program within 0.1 s unless it comes from a window, and the flow says two
// things at once when a battle starts (the rates at 0.0%, the opening line).
// Older Qt has no such event, and its labels are not read out when their
// text changes, so the game is silent there.
void Form1Window::Announce(const std::u16string& text)
{
    if (watch_.HoldBack(text)) {
        return;  // a step skipped on the way to the result
    }
    AnnouncePolitely(this, Q(text));
}

void Form1Window::Repaint()
{
    repaint();
}

// At the pace chosen in the menu; a new choice wakes the hold in progress.
void Form1Window::Hold(std::int32_t ms)
{
    watch_.Hold(ms, [this](std::int32_t wait) {
        QElapsedTimer clock;
        clock.start();
        pacer_.Wait(wait);
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    });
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
    if (contests_) {
        contests_->hide();
    }
    QCoreApplication::quit();
}

void Form1Window::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (windowFlags() & Qt::FramelessWindowHint) {
        DrawWindowEdge(*this);
    }
}

void Form1Window::closeEvent(QCloseEvent* event)
{
    if (flow_ != nullptr) {
        flow_->Form_Unload();
    }
    event->accept();
}

}  // namespace marovane::qt
