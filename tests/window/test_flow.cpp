// The screen flow against a window with no toolkit: the setup face, name
// entry, the hidden switch, a whole battle told in order, the way back, the
// music and the close box at any moment. The same tests run on every
// platform the game is built for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_view.h"
#include "game/battle.h"
#include "sound/music.h"
#include "sound/recording_mci.h"
#include "window/form1.h"
#include "window/layout.h"

namespace marovane::testing {
namespace {

using window::Ctl;

// Never lets a skill fire and always takes the largest random loss.
constexpr float kNoLuck = 0.99f;

std::string Open(const char* file)
{
    return "open \"" + sound::TunePath(file) + "\" type sequencer alias midifile";
}
const std::vector<std::string> kStopAndClose = {"stop midifile ", "close midifile"};
std::vector<std::string> Start(const char* file)
{
    return {"stop midifile ", "close midifile", Open(file), "play midifile from 0"};
}

class FlowTest : public ::testing::Test {
protected:
    FlowTest()
    {
        data.InitData();
        form.Form_Load();
    }

    std::vector<std::u16string> Rows(int player) const
    {
        std::vector<std::u16string> rows;
        for (int k = 0; k < kKinds; ++k) {
            rows.push_back(view.Text(Ctl::lblStatus, k + kKinds * player));
        }
        return rows;
    }
    void Name(int player, const std::u16string& name)
    {
        view.answers.push_back(name);
        form.cmdInputName_Click(player);
    }
    bool AnyInputEnabled() const
    {
        return view.Enabled(Ctl::cmdInputName, 0) || view.Enabled(Ctl::cmdInputName, 1) ||
               view.Enabled(Ctl::cmdStart);
    }

