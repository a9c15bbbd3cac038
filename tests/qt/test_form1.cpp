// The main window: its layout, the setup face, name entry, the hidden
// switch, a whole battle played back, the way back, and closing it.
#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fakes.h"
#include "game/battle.h"
#include "sound/music.h"
#include "sound/recording_mci.h"
#include "qt/form1_window.h"
#include "qt/pacer.h"

namespace marovane::testing {
namespace {

using Form1 = GameWindow;

const QString kSetupText = QStringLiteral(
    u"＜プレイヤー設定＞\r\n"
    u"「Player1(or2) 名前入力」のボタンを押して名前を入力すると、名前に基づいてステータスが作成されます。\r\n"
    u"\u3000２人の名前の入力が終わったら、「バトル開始！」のボタンを押してください。自動でバトルが始まります。");

// A value that never lets a skill fire and always takes the largest random
// loss: every round's votes are the ability minus the stability.
constexpr float kNoLuck = 0.99f;

QStringList Texts(std::initializer_list<const char16_t*> texts)
{
    QStringList list;
    for (const char16_t* text : texts) {
        list << QString::fromUtf16(text);
    }
    return list;
}

std::string Tune(const char* file)
{
    return "open \"" + sound::AppPath() + "data/" + file + "\" type sequencer alias midifile";
}

class Form1Test : public ::testing::Test {
protected:
    Form1Test() { data.InitData(); }

    Form1& Window()
    {
        if (!form) {
            form = std::make_unique<Form1>(data, random, mci, pacer, QStringLiteral("1.00"));
        }
        return *form;
    }
    QLabel* Label(const QString& name)
    {
        auto* label = Window().findChild<QLabel*>(name);
        EXPECT_NE(label, nullptr) << name.toStdString();
        return label;
    }
    QPushButton* Button(const QString& name)
    {
        auto* button = Window().findChild<QPushButton*>(name);
        EXPECT_NE(button, nullptr) << name.toStdString();
        return button;
    }
    QString Text(const QString& name) { return Label(name)->text(); }
    QString Status(int player, int kind)
    {
        return Text(QStringLiteral("lblStatus(%1)").arg(kind + 5 * player));
    }
    void EnterName(int player, const QString& name)
    {
        const DialogSeen seen =
            AnswerNameDialog(Button(QStringLiteral("cmdInputName(%1)").arg(player)), name);
        ASSERT_TRUE(seen.shown);
    }
    QTimer* MusicCheck() { return Window().findChild<QTimer*>(QStringLiteral("BGM_Check")); }

    GameData data;
    ListedRandom random{{kNoLuck}};
    sound::RecordingMci mci;
    FakePacer pacer;
    std::unique_ptr<Form1> form;
};

// Every control at its place and size (twips / 15), with its font, border
// and alignment, found by its object name from the window's table.
TEST_F(Form1Test, LaysOutEveryControlAsTheTableGives)
{
    struct Control {
        const char* name;
        int left, top, width, height;  // twips
        int pixels;                    // font size at 96 dpi
        bool bold, italic, border;
        Qt::Alignment align;           // labels only
    };
    const Qt::Alignment kL = Qt::AlignLeft, kC = Qt::AlignHCenter;
    std::vector<Control> table = {
        {"lblPlayer(0)", 240, 120, 1455, 375, 24, false, true, false, kL},
        {"lblPlayer(1)", 4800, 120, 1455, 375, 24, false, true, false, kL},
        {"lblPlayerName(0)", 120, 600, 2655, 495, 24, false, false, true, kC},
        {"lblName(0)", 2880, 600, 1695, 495, 24, false, false, true, kC},
        {"lblPlayerName(1)", 4680, 600, 2655, 495, 24, false, false, true, kC},
        {"lblShiji(0)", 120, 4200, 2655, 495, 24, false, false, true, kC},
        {"lblName(6)", 2880, 4200, 1695, 495, 24, false, false, true, kC},
        {"lblShiji(1)", 4680, 4200, 2655, 495, 24, false, false, true, kC},
        {"lblJikkyou", 120, 5520, 7215, 2100, 19, true, false, true, kL},
    };
    for (int k = 0; k < 5; ++k) {
        static const char* const kNames[3][5] = {
            {"lblStatus(0)", "lblStatus(1)", "lblStatus(2)", "lblStatus(3)", "lblStatus(4)"},
            {"lblName(1)", "lblName(2)", "lblName(3)", "lblName(4)", "lblName(5)"},
            {"lblStatus(5)", "lblStatus(6)", "lblStatus(7)", "lblStatus(8)", "lblStatus(9)"}};
        table.push_back({kNames[0][k], 120, 1200 + 600 * k, 2655, 495, 24, false, false, true, kC});
        table.push_back({kNames[1][k], 2880, 1200 + 600 * k, 1695, 495, 24, false, false, true, kC});
        table.push_back({kNames[2][k], 4680, 1200 + 600 * k, 2655, 495, 24, false, false, true, kC});
    }
    const std::vector<Control> buttons = {
        {"cmdInputName(0)", 120, 4800, 2655, 495, 19, true, false, false, {}},
        {"cmdStart", 2880, 4800, 1695, 495, 16, true, false, false, {}},
        {"cmdInputName(1)", 4680, 4800, 2655, 495, 19, true, false, false, {}},
        {"cmdBack", 5880, 7080, 1455, 495, 19, true, false, false, {}},
    };

    auto checkCommon = [](QWidget* w, const Control& c) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(w->geometry(), QRect(c.left / 15, c.top / 15, c.width / 15, c.height / 15));
        EXPECT_EQ(w->minimumSize(), w->maximumSize());
        EXPECT_EQ(w->font().pixelSize(), c.pixels);
        EXPECT_EQ(w->font().bold(), c.bold);
        EXPECT_EQ(w->font().italic(), c.italic);
        EXPECT_EQ(w->font().families().mid(0, 3), Texts({u"ＭＳ Ｐゴシック", u"MS PGothic", u"IPAPGothic"}));
    };
    for (const Control& c : table) {
        QLabel* label = Label(QString::fromLatin1(c.name));
        ASSERT_NE(label, nullptr);
        checkCommon(label, c);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_TRUE(label->wordWrap());
        EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, c.align);
        EXPECT_EQ(label->alignment() & Qt::AlignVertical_Mask, Qt::AlignTop);
        EXPECT_EQ(label->frameShadow() == QFrame::Sunken && label->frameWidth() > 0, c.border);
    }
    for (const Control& c : buttons) {
        QPushButton* button = Button(QString::fromLatin1(c.name));
        ASSERT_NE(button, nullptr);
        checkCommon(button, c);
        EXPECT_FALSE(button->autoDefault());
        EXPECT_FALSE(button->isDefault());
    }

