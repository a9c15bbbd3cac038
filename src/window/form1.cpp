// The main window: its controls, the paced commentary and the handlers that
// move it between the setup, battle and result faces.
#include "form1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <utility>

#include "look.h"
#include "sound/music.h"
#include "pacer.h"

namespace marovane::window {

namespace {

// The commentary of the setup face.
const QString kSetupText = QStringLiteral(
    u"＜プレイヤー設定＞\r\n"
    u"「Player1(or2) 名前入力」のボタンを押して名前を入力すると、"
    u"名前に基づいてステータスが作成されます。\r\n"
    u"　２人の名前の入力が終わったら、「バトル開始！」のボタンを押してください。"
    u"自動でバトルが始まります。");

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

QString Indexed(const char* name, int index)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

}  // namespace

Form1::Form1(GameData& data, RandomSource& random, sound::Mci& mci, Pacer& pacer,
             const QString& appVersion, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint),
      data_(data), random_(random), mci_(mci), pacer_(pacer), appVersion_(appVersion)
{
    setObjectName(QStringLiteral("Form1"));
    setAccessibleDescription(QStringLiteral("Form1"));
    setFixedSize(Px(7620), Px(7770));
    Centre(this);

    const QFont heading = GameFont(18, false, true);
    const QFont sheet = GameFont(18);
    const QFont button = GameFont(14.25, true);
    const QFont small = GameFont(12, true);
    const Qt::Alignment centre = Qt::AlignHCenter;

    // Headings, with the hidden switch between them.
    lblPlayer_[0] = MakeLabel(this, Indexed("lblPlayer", 0), TwipRect(240, 120, 1455, 375),
                              heading, Qt::AlignLeft, false);
    auto* label1 = new ClickLabel(this);
    Name(label1, QStringLiteral("Label1"));
    label1->setGeometry(TwipRect(2880, 120, 1695, 375));
    label1->setFixedSize(label1->size());
    label1->onClick = [this] { Label1_Click(); };
    Label1_ = label1;
    lblPlayer_[1] = MakeLabel(this, Indexed("lblPlayer", 1), TwipRect(4800, 120, 1455, 375),
                              heading, Qt::AlignLeft, false);
    lblPlayer_[0]->setText(QStringLiteral("Player1"));
    lblPlayer_[1]->setText(QStringLiteral("Player2"));

    // The score sheet: names, five abilities and the support rate, with the
    // row captions in the middle column.
    static const char16_t* const kRowCaptions[7] = {u"名前", u"ボーカル", u"ダンス", u"魅力",
                                                    u"安定感", u"スキル", u"支持率"};
    for (int row = 0; row < 7; ++row) {
        const int top = 600 * (row + 1);
        lblName_[row] = MakeLabel(this, Indexed("lblName", row), TwipRect(2880, top, 1695, 495),
                                  sheet, centre, true);
        lblName_[row]->setText(QString::fromUtf16(kRowCaptions[row]));
    }
    for (int p = 0; p < kPlayers; ++p) {
        const int left = p == 0 ? 120 : 4680;
        lblPlayerName_[p] = MakeLabel(this, Indexed("lblPlayerName", p),
                                      TwipRect(left, 600, 2655, 495), sheet, centre, true);
        for (int k = 0; k < kKinds; ++k) {
            lblStatus_[k + kKinds * p] =
                MakeLabel(this, Indexed("lblStatus", k + kKinds * p),
                          TwipRect(left, 1200 + 600 * k, 2655, 495), sheet, centre, true);
        }
        lblShiji_[p] = MakeLabel(this, Indexed("lblShiji", p), TwipRect(left, 4200, 2655, 495),
                                 sheet, centre, true);
    }

    // The buttons, then the commentary box with the back button over its corner.
    cmdInputName_[0] = MakeButton(this, Indexed("cmdInputName", 0), QStringLiteral(u"Player1 名前入力"),
                                  TwipRect(120, 4800, 2655, 495), button);
    cmdStart_ = MakeButton(this, QStringLiteral("cmdStart"), QStringLiteral(u"バトル開始！"),
                           TwipRect(2880, 4800, 1695, 495), small);
    cmdInputName_[1] = MakeButton(this, Indexed("cmdInputName", 1), QStringLiteral(u"Player2 名前入力"),
                                  TwipRect(4680, 4800, 2655, 495), button);
    lblJikkyou_ = MakeLabel(this, QStringLiteral("lblJikkyou"), TwipRect(120, 5520, 7215, 2100),
                            button, Qt::AlignLeft, true);
    cmdBack_ = MakeButton(this, QStringLiteral("cmdBack"), QStringLiteral(u"戻る"),
                          TwipRect(5880, 7080, 1455, 495), button);
    cmdBack_->raise();

    for (int p = 0; p < kPlayers; ++p) {
        connect(cmdInputName_[p], &QPushButton::clicked, this, [this, p] { cmdInputName_Click(p); });
    }
    connect(cmdStart_, &QPushButton::clicked, this, [this] { cmdStart_Click(); });
    connect(cmdBack_, &QPushButton::clicked, this, [this] { cmdBack_Click(); });

    // Only the buttons take the focus, the first name button first.
    setTabOrder(cmdInputName_[0], cmdInputName_[1]);
    setTabOrder(cmdInputName_[1], cmdStart_);
    setTabOrder(cmdStart_, cmdBack_);
    cmdInputName_[0]->setFocus();

    // The music loop check, started with each tune.
    BGM_Check_ = new QTimer(this);
    BGM_Check_->setObjectName(QStringLiteral("BGM_Check"));
    BGM_Check_->setInterval(1000);
    connect(BGM_Check_, &QTimer::timeout, this, [this] { BGM_Check_Timer(); });

    Form_Load();
}

Form1::~Form1() = default;

void Form1::SetJikkyou(const std::u16string& text, std::int32_t ms)
{
    lblJikkyou_->setText(Q(text));
    Wait(ms);
}

void Form1::Wait(std::int32_t ms)
{
    pacer_.Wait(ms);
}

void Form1::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
}