    GameData data;
    ListedRandom random{{kNoLuck}};
    sound::RecordingMci mci;
    FakeView view;
    window::Form1 form{data, random, mci, view, u"1.00"};
};

// Loading: the caption with version and credit, nothing entered, start off,
// back hidden, the three setup lines, drawn at once, and the setup tune with
// its loop check.
TEST_F(FlowTest, LoadShowsTheEmptySetupFace)
{
    EXPECT_EQ(view.caption, u"Marovane Ver1.00 --- © 2026 Marovane Project");
    for (int p = 0; p < kPlayers; ++p) {
        EXPECT_EQ(view.Text(Ctl::lblPlayerName, p), u"");
        EXPECT_EQ(view.Text(Ctl::lblShiji, p), u"");
        EXPECT_EQ(Rows(p), std::vector<std::u16string>(5, u""));
        EXPECT_TRUE(view.Enabled(Ctl::cmdInputName, p));
    }
    EXPECT_FALSE(view.Enabled(Ctl::cmdStart));
    EXPECT_FALSE(view.Visible(Ctl::cmdBack));
    EXPECT_EQ(view.Text(Ctl::lblJikkyou),
              u"＜プレイヤー設定＞\r\n"
              u"「Player1(or2) 名前入力」のボタンを押して名前を入力すると、名前に基づいてステータスが作成されます。\r\n"
              u"\u3000２人の名前の入力が終わったら、「バトル開始！」のボタンを押してください。自動でバトルが始まります。");
    EXPECT_EQ(view.repaints, 1);
    EXPECT_EQ(form.DispMode(), 0);
    EXPECT_EQ(mci.Commands(), Start("bgm2.mid"));
    EXPECT_TRUE(view.musicCheck);
}

// The name dialog is asked with its prompt, title and the current name; a
// name decides its player's rows; Cancel and an empty answer change nothing;
// start comes on with the second name.
TEST_F(FlowTest, NameEntry)
{
    Name(0, u"ABCD");
    ASSERT_EQ(view.asked.size(), 1u);
    EXPECT_EQ(view.asked[0].prompt, u"名前を入力してください");
    EXPECT_EQ(view.asked[0].title, u"名前入力");
    EXPECT_EQ(view.asked[0].preset, u"");
    EXPECT_EQ(data.PlayerName[0], u"ABCD");
    EXPECT_EQ(view.Text(Ctl::lblPlayerName, 0), u"ABCD");
    EXPECT_EQ(Rows(0), (std::vector<std::u16string>{u"A", u"A", u"A", u"E", u"相手へのディス"}));
    EXPECT_FALSE(view.Enabled(Ctl::cmdStart));

    Name(1, u"はなこ");
    EXPECT_EQ(Rows(1), (std::vector<std::u16string>{u"A", u"C", u"B", u"E", u"キレのある踊り"}));
    EXPECT_TRUE(view.Enabled(Ctl::cmdStart));

    for (std::optional<std::u16string> answer : {std::optional<std::u16string>(), std::optional(std::u16string())}) {
        view.answers.push_back(answer);
        form.cmdInputName_Click(1);
        EXPECT_EQ(view.asked.back().preset, u"はなこ");
        EXPECT_EQ(data.PlayerName[1], u"はなこ");
        EXPECT_EQ(view.Text(Ctl::lblPlayerName, 1), u"はなこ");
        EXPECT_EQ(Rows(1)[4], u"キレのある踊り");
        EXPECT_TRUE(view.Enabled(Ctl::cmdStart));
    }

    Name(0, u"A");  // re-entry recomputes
    EXPECT_EQ(Rows(0), (std::vector<std::u16string>{u"A", u"A", u"A", u"S", u"魅惑の歌声"}));
}

// The switch flips the first four rows of named players; a name typed in
// number mode shows numbers and puts the mode back to grades without
// redrawing, so the next click seems to do nothing.
TEST_F(FlowTest, HiddenSwitchAndItsQuirkAfterANameEntry)
{
    Name(0, u"ABCD");
    const std::vector<std::u16string> abcdNumbers = {u" 76", u" 85", u" 86", u" 11", u"相手へのディス"};
    const std::vector<std::u16string> aNumbers = {u" 77", u" 89", u" 85", u" 1", u"魅惑の歌声"};

    form.Label1_Click();
    EXPECT_EQ(form.DispMode(), 1);
    EXPECT_EQ(Rows(0), abcdNumbers);
    EXPECT_EQ(Rows(1), std::vector<std::u16string>(5, u""));  // no name, no rows

    Name(1, u"A");
    EXPECT_EQ(Rows(1), aNumbers);
    EXPECT_EQ(form.DispMode(), 0);
    form.Label1_Click();
    EXPECT_EQ(Rows(0), abcdNumbers);  // seems to do nothing
    EXPECT_EQ(Rows(1), aNumbers);
    form.Label1_Click();
    EXPECT_EQ(Rows(0), (std::vector<std::u16string>{u"A", u"A", u"A", u"E", u"相手へのディス"}));
    EXPECT_EQ(Rows(1), (std::vector<std::u16string>{u"A", u"A", u"A", u"S", u"魅惑の歌声"}));
}

// What the window showed during one hold.
struct Shown {
    std::u16string box;
    std::int32_t ms;
    std::u16string shiji0, shiji1;
    bool back, inputs;
    bool operator==(const Shown&) const = default;
};

// A whole battle: the window holds exactly the rules' steps in order, with
// the rates and the back button changing when they should and every other
// button off; the battle tune replaces the setup tune; Back returns to the
// setup face with names and rows kept and the setup tune again.
TEST_F(FlowTest, BattleIsToldInOrderAndBackReturnsToSetup)
{
    Name(0, u"ABCD");
    Name(1, u"A");
    mci.Clear();
    std::vector<Shown> shown;
    view.onHold = [&](std::int32_t ms) {
        shown.push_back({view.Text(Ctl::lblJikkyou), ms, view.Text(Ctl::lblShiji, 0),
                         view.Text(Ctl::lblShiji, 1), view.Visible(Ctl::cmdBack), AnyInputEnabled()});
    };
    form.cmdStart_Click();

    ListedRandom sameChance{{kNoLuck}};
    std::vector<Shown> expected;
    std::u16string box, s0, s1;
    for (const Step& step : RunBattle(data, sameChance).steps) {
        if (step.type == Step::Type::Jikkyou) {
            box = step.text;
        }
        if (step.type == Step::Type::Shiji) {
            s0 = step.shiji[0];
            s1 = step.shiji[1];
        }
        if (step.type == Step::Type::Jikkyou || step.type == Step::Type::Wait) {
            expected.push_back({box, step.ms, s0, s1, false, false});
        }
    }
    ASSERT_EQ(shown.size(), 15u);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown.front().box, u"ABCD vs A\r\n\r\nバトルスタート！！");
    EXPECT_EQ(shown.front().shiji0, u"0.0%");
    EXPECT_EQ(view.Text(Ctl::lblJikkyou), u"【最終支持率】\r\n\r\nABCD  46.3%\r\nA  53.7%\r\n\r\nAの勝利！！");
    EXPECT_TRUE(view.Visible(Ctl::cmdBack));
    EXPECT_FALSE(AnyInputEnabled());
    std::vector<std::string> battleTune = kStopAndClose;
    for (const std::string& c : Start("bgm1.mid")) {
        battleTune.push_back(c);
    }
    EXPECT_EQ(mci.Commands(), battleTune);
    EXPECT_TRUE(view.musicCheck);