    // The hidden switch: no border, no text, but clickable over its area.
    QLabel* label1 = Label(QStringLiteral("Label1"));
    EXPECT_EQ(label1->geometry(), QRect(192, 8, 113, 25));
    EXPECT_EQ(label1->frameWidth(), 0);
    EXPECT_TRUE(label1->text().isEmpty());

    // Captions.
    const QStringList rows = Texts({u"名前", u"ボーカル", u"ダンス", u"魅力", u"安定感", u"スキル", u"支持率"});
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(Text(QStringLiteral("lblName(%1)").arg(row)), rows[row]);
    }
    EXPECT_EQ(Text(QStringLiteral("lblPlayer(0)")), QStringLiteral("Player1"));
    EXPECT_EQ(Text(QStringLiteral("lblPlayer(1)")), QStringLiteral("Player2"));
    EXPECT_EQ(Button(QStringLiteral("cmdInputName(0)"))->text(), QStringLiteral(u"Player1 名前入力"));
    EXPECT_EQ(Button(QStringLiteral("cmdInputName(1)"))->text(), QStringLiteral(u"Player2 名前入力"));
    EXPECT_EQ(Button(QStringLiteral("cmdStart"))->text(), QStringLiteral(u"バトル開始！"));
    EXPECT_EQ(Button(QStringLiteral("cmdBack"))->text(), QStringLiteral(u"戻る"));

    // The window: the menu bar over the score sheet of fixed 508 x 518, only
    // a close box, the caption with the credit.
    Form1& w = Window();
    auto* sheet = w.findChild<QWidget*>(QStringLiteral("Sheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->size(), QSize(508, 518));
    auto* menu = w.findChild<QWidget*>(QStringLiteral("MenuBar"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(sheet->y(), menu->geometry().bottom() + 1);
    EXPECT_EQ(w.size(), QSize(508, 518 + menu->height()));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(w.windowTitle(), QStringLiteral(u"Marovane Ver1.00 --- © 2026 Marovane Project"));
    EXPECT_EQ(w.objectName(), QStringLiteral("Form1"));

    // The back button lies over the commentary box's lower right corner.
    Button(QStringLiteral("cmdBack"))->show();
    EXPECT_EQ(sheet->childAt(QPoint(400, 480)), Button(QStringLiteral("cmdBack")));
    EXPECT_EQ(sheet->childAt(QPoint(380, 480)), Label(QStringLiteral("lblJikkyou")));
}

// A screen reader hears people's words: the window its title, each label its
// text, each button its caption, and nothing after them. No text it can get
// from any control of the window (name, description, help, value) carries a
// name of the code: the window's table, the window's own, its timer's.
TEST_F(Form1Test, ReadableByAScreenReaderWithoutCodeNames)
{
    Window().SetJikkyou(u"実況", 0);
    EnterName(0, QStringLiteral("ABCD"));
    const struct {
        const char* name;
        QString reads;
    } cases[] = {
        {"lblJikkyou", QStringLiteral(u"実況")},
        {"lblStatus(0)", QStringLiteral("A")},
        {"lblPlayerName(0)", QStringLiteral("ABCD")},
        {"lblName(6)", QStringLiteral(u"支持率")},
        {"cmdStart", QStringLiteral(u"バトル開始！")},
        {"cmdInputName(1)", QStringLiteral(u"Player2 名前入力")},
    };
    for (const auto& c : cases) {
        QWidget* control = Window().findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(Heard(control), c.reads) << c.name;
        EXPECT_EQ(Heard(control, QAccessible::Description), QString()) << c.name;
    }
    EXPECT_EQ(Heard(&Window()), Window().windowTitle());
    EXPECT_EQ(Heard(&Window(), QAccessible::Description), QString());

    QStringList codeNames = {Window().objectName(), MusicCheck()->objectName()};
    for (const window::ControlSpec& design : window::kForm1Controls) {
        codeNames << QString::fromStdString(window::ControlName(design.id));
    }
    QList<QWidget*> everyone = Window().findChildren<QWidget*>();
    everyone << &Window();
    ASSERT_GE(everyone.size(), 30);
    for (QWidget* control : everyone) {
        for (const QAccessible::Text kind :
             {QAccessible::Name, QAccessible::Description, QAccessible::Help, QAccessible::Value}) {
            const QString said = Heard(control, kind);
            for (const QString& code : codeNames) {
                EXPECT_FALSE(said.contains(code))
                    << control->objectName().toStdString() << " says " << said.toStdString();
            }
        }
    }
}

// Rows of `image` inside `area` that carry ink (dark text pixels), grouped
// into bands: one band per line of text.
std::vector<std::pair<int, int>> InkBands(const QImage& image, const QRect& area)
{
    std::vector<std::pair<int, int>> bands;
    bool inBand = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool ink = false;
        for (int x = area.left(); x <= area.right() && !ink; ++x) {
            ink = image.pixelColor(x, y).lightness() < 96;
        }
        if (ink && !inBand) {
            bands.push_back({y, y});
        }
        if (ink) {
            bands.back().second = y;
        }
        inBand = ink;
    }
    return bands;
}

int InkRight(const QImage& image, const QRect& area, std::pair<int, int> band)
{
    int right = -1;
    for (int y = band.first; y <= band.second; ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y).lightness() < 96) {
                right = std::max(right, x);
            }
        }
    }
    return right;
}

