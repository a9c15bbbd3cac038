// Strange names typed or pasted into the real name dialog: every answer that
// is not empty is taken as it stands, gives the abilities the rules give, is
// shown cut off inside its fixed label, and a whole battle with it is played
// back with each step's own work far below its hold.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fakes.h"
#include "game/battle.h"
#include "game/profile.h"
#include "sound/recording_mci.h"
#include "qt/form1_window.h"

namespace marovane::testing {
namespace {

using Form1 = GameWindow;

// How the name reaches the dialog's text box.
enum class Entry {
    Type,    // keys for ASCII, text committed by the input method for the rest
    Paste,   // put on the clipboard, then Ctrl+V
    Cancel,  // typed, then the dialog is cancelled
};

struct NameCase {
    const char* label;
    Entry entry;
    QString input;
    // What the dialog hands back, when the text box changes what it was given.
    std::optional<QString> answer = std::nullopt;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

QString Repeat(const QString& unit, int times)
{
    QString s;
    for (int i = 0; i < times; ++i) {
        s += unit;
    }
    return s;
}

// Ten thousand code units of mixed scripts, no spaces to break at.
QString LongName()
{
    constexpr std::u16string_view kPart = u"長いなまえNameＮａｍｅ歌姫！";
    static_assert(kPart.size() * 625 == 10000);
    return Repeat(QString::fromUtf16(kPart.data(), kPart.size()), 625);
}

const std::vector<NameCase>& Cases()
{
    static const std::vector<NameCase> cases = {
        {"SpacesOnly", Entry::Type, QStringLiteral("   ")},
        {"FullWidthSpace", Entry::Type, QStringLiteral(u"\u3000")},
        {"TenThousandUnits", Entry::Paste, LongName()},
        {"EmojiOutsideTheBmp", Entry::Type, QStringLiteral(u"🎤歌姫🎶")},
        {"MathLettersOutsideTheBmp", Entry::Paste, QStringLiteral(u"𝐌𝐚𝐫𝐨")},
        {"LoneHighSurrogate", Entry::Paste, QString(QChar(0xD83C)) + QStringLiteral("ab")},
        {"LoneLowSurrogate", Entry::Paste, QStringLiteral("x") + QString(QChar(0xDFA4))},
        {"RightToLeft", Entry::Paste, QStringLiteral(u"مرحبا שלום")},
        {"RightToLeftOverride", Entry::Paste, QStringLiteral(u"\u202Eevil\u202C")},
        {"CombiningMarks", Entry::Type, QStringLiteral(u"e\u0301\u0308\u20DD")},
        {"PastedTabs", Entry::Paste, QStringLiteral("a\tb\t")},
        {"PastedLineBreaks", Entry::Paste, QStringLiteral("first\r\nsecond\nthird")},
        {"PastedLineBreakOnly", Entry::Paste, QStringLiteral("\r\n")},
        {"ControlCharacters", Entry::Paste, QStringLiteral(u"\u0001\u0007\u001B[31m\u007F")},
        {"WaveDash", Entry::Type, QStringLiteral(u"〜")},
        {"FullWidthTilde", Entry::Type, QStringLiteral(u"～")},
        {"BothLookalikes", Entry::Paste, QStringLiteral(u"〜～〜～")},
        {"LooksLikeMarkup", Entry::Paste, QStringLiteral("<b>x</b>&amp;")},
        {"Empty", Entry::Type, QString()},
        {"Cancelled", Entry::Cancel, QStringLiteral("ignored")},
    };
    return cases;
}

QInputDialog* OpenNameDialog()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QInputDialog*>(window);
        if (dialog != nullptr && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// Types `text` as a keyboard and an input method deliver it: a key press
// for each ASCII character, a commit for each run of other characters.
void Type(QLineEdit* edit, const QString& text)
{
    QString run;
    auto commit = [&] {
        if (run.isEmpty()) {
            return;
        }
        QInputMethodEvent event;
        event.setCommitString(run);
        QApplication::sendEvent(edit, &event);
        run.clear();
    };
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            commit();
            QTest::keyClick(edit, static_cast<char>(c.unicode()));
        } else {
            run += c;
        }
    }
    commit();
}

// Presses `button`, enters `c.input` into the dialog as the case says, and
// returns what the dialog held when it was closed (nothing if cancelled or
// never shown).
std::optional<QString> EnterThroughDialog(QPushButton* button, const NameCase& c)
{
    std::optional<QString> answer;
    bool shown = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QInputDialog* dialog = OpenNameDialog();
        if (dialog == nullptr) {
            return;
        }
        poll.stop();
        shown = true;
        auto* edit = dialog->findChild<QLineEdit*>();
        if (edit == nullptr) {
            dialog->reject();
            return;
        }
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        if (c.entry == Entry::Paste) {
            QGuiApplication::clipboard()->setText(c.input);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            Type(edit, c.input);
        }
        if (c.entry == Entry::Cancel) {
            dialog->reject();
        } else {
            answer = dialog->textValue();
            dialog->accept();
        }
    });
    poll.start();
    button->click();
    poll.stop();
    EXPECT_TRUE(shown);
    return answer;
}

// Processes the window's events at every hold (so each step is drawn) and
// notes how long each step took, from the end of the previous hold to the
// end of its own drawing: the time a real hold would overrun by at most.
class DrawingPacer final : public qt::Pacer {
public:
    void Wait(std::int32_t ms) override
    {
        if (ms <= 0 || cancelled_) {
            return;
        }
        QApplication::processEvents();
        steps.push_back(clock_.isValid() ? clock_.nsecsElapsed() / 1e6 : 0.0);
        holds.push_back(ms);
        clock_.start();
    }
    void Cancel() override { cancelled_ = true; }
    void StartBattle() { clock_.start(); }