    mci.Clear();
    form.cmdBack_Click();
    EXPECT_FALSE(view.Visible(Ctl::cmdBack));
    EXPECT_EQ(view.Text(Ctl::lblPlayerName, 0), u"ABCD");
    EXPECT_EQ(Rows(1)[4], u"魅惑の歌声");
    EXPECT_EQ(view.Text(Ctl::lblShiji, 0), u"");
    EXPECT_TRUE(view.Enabled(Ctl::cmdStart));
    EXPECT_TRUE(view.Enabled(Ctl::cmdInputName, 0));
    std::vector<std::string> back = kStopAndClose;
    for (const std::string& c : Start("bgm2.mid")) {
        back.push_back(c);
    }
    EXPECT_EQ(mci.Commands(), back);
    EXPECT_TRUE(view.musicCheck);
}

// The music check restarts a tune that has run to its end and leaves a
// playing one, or no tune at all, alone.
TEST_F(FlowTest, MusicCheckRestartsAStoppedTune)
{
    const struct {
        sound::RecordingMci::Reply reply;
        std::vector<std::string> sent;
    } cases[] = {
        {{sound::kMciOk, "stopped"}, {"status midifile mode", "play midifile from 0"}},
        {{sound::kMciOk, "playing"}, {"status midifile mode"}},
        {{sound::kMciInvalidDeviceName, ""}, {"status midifile mode"}},
    };
    for (const auto& c : cases) {
        mci.Clear();
        mci.statusReplies.push_back(c.reply);
        form.BGM_Check_Timer();
        EXPECT_EQ(mci.Commands(), c.sent) << c.reply.text;
    }
}

// The close box in the middle of hold `n`: the music stops, the program is
// ended once, and nothing more of the battle is shown.
TEST_F(FlowTest, ClosingInAHoldEndsTheBattleThere)
{
    Name(0, u"ABCD");
    Name(1, u"A");
    for (int closeAt : {1, 7, 15}) {
        SCOPED_TRACE(closeAt);
        FakeView v;
        ListedRandom r{{kNoLuck}};
        sound::RecordingMci m;
        window::Form1 f{data, r, m, v, u"1.00"};
        f.Form_Load();
        std::u16string boxAtClose;
        v.onHold = [&](std::int32_t) {
            if (static_cast<int>(v.holds.size()) == closeAt) {
                boxAtClose = v.Text(Ctl::lblJikkyou);
                m.Clear();
                f.Form_Unload();
                f.Form_Unload();  // a second close while going changes nothing
            }
        };
        f.cmdStart_Click();
        EXPECT_EQ(static_cast<int>(v.holds.size()), closeAt);
        EXPECT_EQ(v.ended, 1);
        EXPECT_TRUE(f.Ending());
        EXPECT_EQ(v.Text(Ctl::lblJikkyou), boxAtClose);
        EXPECT_FALSE(v.Visible(Ctl::cmdBack));
        EXPECT_EQ(m.Commands(), kStopAndClose);
        EXPECT_FALSE(v.musicCheck);
    }
}

// A name typed into the dialog while the window was being closed is dropped.
TEST_F(FlowTest, NameAnsweredAfterTheCloseIsIgnored)
{
    view.onAsk = [&] { form.Form_Unload(); };
    Name(0, u"ABCD");
    EXPECT_EQ(data.PlayerName[0], u"");
    EXPECT_EQ(view.Text(Ctl::lblPlayerName, 0), u"");
    EXPECT_EQ(view.ended, 1);
}

// Every control has one entry in the layout table, and its table name.
TEST(Layout, EveryControlOnceWithItsName)
{
    std::vector<std::string> names;
    for (const window::ControlSpec& spec : window::kForm1Controls) {
        names.push_back(window::ControlName(spec.id));
        EXPECT_EQ(&window::Spec(spec.id), &spec) << names.back();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    EXPECT_EQ(window::ControlName({Ctl::lblStatus, 7}), "lblStatus(7)");
    EXPECT_EQ(window::ControlName({Ctl::cmdStart}), "cmdStart");
    EXPECT_EQ(window::Spec({Ctl::cmdBack}).place.left, 5880);
    EXPECT_EQ(window::FacePixels(14.25), 19);
}

}  // namespace
}  // namespace marovane::testing