// Text breaks at CR LF (the CR shows nothing) and wraps inside the box; what
// does not fit is cut off at the bottom and the box never grows.
TEST_F(Form1Test, CommentaryBreaksWrapsAndIsCutAtTheBoxHeight)
{
    QLabel* box = Label(QStringLiteral("lblJikkyou"));
    const QRect inside = box->contentsRect();

    Window().SetJikkyou(u"一行目", 0);
    const QImage one = box->grab().toImage();
    Window().SetJikkyou(u"一行目\r\n二行目", 0);
    const QImage two = box->grab().toImage();
    const auto oneBands = InkBands(one, inside);
    const auto twoBands = InkBands(two, inside);
    ASSERT_EQ(oneBands.size(), 1u);
    ASSERT_EQ(twoBands.size(), 2u);
    EXPECT_EQ(twoBands[0], oneBands[0]);
    EXPECT_EQ(InkRight(two, inside, twoBands[0]), InkRight(one, inside, oneBands[0]));

    std::u16string longText;
    for (int i = 0; i < 20; ++i) {
        longText += u"とても長い実況の行が続きます。";
    }
    Window().SetJikkyou(longText, 0);
    const QImage cut = box->grab().toImage();
    const auto cutBands = InkBands(cut, inside);
    EXPECT_GE(cutBands.size(), 5u);                          // wrapped...
    EXPECT_GE(cutBands.back().second, inside.bottom() - 12);  // ...down to the bottom edge
    EXPECT_EQ(box->size(), QSize(481, 140));                  // and cut there
    EXPECT_EQ(Window().findChild<QWidget*>(QStringLiteral("Sheet"))->size(), QSize(508, 518));
}

// The longest texts of the score sheet fit their rows on one line: every
// skill name, and a shown share.
TEST_F(Form1Test, SkillNamesAndSharesFitTheirRows)
{
    QLabel* row = Label(QStringLiteral("lblStatus(4)"));
    const QRect inside = row->contentsRect();
    const QFontMetrics metrics(row->font());
    std::vector<QString> texts = {QStringLiteral("100.0%")};
    for (std::u16string_view name : SkillName) {
        texts.push_back(QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size())));
    }
    for (const QString& text : texts) {
        row->setText(text);
        EXPECT_LE(metrics.horizontalAdvance(text), inside.width()) << text.toStdString();
        EXPECT_EQ(InkBands(row->grab().toImage(), inside).size(), 1u) << text.toStdString();
    }
}