// The window is being created: caption, grades shown, setup face.
void Form1::Form_Load()
{
    setWindowTitle(QStringLiteral("Marovane Ver") + appVersion_ + QStringLiteral(" --- ") + kCredit);
    DispMode_ = 0;
    InitPlayerSetting();
}

// The window is closed: the music stops and the program ends at once, also
// in the middle of a battle (the wait in progress returns and nothing after
// it is played).
void Form1::Form_Unload()
{
    if (ending_) {
        return;
    }
    ending_ = true;
    sound::PlayMidi(mci_, "");
    BGM_Check_->stop();
    pacer_.Cancel();
    QCoreApplication::quit();
}

// The setup face: names kept, the empty player's rows cleared, the setup
// lines in the commentary box and the setup tune.
void Form1::InitPlayerSetting()
{
    cmdBack_->hide();
    lblJikkyou_->setText(kSetupText);
    for (int i = 0; i < kPlayers; ++i) {
        lblPlayerName_[i]->setText(Q(data_.PlayerName[i]));
        if (data_.PlayerName[i].empty()) {
            for (int k = 0; k < kKinds; ++k) {
                lblStatus_[k + kKinds * i]->clear();
            }
        }
        cmdInputName_[i]->setEnabled(true);
        lblShiji_[i]->clear();
    }
    cmdStart_->setEnabled(!data_.PlayerName[0].empty() && !data_.PlayerName[1].empty());
    repaint();
    PlayTune("bgm2.mid");
}

// Asks for a performer's name; a new name decides the performer's abilities.
void Form1::cmdInputName_Click(int index)
{
    QInputDialog dialog(this);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(QStringLiteral(u"名前入力"));
    dialog.setLabelText(QStringLiteral(u"名前を入力してください"));
    dialog.setTextValue(Q(data_.PlayerName[index]));
    // The game speaks Japanese whatever the system's language.
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral(u"キャンセル"));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    const QString text = accepted ? dialog.textValue() : QString();
    // Cancel and an empty answer change nothing.
    if (text.isEmpty() || ending_) {
        return;
    }

    const std::u16string name = U16(text);
    data_.MakeStatus(index, name);
    data_.PlayerName[index] = name;
    lblPlayerName_[index]->setText(text);
    for (int k = 0; k < kKinds; ++k) {
        lblStatus_[k + kKinds * index]->setText(
            Q(GetRank(data_.Status[index][k], k, DispMode_)));
    }
    // Back to grades, but what was just written stays as it is, so right
    // after a name typed in number mode the switch seems to do nothing once.
    DispMode_ = 0;
    cmdStart_->setEnabled(!data_.PlayerName[0].empty() && !data_.PlayerName[1].empty());
}

// The battle: worked out at once by the rules, then told step by step in
// real time. Only the hidden switch, the music check and the close box answer
// meanwhile.
void Form1::cmdStart_Click()
{
    for (int i = 0; i < kPlayers; ++i) {
        cmdInputName_[i]->setEnabled(false);
    }
    cmdStart_->setEnabled(false);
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
            lblShiji_[i]->setText(Q(step.shiji[i]));
        }
        break;
    case Step::Type::Back:
        cmdBack_->show();
        break;
    }
}

// From the result back to the setup face, names and abilities kept.
void Form1::cmdBack_Click()
{
    sound::PlayMidi(mci_, "");
    BGM_Check_->stop();
    InitPlayerSetting();
}

// The hidden switch: grades or numbers for the first four abilities of each
// named performer (the skill row reads the same either way).
void Form1::Label1_Click()
{
    DispMode_ = 1 - DispMode_;
    for (int i = 0; i < kPlayers; ++i) {
        if (data_.PlayerName[i].empty()) {
            continue;
        }
        for (int k = 0; k < kSkill; ++k) {
            lblStatus_[k + kKinds * i]->setText(Q(GetRank(data_.Status[i][k], k, DispMode_)));
        }
    }
}

void Form1::BGM_Check_Timer()
{
    sound::CheckLoop(mci_);
}

// Starts one of the two tunes from the data folder and keeps it looping.
void Form1::PlayTune(const char* file)
{
    sound::PlayMidi(mci_, sound::AppPath() + "data/" + file);
    BGM_Check_->start();
}

}  // namespace marovane::window