    std::vector<double> steps;  // ms of work per step
    std::vector<std::int32_t> holds;

private:
    QElapsedTimer clock_;
    bool cancelled_ = false;
};

class StrangeNames : public ::testing::TestWithParam<NameCase> {
protected:
    StrangeNames()
    {
        data.InitData();
        form = std::make_unique<Form1>(data, random, mci, pacer, QStringLiteral("1.00"));
        form->show();
        QApplication::processEvents();
    }
    ~StrangeNames() override { form->hide(); }

    QPushButton* Button(const QString& name) { return form->findChild<QPushButton*>(name); }
    QLabel* Label(const QString& name) { return form->findChild<QLabel*>(name); }

    // Where every label of the window is and how large.
    std::map<QString, QRect> Geometry()
    {
        std::map<QString, QRect> places;
        for (QLabel* label : form->findChildren<QLabel*>()) {
            places[label->objectName()] = label->geometry();
        }
        places[QStringLiteral("Form1")] = form->geometry();
        return places;
    }

    GameData data;
    GameRandom random{20260101};
    sound::RecordingMci mci;
    DrawingPacer pacer;
    std::unique_ptr<Form1> form;
};

TEST_P(StrangeNames, TakenAsTheScreenFlowSaysAndShownCutOff)
{
    const NameCase& c = GetParam();
    // Player2 already has a plain name; Player1 starts with one too, so a
    // refused answer visibly leaves it alone.
    const NameCase plain{"plain", Entry::Type, QStringLiteral("ABCD")};
    ASSERT_EQ(EnterThroughDialog(Button(QStringLiteral("cmdInputName(1)")), plain), QStringLiteral("ABCD"));
    ASSERT_EQ(EnterThroughDialog(Button(QStringLiteral("cmdInputName(0)")), plain), QStringLiteral("ABCD"));
    const Status before = data.Status[0];
    const std::map<QString, QRect> layout = Geometry();

    const std::optional<QString> answer = EnterThroughDialog(Button(QStringLiteral("cmdInputName(0)")), c);
    QApplication::processEvents();
    EXPECT_EQ(Geometry(), layout) << "a label or the window changed its size";

    if (c.entry == Entry::Cancel || answer->isEmpty()) {
        // Ignored: name, abilities and labels as they were.
        EXPECT_EQ(data.PlayerName[0], u"ABCD");
        EXPECT_EQ(data.Status[0], before);
        EXPECT_EQ(Label(QStringLiteral("lblPlayerName(0)"))->text(), QStringLiteral("ABCD"));
        EXPECT_TRUE(c.input.isEmpty() || c.entry == Entry::Cancel) << "a typed name was lost";
        return;
    }

    // Accepted exactly as the dialog gave it.
    EXPECT_EQ(*answer, c.answer.value_or(c.input));
    const std::u16string name = answer->toStdU16String();
    EXPECT_EQ(data.PlayerName[0], name);
    QLabel* nameLabel = Label(QStringLiteral("lblPlayerName(0)"));
    EXPECT_EQ(nameLabel->text(), *answer);
    const Status expected = MakeStatus(name);
    EXPECT_EQ(data.Status[0], expected);
    for (int k = 0; k < kKinds; ++k) {
        EXPECT_EQ(Label(QStringLiteral("lblStatus(%1)").arg(k))->text(),
                  QString::fromStdU16String(GetRank(expected[k], k, 0)))
            << "kind " << k;
    }
    if (name.size() > 100) {
        // Far more text than fits: the label keeps its size and cuts it.
        EXPECT_GT(nameLabel->heightForWidth(nameLabel->width()), nameLabel->height());
    }

    // A whole battle with it: the texts the rules give, in order, in boxes
    // that never grow, each step's work far below its hold.
    ASSERT_TRUE(Button(QStringLiteral("cmdStart"))->isEnabled());
    GameRandom sameChance{20260101};
    const BattleRecord record = RunBattle(data, sameChance);
    pacer.StartBattle();
    Button(QStringLiteral("cmdStart"))->click();
    EXPECT_EQ(Geometry(), layout);
    std::vector<std::int32_t> holds;
    std::u16string verdict;
    for (const Step& step : record.steps) {
        if (step.type == Step::Type::Jikkyou || step.type == Step::Type::Wait) {
            holds.push_back(step.ms);
        }
        if (step.type == Step::Type::Jikkyou) {
            verdict = step.text;
        }
    }
    EXPECT_EQ(pacer.holds, holds);
    EXPECT_EQ(Label(QStringLiteral("lblJikkyou"))->text(), QString::fromStdU16String(verdict));
    ASSERT_FALSE(pacer.steps.empty());
    const double slowest = *std::max_element(pacer.steps.begin(), pacer.steps.end());
    // A few milliseconds even for the longest name (printed below); the bound
    // only catches work that grows out of hand, under the sanitizers too.
    EXPECT_LT(slowest, 250.0) << "the slowest step took " << slowest << " ms";
    if (name.size() > 100) {
        std::printf("%zu-unit name: slowest step of the battle %.2f ms\n", name.size(), slowest);
    }
    EXPECT_TRUE(Button(QStringLiteral("cmdBack"))->isVisible());
    Button(QStringLiteral("cmdBack"))->click();
    EXPECT_EQ(Label(QStringLiteral("lblPlayerName(0)"))->text(), *answer);
}

INSTANTIATE_TEST_SUITE_P(ThroughTheDialog, StrangeNames, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace marovane::testing