// The busiest round: two performers named Ag whose praise both fire fill the
// box with seven lines, and all seven show whole, each at the original face's
// pitch; an eighth would be cut.
TEST_F(Form1Test, TheBusiestRoundShowsItsSevenLinesWhole)
{
    data.PlayerName = {u"Ag", u"Ag"};
    data.MakeStatus(0, u"Ag");
    data.MakeStatus(1, u"Ag");
    ListedRandom everySkill{{0.0f}};
    std::u16string busiest;
    auto lines = [](const std::u16string& text) {
        int n = 1;
        for (std::size_t at = text.find(u"\r\n"); at != std::u16string::npos; at = text.find(u"\r\n", at + 2)) {
            ++n;
        }
        return text.ends_with(u"\r\n") ? n - 1 : n;
    };
    for (const Step& step : RunBattle(data, everySkill).steps) {
        if (step.type == Step::Type::Jikkyou && lines(step.text) > lines(busiest)) {
            busiest = step.text;
        }
    }
    ASSERT_EQ(lines(busiest), 7) << QString::fromStdU16String(busiest).toStdString();
    EXPECT_TRUE(busiest.ends_with(u"聴衆はAgの行動を支持した！\r\n"));

    // Line k's own ink: the rows that change when it is added under the
    // lines before it (lines of text touch, so they are told apart this way).
    QLabel* box = Label(QStringLiteral("lblJikkyou"));
    const QRect inside = box->contentsRect();
    std::vector<std::u16string> split;
    for (std::size_t from = 0; from < busiest.size();) {
        const std::size_t end = busiest.find(u"\r\n", from);
        split.push_back(busiest.substr(from, end - from));
        from = end + 2;
    }
    split.push_back(u"八行目の実況");
    std::vector<QImage> shown;
    std::u16string text;
    Window().SetJikkyou(text, 0);
    shown.push_back(box->grab().toImage());
    for (const std::u16string& line : split) {
        text += line + u"\r\n";
        Window().SetJikkyou(text, 0);
        shown.push_back(box->grab().toImage());
    }
    struct Ink {
        int top = -1, bottom = -1;
    };
    std::vector<Ink> ink(split.size() + 1);
    for (std::size_t k = 1; k < shown.size(); ++k) {
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (shown[k].pixel(x, y) != shown[k - 1].pixel(x, y)) {
                    ink[k].top = ink[k].top < 0 ? y : ink[k].top;
                    ink[k].bottom = y;
                    break;
                }
            }
        }
    }
    for (int k = 1; k <= 7; ++k) {
        EXPECT_GE(ink[k].top, inside.top()) << "line " << k << " shows nothing";
    }
    // Lines 5 to 7 repeat lines 2 to 4 three pitches lower; the last two
    // also under the same lines as before, so pixel for pixel: the seventh
    // line is whole, and ends inside the box's border.
    for (int k = 5; k <= 7; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ink[k].top - ink[k - 3].top, 3 * 19);
        EXPECT_EQ(ink[k].bottom - ink[k].top, ink[k - 3].bottom - ink[k - 3].top);
        const QRect earlier(inside.left(), ink[k - 3].top, inside.width(), ink[k - 3].bottom - ink[k - 3].top + 1);
        if (k >= 6) {
            EXPECT_EQ(shown[k].copy(earlier.translated(0, 3 * 19)), shown[k - 3].copy(earlier));
        }
    }
    EXPECT_LT(ink[7].bottom, inside.bottom());
    // An eighth line is cut at the bottom edge; the box never grows.
    EXPECT_EQ(ink[8].bottom, inside.bottom());
    EXPECT_EQ(box->size(), QSize(481, 140));
}

// A name in a right-to-left script keeps the box left-aligned and its lines
// in their own order: the opening line's lines start at the left edge, and
// the line under the name is drawn exactly as under a Latin name. The name
// label stays centred.
TEST_F(Form1Test, RightToLeftNamesTurnNothingAround)
{
    QLabel* box = Label(QStringLiteral("lblJikkyou"));
    const QRect inside = box->contentsRect();
    auto leftmost = [&](const QImage& image, std::pair<int, int> band) {
        int left = image.width();
        for (int y = band.first; y <= band.second; ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (image.pixelColor(x, y).lightness() < 96) {
                    left = std::min(left, x);
                    break;
                }
            }
        }
        return left;
    };
    Window().SetJikkyou(u"ABCD vs Ag\r\n\r\nバトルスタート！！", 0);
    const QImage latin = box->grab().toImage();
    const auto latinBands = InkBands(latin, inside);
    ASSERT_EQ(latinBands.size(), 2u);

    QLabel* name = Label(QStringLiteral("lblPlayerName(0)"));
    for (const char16_t* rtl : {u"علي", u"שלום עולם", u"\u202Eevil\u202C"}) {
        const std::u16string player(rtl);
        SCOPED_TRACE(QString::fromStdU16String(player).toStdString());
        Window().SetJikkyou(player + u" vs Ag\r\n\r\nバトルスタート！！", 0);
        const QImage image = box->grab().toImage();
        const auto bands = InkBands(image, inside);
        ASSERT_EQ(bands.size(), 2u);
        for (const auto& band : bands) {
            EXPECT_LE(leftmost(image, band), inside.left() + 2);
        }
        EXPECT_EQ(bands[1], latinBands[1]);
        const QRect third(inside.left(), bands[1].first, inside.width(), bands[1].second - bands[1].first + 1);
        EXPECT_EQ(image.copy(third), latin.copy(third)) << "バトルスタート！！ drawn differently";

        name->setText(QString::fromStdU16String(player));
        const QImage nameImage = name->grab().toImage();
        const QRect nameInside = name->contentsRect();
        const std::pair<int, int> all{nameInside.top(), nameInside.bottom()};
        const int leftGap = leftmost(nameImage, all) - nameInside.left();
        const int rightGap = nameInside.right() - InkRight(nameImage, nameInside, all);
        EXPECT_LE(std::abs(leftGap - rightGap), 3) << leftGap << " " << rightGap;
    }
}

// Only the buttons take the focus, in table order, the first name button
// first; Enter and Esc do nothing by themselves.
TEST_F(Form1Test, FocusOrderAndKeys)
{
    Form1& w = Window();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(QApplication::focusWidget(), Button(QStringLiteral("cmdInputName(0)")));

    QStringList order;
    QWidget* start = Button(QStringLiteral("cmdInputName(0)"));
    QWidget* next = start;
    do {
        if (next->focusPolicy() & Qt::TabFocus) {
            order << next->objectName();
        }
        next = next->nextInFocusChain();
    } while (next != start);
    EXPECT_EQ(order, (QStringList{QStringLiteral("cmdInputName(0)"), QStringLiteral("cmdInputName(1)"),
                                  QStringLiteral("cmdStart"), QStringLiteral("cmdBack")}));

    bool dialogOpened = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialogOpened = true;
            dialog->reject();
        }
    });
    poll.start();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_FALSE(dialogOpened);
    EXPECT_TRUE(w.isVisible());
    // Space presses the focused button, as on any push button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::qWait(20);
    EXPECT_TRUE(dialogOpened);
    w.hide();
}

// A keyboard player's battle: the back button has the focus as soon as it
// appears, Space on it goes back, and the first name button has it then.
TEST_F(Form1Test, FocusOnBackAtTheResultAndOnTheFirstButtonAfterIt)
{
    Form1& w = Window();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EnterName(0, QStringLiteral("ABCD"));
    EnterName(1, QStringLiteral("A"));
    w.activateWindow();  // off screen nothing hands the activation back
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    Button(QStringLiteral("cmdStart"))->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), Button(QStringLiteral("cmdStart")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);  // the whole battle
    EXPECT_TRUE(Button(QStringLiteral("cmdBack"))->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Button(QStringLiteral("cmdBack")));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(Button(QStringLiteral("cmdBack"))->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), Button(QStringLiteral("cmdInputName(0)")));
    w.hide();
}

// First start: nothing entered, start disabled, the setup lines and the
// setup tune with its loop check.
TEST_F(Form1Test, FirstStartShowsTheEmptySetupFace)
{
    for (int p = 0; p < 2; ++p) {
        EXPECT_TRUE(Text(QStringLiteral("lblPlayerName(%1)").arg(p)).isEmpty());
        EXPECT_TRUE(Text(QStringLiteral("lblShiji(%1)").arg(p)).isEmpty());
        for (int k = 0; k < 5; ++k) {
            EXPECT_TRUE(Status(p, k).isEmpty());
        }
        EXPECT_TRUE(Button(QStringLiteral("cmdInputName(%1)").arg(p))->isEnabled());
    }
    EXPECT_FALSE(Button(QStringLiteral("cmdStart"))->isEnabled());
    EXPECT_TRUE(Button(QStringLiteral("cmdBack"))->isHidden());
    EXPECT_EQ(Text(QStringLiteral("lblJikkyou")), kSetupText);
    EXPECT_EQ(Window().DispMode(), 0);
    EXPECT_EQ(mci.Commands(), (std::vector<std::string>{"stop midifile ", "close midifile",
                                                         Tune("bgm2.mid"), "play midifile from 0"}));
    ASSERT_NE(MusicCheck(), nullptr);
    EXPECT_TRUE(MusicCheck()->isActive());
    EXPECT_EQ(MusicCheck()->interval(), 1000);
}

// The loop check restarts a tune that has run to its end.
TEST_F(Form1Test, MusicCheckRestartsAStoppedTune)
{
    Window();
    mci.Clear();
    mci.statusReplies.push_back({sound::kMciOk, "stopped"});
    QTest::qWait(1150);  // one tick of the one-second check
    EXPECT_EQ(mci.Commands(), (std::vector<std::string>{"status midifile mode", "play midifile from 0"}));
}

// The name dialog: its texts in Japanese, the current name preset; a name
// decides that player's rows; Cancel and an empty answer change nothing. A
// screen reader hears the text box by the prompt (it is labelled by it),
// with the current name in it, and the buttons by their captions.
TEST_F(Form1Test, NameEntryThroughTheDialog)
{
    QPushButton* first = Button(QStringLiteral("cmdInputName(0)"));
    QPushButton* second = Button(QStringLiteral("cmdInputName(1)"));
    QPushButton* start = Button(QStringLiteral("cmdStart"));

    DialogSeen seen = AnswerNameDialog(first, QStringLiteral("ABCD"));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, QStringLiteral(u"名前入力"));
    EXPECT_EQ(seen.prompt, QStringLiteral(u"名前を入力してください"));
    EXPECT_EQ(seen.preset, QString());
    EXPECT_EQ(seen.ok, QStringLiteral("OK"));
    EXPECT_EQ(seen.cancel, QStringLiteral(u"キャンセル"));
    EXPECT_EQ(seen.fieldName, seen.prompt);
    EXPECT_EQ(seen.fieldLabelledBy, seen.prompt);
    EXPECT_EQ(seen.fieldValue, QString());
    EXPECT_EQ(seen.okName, seen.ok);
    EXPECT_EQ(seen.cancelName, seen.cancel);
    EXPECT_EQ(Text(QStringLiteral("lblPlayerName(0)")), QStringLiteral("ABCD"));
    EXPECT_EQ(data.PlayerName[0], u"ABCD");
    const QStringList abcd = Texts({u"A", u"A", u"A", u"E", u"相手へのディス"});
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(Status(0, k), abcd[k]) << k;
        EXPECT_TRUE(Status(1, k).isEmpty());
    }
    EXPECT_FALSE(start->isEnabled());  // one name is not enough

    // Japanese text; start comes on with the second name.
    EnterName(1, QStringLiteral(u"はなこ"));
    EXPECT_EQ(Text(QStringLiteral("lblPlayerName(1)")), QStringLiteral(u"はなこ"));
    const QStringList hanako = Texts({u"A", u"C", u"B", u"E", u"キレのある踊り"});
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(Status(1, k), hanako[k]) << k;
    }
    EXPECT_TRUE(start->isEnabled());

    // Cancel and an empty answer leave name, rows and start as they were;
    // the preset is the current name.
    for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional(QString())}) {
        seen = AnswerNameDialog(second, answer);
        EXPECT_EQ(seen.preset, QStringLiteral(u"はなこ"));
        EXPECT_EQ(seen.fieldValue, QStringLiteral(u"はなこ"));
        EXPECT_EQ(seen.fieldName, seen.prompt);
        EXPECT_EQ(data.PlayerName[1], u"はなこ");
        EXPECT_EQ(Text(QStringLiteral("lblPlayerName(1)")), QStringLiteral(u"はなこ"));
        EXPECT_EQ(Status(1, 4), QStringLiteral(u"キレのある踊り"));
        EXPECT_TRUE(start->isEnabled());
    }

    // Re-entry recomputes; a name that looks like markup is shown as typed.
    EnterName(0, QStringLiteral("A"));
    const QStringList a = Texts({u"A", u"A", u"A", u"S", u"魅惑の歌声"});
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(Status(0, k), a[k]) << k;
    }
    EnterName(1, QStringLiteral("<b>Player</b>"));
    EXPECT_EQ(Text(QStringLiteral("lblPlayerName(1)")), QStringLiteral("<b>Player</b>"));
    EXPECT_EQ(data.PlayerName[1], u"<b>Player</b>");
}

// Keys typed right after the press, before the dialog has even shown (the
// first opening takes a while), belong to the dialog: none is lost, and
// they come before any key typed once it is up.
TEST_F(Form1Test, KeysTypedBeforeTheNameDialogShowsReachIt)
{
    Form1& w = Window();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QPushButton* first = Button(QStringLiteral("cmdInputName(0)"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The keys wait in the window's queue, as typed while the press's
        // handler is busy.
        for (QChar c : QStringLiteral("ABCDEFGH")) {
            const int key = Qt::Key_A + (c.unicode() - 'A');
            QCoreApplication::postEvent(w.windowHandle(), new QKeyEvent(QEvent::KeyPress, key, Qt::ShiftModifier, c));
            QCoreApplication::postEvent(w.windowHandle(), new QKeyEvent(QEvent::KeyRelease, key, Qt::ShiftModifier, c));
        }
        QString typed;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) {
                return;
            }
            poll.stop();
            QTest::keyClick(dialog->findChild<QLineEdit*>(), 'Z');
            typed = dialog->textValue();
            dialog->accept();
        });
        poll.start();
        first->click();
        poll.stop();
        EXPECT_EQ(typed, QStringLiteral("ABCDEFGHZ"));  // the preset name is replaced
        EXPECT_EQ(data.PlayerName[0], u"ABCDEFGHZ");
    }
    w.hide();
}

// The hidden switch flips the first four rows of named players between
// grades and numbers; a name entered in number mode shows numbers and puts
// the mode back to grades without redrawing, so the next click seems to do
// nothing.
TEST_F(Form1Test, HiddenSwitchAndItsQuirkAfterANameEntry)
{
    EnterName(0, QStringLiteral("ABCD"));
    QLabel* label1 = Label(QStringLiteral("Label1"));
    auto rows = [&](int player) {
        QStringList texts;
        for (int k = 0; k < 5; ++k) {
            texts << Status(player, k);
        }
        return texts;
    };
    const QStringList abcdGrades = Texts({u"A", u"A", u"A", u"E", u"相手へのディス"});
    const QStringList abcdNumbers = Texts({u" 76", u" 85", u" 86", u" 11", u"相手へのディス"});
    const QStringList aGrades = Texts({u"A", u"A", u"A", u"S", u"魅惑の歌声"});
    const QStringList aNumbers = Texts({u" 77", u" 89", u" 85", u" 1", u"魅惑の歌声"});
    const QStringList empty = Texts({u"", u"", u"", u"", u""});

    QTest::mouseClick(label1, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Window().DispMode(), 1);
    EXPECT_EQ(rows(0), abcdNumbers);
    EXPECT_EQ(rows(1), empty);  // no name, no rows

    EnterName(1, QStringLiteral("A"));
    EXPECT_EQ(rows(1), aNumbers);
    EXPECT_EQ(rows(0), abcdNumbers);
    EXPECT_EQ(Window().DispMode(), 0);

    QTest::mouseClick(label1, Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_EQ(Window().DispMode(), 1);
    EXPECT_EQ(rows(0), abcdNumbers);  // seems to do nothing
    EXPECT_EQ(rows(1), aNumbers);

    QTest::mouseClick(label1, Qt::LeftButton, {}, QPoint(56, 12));
    EXPECT_EQ(Window().DispMode(), 0);
    EXPECT_EQ(rows(0), abcdGrades);
    EXPECT_EQ(rows(1), aGrades);

    // A press that leaves the area before the release is no click.
    QTest::mousePress(label1, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(label1, Qt::LeftButton, {}, QPoint(200, 5));
    EXPECT_EQ(Window().DispMode(), 0);
}

// Clicks on the hidden switch as the platform delivers them, with the
// platform's own double-click detection: each press and release goes to the
// window with a timestamp of the test's choosing, so "fast" and "apart" are
// set by the clock the events carry, not by how fast the test runs. A fast
// double click flips once, as on Windows; a third fast click flips again;
// clicks further apart than the double-click time or distance each flip.
TEST_F(Form1Test, HiddenSwitchCountsADoubleClickAsOneClick)
{
    EnterName(0, QStringLiteral("ABCD"));
    Window().show();
    QWindow* window = Window().windowHandle();
    ASSERT_NE(window, nullptr);
    QLabel* label1 = Label(QStringLiteral("Label1"));
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    ASSERT_GT(interval, 200);
    ASSERT_LT(5 + distance + 2, label1->width());

    struct Click {
        int after;  // ms since the previous press
        int x;      // across the switch
        bool flips;
    };
    struct Case {
        const char* name;
        std::vector<Click> clicks;
    };
    const int fast = 100, apart = interval + 50, far = 5 + distance + 2;
    const std::vector<Case> cases = {
        {"double click", {{0, 5, true}, {fast, 5, false}}},
        {"triple click", {{0, 5, true}, {fast, 5, false}, {fast, 5, true}}},
        {"four fast clicks", {{0, 5, true}, {fast, 5, false}, {fast, 5, true}, {fast, 5, false}}},
        {"clicks apart", {{0, 5, true}, {apart, 5, true}, {apart, 5, true}}},
        {"apart, then a double click", {{0, 5, true}, {apart, 5, true}, {fast, 5, false}}},
        {"fast but too far", {{0, 5, true}, {fast, far, true}}},
    };
    int now = QTest::lastMouseTimestamp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        now += 10 * interval;  // nothing pairs with the case before
        for (std::size_t i = 0; i < c.clicks.size(); ++i) {
            const Click& click = c.clicks[i];
            now += click.after;
            const QPoint at = label1->mapTo(&Window(), QPoint(click.x, 12));
            const QPointF global = window->mapToGlobal(at);
            const int before = Window().DispMode();
            qt_handleMouseEvent(window, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                                Qt::NoModifier, now);
            qt_handleMouseEvent(window, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                                Qt::NoModifier, now + 20);
            QCoreApplication::processEvents();
            EXPECT_EQ(Window().DispMode() != before, click.flips) << "click " << i + 1;
        }
    }
    QTest::lastMouseTimestamp = now + 10 * interval;

    // QTest's own double click: one flip, the rows showing numbers.
    const int before = Window().DispMode();
    QTest::mouseDClick(window, Qt::LeftButton, {}, label1->mapTo(&Window(), QPoint(50, 12)));
    EXPECT_EQ(Window().DispMode(), 1 - before);
    EXPECT_EQ(Status(0, 0), before == 0 ? QStringLiteral(" 76") : QStringLiteral("A"));
    Window().hide();
}

// What the window showed during one hold.
struct Hold {
    QString jikkyou;
    std::int32_t ms;
    QString shiji0, shiji1;
    bool backVisible, buttonsEnabled;
    bool operator==(const Hold&) const = default;
};

void PrintTo(const Hold& h, std::ostream* os)
{
    *os << h.ms << " " << h.jikkyou.toStdString() << " [" << h.shiji0.toStdString() << " "
        << h.shiji1.toStdString() << "]" << (h.backVisible ? " back" : "")
        << (h.buttonsEnabled ? " enabled" : "");
}

// A whole battle with scripted chance: the window holds, in order, exactly
// the rules' commentary steps, with the support rates and the back button
// changing when they should and the other buttons disabled; the switch works
// inside a hold; Back returns to setup keeping names and abilities.
TEST_F(Form1Test, PlaysAWholeBattleBackInOrder)
{
    EnterName(0, QStringLiteral("ABCD"));
    EnterName(1, QStringLiteral("A"));
    mci.Clear();

    std::vector<Hold> holds;
    pacer.onWait = [&](std::int32_t ms) {
        holds.push_back({Text(QStringLiteral("lblJikkyou")), ms, Text(QStringLiteral("lblShiji(0)")),
                         Text(QStringLiteral("lblShiji(1)")), Button(QStringLiteral("cmdBack"))->isVisible(),
                         Button(QStringLiteral("cmdInputName(0)"))->isEnabled() ||
                             Button(QStringLiteral("cmdInputName(1)"))->isEnabled() ||
                             Button(QStringLiteral("cmdStart"))->isEnabled()});
        if (holds.size() == 3) {
            // The hidden switch answers at once in the middle of a hold.
            QTest::mouseClick(Label(QStringLiteral("Label1")), Qt::LeftButton);
            EXPECT_EQ(Status(0, 0), QStringLiteral(" 76"));
        }
    };
    Window().show();
    Button(QStringLiteral("cmdStart"))->click();

    // The holds the rules asked for, played against the same chance.
    ListedRandom sameChance{{kNoLuck}};
    const BattleRecord record = RunBattle(data, sameChance);
    std::vector<Hold> expected;
    QString box, shiji0, shiji1;
    for (const Step& step : record.steps) {
        switch (step.type) {
        case Step::Type::Jikkyou:
            box = QString::fromStdU16String(step.text);
            expected.push_back({box, step.ms, shiji0, shiji1, false, false});
            break;
        case Step::Type::Wait:
            expected.push_back({box, step.ms, shiji0, shiji1, false, false});
            break;
        case Step::Type::Shiji:
            shiji0 = QString::fromStdU16String(step.shiji[0]);
            shiji1 = QString::fromStdU16String(step.shiji[1]);
            break;
        case Step::Type::Back:
            break;
        }
    }
    EXPECT_EQ(holds, expected);

    // The same story told in the game's own words: with no luck at all no
    // skill fires, ABCD gets 76-11, 85-11, 86-11 = 214 votes and A gets
    // 77-1, 89-1, 85-1 = 248; 47 seconds in all.
    ASSERT_EQ(holds.size(), 15u);
    EXPECT_EQ(holds[0], (Hold{QStringLiteral(u"ABCD vs A\r\n\r\nバトルスタート！！"), 5000,
                              QStringLiteral("0.0%"), QStringLiteral("0.0%"), false, false}));
    EXPECT_EQ(holds[2].jikkyou, QStringLiteral(u"【第1ラウンド】\u3000ボーカル対決\r\n\r\nABCD\u300065票 獲得\r\n"));
    EXPECT_EQ(holds[4].ms, 3000);
    EXPECT_EQ(holds[4].shiji0, QStringLiteral("46.1%"));  // 65 of 141
    EXPECT_EQ(holds.back().jikkyou,
              QStringLiteral(u"【最終支持率】\r\n\r\nABCD  46.3%\r\nA  53.7%\r\n\r\nAの勝利！！"));
    int total = 0;
    for (const Hold& h : holds) {
        total += h.ms;
    }
    EXPECT_EQ(total, 47000);

    // The result face: back visible, the others still disabled, verdict kept.
    EXPECT_TRUE(Button(QStringLiteral("cmdBack"))->isVisible());
    EXPECT_FALSE(Button(QStringLiteral("cmdStart"))->isEnabled());
    EXPECT_FALSE(Button(QStringLiteral("cmdInputName(0)"))->isEnabled());
    EXPECT_FALSE(Button(QStringLiteral("cmdInputName(1)"))->isEnabled());
    EXPECT_EQ(Text(QStringLiteral("lblJikkyou")), holds.back().jikkyou);
    EXPECT_EQ(Text(QStringLiteral("lblShiji(1)")), QStringLiteral("53.7%"));
    // The battle tune replaced the setup tune.
    EXPECT_EQ(mci.Commands(),
              (std::vector<std::string>{"stop midifile ", "close midifile", "stop midifile ", "close midifile",
                                        Tune("bgm1.mid"), "play midifile from 0"}));
    EXPECT_TRUE(MusicCheck()->isActive());

    // Back: setup face, names and rows kept (still in number mode from the
    // click during the battle), rates cleared, start enabled at once.
    mci.Clear();
    Button(QStringLiteral("cmdBack"))->click();
    EXPECT_TRUE(Button(QStringLiteral("cmdBack"))->isHidden());
    EXPECT_EQ(Text(QStringLiteral("lblJikkyou")), kSetupText);
    EXPECT_EQ(Text(QStringLiteral("lblPlayerName(0)")), QStringLiteral("ABCD"));
    EXPECT_EQ(Text(QStringLiteral("lblPlayerName(1)")), QStringLiteral("A"));
    EXPECT_EQ(Status(0, 0), QStringLiteral(" 76"));
    EXPECT_EQ(Status(1, 4), QStringLiteral(u"魅惑の歌声"));
    EXPECT_TRUE(Text(QStringLiteral("lblShiji(0)")).isEmpty());
    EXPECT_TRUE(Text(QStringLiteral("lblShiji(1)")).isEmpty());
    EXPECT_TRUE(Button(QStringLiteral("cmdStart"))->isEnabled());
    EXPECT_TRUE(Button(QStringLiteral("cmdInputName(0)"))->isEnabled());
    EXPECT_EQ(mci.Commands(), (std::vector<std::string>{"stop midifile ", "close midifile", "stop midifile ",
                                                         "close midifile", Tune("bgm2.mid"),
                                                         "play midifile from 0"}));
    EXPECT_TRUE(MusicCheck()->isActive());
    Window().hide();
}

// Closing the window in the middle of a battle stops the music, ends the
// application's event loop and plays nothing more: no verdict, no back button.
TEST_F(Form1Test, ClosingDuringABattleEndsItWithoutTheVerdict)
{
    EnterName(0, QStringLiteral("ABCD"));
    EnterName(1, QStringLiteral("A"));
    pacer.onWait = [&](std::int32_t) {
        if (pacer.waits.size() == 4) {
            mci.Clear();
            Window().close();
        }
    };
    Window().show();
    QTimer::singleShot(0, Button(QStringLiteral("cmdStart")), &QPushButton::click);
    QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });  // never hang
    EXPECT_EQ(QApplication::exec(), 0);

    EXPECT_EQ(pacer.waits.size(), 4u);
    EXPECT_TRUE(pacer.cancelled);
    EXPECT_TRUE(Window().Ending());
    EXPECT_FALSE(Window().isVisible());
    EXPECT_FALSE(Text(QStringLiteral("lblJikkyou")).contains(QStringLiteral(u"最終支持率")));
    EXPECT_FALSE(Button(QStringLiteral("cmdBack"))->isVisible());
    EXPECT_EQ(mci.Commands(), (std::vector<std::string>{"stop midifile ", "close midifile"}));
    EXPECT_FALSE(MusicCheck()->isActive());
}

// The same with the real pause: the close box works inside the 5-second
// opening hold, which ends there and then.
TEST_F(Form1Test, ClosingInsideARealHoldEndsItAtOnce)
{
    EnterName(0, QStringLiteral("ABCD"));
    EnterName(1, QStringLiteral("A"));
    qt::EventLoopPacer realPacer;
    Form1 real(data, random, mci, realPacer, QStringLiteral("1.00"));
    auto* startButton = real.findChild<QPushButton*>(QStringLiteral("cmdStart"));
    ASSERT_TRUE(startButton->isEnabled());
    real.show();

    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, startButton, &QPushButton::click);
    QTimer::singleShot(300, &real, &QWidget::close);
    QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_LT(clock.elapsed(), 5000);  // the opening hold alone is 5 s
    EXPECT_EQ(real.findChild<QLabel*>(QStringLiteral("lblJikkyou"))->text(),
              QStringLiteral(u"ABCD vs A\r\n\r\nバトルスタート！！"));
    EXPECT_TRUE(real.Ending());
}

}  // namespace
}  // namespace marovane::testing
