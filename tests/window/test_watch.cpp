// The battle's pace and its link against a window with no toolkit: the same
// texts and link at every pace, a pace changed in the middle of a hold, what
// the screen reader hears on the way straight to the result, the link to
// copy at each face, and links opened on the sheet, sound and damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fake_view.h"
#include "game/link.h"
#include "game/random.h"
#include "game/utf.h"
#include "sound/recording_mci.h"
#include "window/form1.h"
#include "window/narration.h"
#include "window/watch.h"

namespace marovane::testing {
namespace {

using window::Ctl;
using window::Pace;
using window::Watch;

// What a front end does with its watch, on the fake window: every label
// shown, every text for the screen reader and every hold go through it.
// `sleep` stands for the window's real wait: it returns the real time that
// went by (all of it unless a test cuts it short).
class WatchedView final : public window::FormView {
public:
    WatchedView(FakeView& inner, Watch& watch) : inner_(inner), watch_(watch) {}

    void SetCaption(const std::u16string& text) override { inner_.SetCaption(text); }
    void SetText(window::ControlId label, const std::u16string& text) override
    {
        watch_.Shown(label, text);
        inner_.SetText(label, text);
        if (label.ctl == Ctl::lblJikkyou) {
            boxes.push_back(text);
        } else if (label.ctl == Ctl::lblShiji) {
            rates.push_back(text);
        }
    }
    void SetEnabled(window::ControlId button, bool on) override { inner_.SetEnabled(button, on); }
    void SetVisible(window::ControlId button, bool on) override
    {
        inner_.SetVisible(button, on);
        for (const std::u16string& text : watch_.ButtonShown(button, on)) {
            inner_.Announce(text);
        }
    }
    void SetFocus(window::ControlId button) override { inner_.SetFocus(button); }
    std::u16string AskName(std::u16string_view prompt, std::u16string_view title,
                           const std::u16string& preset) override
    {
        return inner_.AskName(prompt, title, preset);
    }
    void Announce(const std::u16string& text) override
    {
        if (!watch_.HoldBack(text)) {
            inner_.Announce(text);
        }
    }
    void Repaint() override { inner_.Repaint(); }
    void Hold(std::int32_t ms) override
    {
        watch_.Hold(ms, [this](std::int32_t wait) {
            inner_.Hold(wait);
            return sleep ? sleep(wait) : static_cast<double>(wait);
        });
    }
    void SetMusicCheck(bool on) override { inner_.SetMusicCheck(on); }
    void End() override { inner_.End(); }

    std::function<double(std::int32_t)> sleep;
    std::vector<std::u16string> boxes, rates;  // every text the box and the rates showed, in turn

private:
    FakeView& inner_;
    Watch& watch_;
};

constexpr std::uint64_t kSeed = 20261214;

// A window with its flow, its watch and the program's chance.
struct Game {
    explicit Game(Pace pace = Pace::Game, std::string page = "https://example.org/marovane/")
        : watch(&random, pace, std::move(page))
    {
        data.InitData();
        form.Form_Load();
    }
    void Names(const std::u16string& a, const std::u16string& b)
    {
        form.EnterName(0, a);
        form.EnterName(1, b);
    }
    // The link's '#' part.
    std::string Fragment() const
    {
        const std::string address = Utf16ToUtf8(watch.Link().address);
        const std::size_t hash = address.find('#');
        return hash == std::string::npos ? std::string() : address.substr(hash + 1);
    }

    GameData data;
    GameRandom random{kSeed};
    sound::RecordingMci mci;
    FakeView fake;
    Watch watch;
    WatchedView view{fake, watch};
    window::Form1 form{data, random, mci, view, u"1.00"};
};

std::vector<std::int32_t> Scaled(const std::vector<std::int32_t>& holds, int rate)
{
    std::vector<std::int32_t> out;
    for (const std::int32_t ms : holds) {
        out.push_back(static_cast<std::int32_t>(std::ceil(static_cast<double>(ms) / rate)));
    }
    return out;
}

TEST(Pace, StoredKeysAreThePagesAndAnythingElseIsTheGamesOwnPace)
{
    const struct {
        const char* key;
        Pace pace;
    } cases[] = {{"1", Pace::Game}, {"4", Pace::Fast}, {"result", Pace::Result}, {"", Pace::Game},
                 {"8", Pace::Game}, {"Result", Pace::Game}};
    for (const auto& c : cases) {
        EXPECT_EQ(window::PaceOfKey(c.key), c.pace) << c.key;
    }
    for (const window::PaceChoice& choice : window::kPaceChoices) {
        EXPECT_EQ(window::PaceOfKey(choice.key), choice.pace);
    }
}

// Every pace tells the same battle: the same draws (hence texts and rates),
// the same link, the same result face; only the holds differ: each a quarter
// as long, or none at all.
TEST(Pace, SameTextsAndLinkAtEveryPaceOnlyTheHoldsDiffer)
{
    Game normal;
    normal.Names(u"ABCD", u"はなこ");
    normal.watch.Start(normal.form);
    ASSERT_TRUE(normal.fake.Visible(Ctl::cmdBack));
    ASSERT_GT(normal.fake.holds.size(), 10u);
    const Watch::Shared link = normal.watch.Link();
    EXPECT_TRUE(link.battle);

    for (const Pace pace : {Pace::Fast, Pace::Result}) {
        SCOPED_TRACE(static_cast<int>(pace));
        Game other(pace);
        other.Names(u"ABCD", u"はなこ");
        other.watch.Start(other.form);
        EXPECT_EQ(other.view.boxes, normal.view.boxes);
        EXPECT_EQ(other.view.rates, normal.view.rates);
        EXPECT_EQ(other.watch.Link().address, link.address);
        EXPECT_TRUE(other.fake.Visible(Ctl::cmdBack));
        EXPECT_EQ(other.fake.focus.back(), (window::ControlId{Ctl::cmdBack}));
        const int rate = window::ChoiceOf(pace).rate;
        EXPECT_EQ(other.fake.holds, rate == 0 ? std::vector<std::int32_t>{} : Scaled(normal.fake.holds, rate));
    }
}

// A pace chosen in the middle of a hold: the time already held counts at the
// old pace, the rest goes at the new one; 結果へ ends the hold and the rest of
// the battle at once. The screen reader is then not given the skipped lines:
// it hears the final shares and the box as it ends, once.
TEST(Pace, ChangedDuringAHoldAndStraightToTheResult)
{
    Game game;
    game.Names(u"ABCD", u"はなこ");
    std::vector<std::int32_t> waits;
    std::size_t heardAtSkip = 0;
    game.view.sleep = [&](std::int32_t wait) -> double {
        waits.push_back(wait);
        if (waits.size() == 1) {
            // 1,000 ms into the opening line's 5,000: four times faster.
            game.watch.SetPace(Pace::Fast);
            return 1000;
        }
        if (waits.size() == 4) {
            // 200 ms into a hold at 4倍速: straight to the result.
            game.watch.SetPace(Pace::Result);
            heardAtSkip = game.fake.announced.size();
            return 200;
        }
        return wait;
    };
    const std::size_t heardBefore = game.fake.announced.size();
    game.watch.Start(game.form);
    ASSERT_EQ(waits.size(), 4u);
    EXPECT_EQ(waits[0], 5000);
    EXPECT_EQ(waits[1], 1000);  // the opening line's last 4,000 ms at four times
    EXPECT_EQ(waits[2], 750);   // the round's title, 3,000 ms at four times
    EXPECT_EQ(waits[3], 750);
    ASSERT_TRUE(game.fake.Visible(Ctl::cmdBack));

    const std::vector<std::u16string> heard(game.fake.announced.begin() + static_cast<long>(heardBefore),
                                            game.fake.announced.end());
    // Before the skip every step is heard (the rates at 0.0%, the opening
    // line, ...); after it only the final shares and the verdict.
    ASSERT_EQ(game.fake.announced.size(), heardAtSkip + 2);
    ASSERT_GE(heard.size(), 5u);
    EXPECT_EQ(heard[1], u"ABCD vs はなこ\r\n\r\nバトルスタート！！");
    window::Narration fresh;
    const std::size_t n = heard.size();
    EXPECT_EQ(heard[n - 2], fresh.Rates({u"ABCD", u"はなこ"}, {game.fake.Text(Ctl::lblShiji, 0),
                                                          game.fake.Text(Ctl::lblShiji, 1)}));
    EXPECT_EQ(heard[n - 1], fresh.Box(game.fake.Text(Ctl::lblJikkyou)));
    EXPECT_NE(heard[n - 1].find(u"最終支持率"), std::u16string::npos);

    // The next battle at 結果へ from its start: nothing was held back that
    // the result does not say, and the reader hears the result once.
    game.form.cmdBack_Click();
    const std::size_t before = game.fake.announced.size();
    game.watch.Start(game.form);
    ASSERT_EQ(game.fake.announced.size(), before + 2);
    EXPECT_NE(game.fake.announced.back().find(u"最終支持率"), std::u16string::npos);
}

// The link to copy at each face: none before a name, the performers' once
// named, none while the battle is told, the battle's after it (opening the
// very same battle), the performers' again once a name changes.
TEST(Link, WhatIsSharedAtEachFace)
{
    Game game;
    EXPECT_TRUE(game.watch.Link().address.empty());
    game.form.EnterName(0, u"ABCD");
    EXPECT_EQ(game.watch.Link().address, u"https://example.org/marovane/#v=1&p1=ABCD");
    EXPECT_FALSE(game.watch.Link().battle);
    game.form.EnterName(1, u"はなこ");
    const GameRandom::State start = game.random.Save();

    std::u16string during = u"<not asked>";
    game.fake.onHold = [&](std::int32_t) {
        if (during == u"<not asked>") {
            during = game.watch.Link().address;
            EXPECT_TRUE(game.watch.Busy());
        }
    };
    game.watch.Start(game.form);
    EXPECT_EQ(during, u"");
    EXPECT_FALSE(game.watch.Busy());
    const Watch::Shared after = game.watch.Link();
    EXPECT_TRUE(after.battle);
    EXPECT_EQ(game.Fragment(), *WriteLink({u"ABCD", u"はなこ"}, start));

    // Back to the setup, the same two names: still that battle's link.
    game.form.cmdBack_Click();
    EXPECT_EQ(game.watch.Link().address, after.address);
    game.form.EnterName(1, u"たろう");
    EXPECT_FALSE(game.watch.Link().battle);
    EXPECT_EQ(game.Fragment(), *WriteLink({u"ABCD", u"たろう"}, std::nullopt));

    // Where the page's address is not known, the link is its '#' part.
    Game local(Pace::Game, "");
    local.form.EnterName(0, u"ABCD");
    EXPECT_EQ(local.watch.Link().address, u"#v=1&p1=ABCD");
}

// A battle's link opened on another sheet, from its result face: back to the
// setup, both names entered, the chance set; バトル開始！ then tells the very
// same battle. The page's address it came with is the one later links use.
TEST(Link, OpenedItReplaysTheSameBattle)
{
    Game first;
    first.Names(u"ABCD", u"はなこ");
    const auto setupBoxes = static_cast<long>(first.view.boxes.size());
    first.watch.Start(first.form);
    const std::vector<std::u16string> told(first.view.boxes.begin() + setupBoxes, first.view.boxes.end());
    const std::string link = "https://games.example/m/#" + first.Fragment();

    Game second(Pace::Fast, "");
    second.Names(u"X", u"Y");
    second.watch.Start(second.form);
    ASSERT_TRUE(second.fake.Visible(Ctl::cmdBack));
    second.view.boxes.clear();
    second.view.rates.clear();
    const Watch::Opened opened = second.watch.Open(second.form, "  " + link + "\r\n");
    EXPECT_EQ(opened.problem, LinkProblem::None);
    EXPECT_TRUE(opened.battle);
    EXPECT_EQ(opened.message, window::kLinkOpened);
    EXPECT_FALSE(second.fake.Visible(Ctl::cmdBack));  // the setup face
    EXPECT_EQ(second.fake.Text(Ctl::lblPlayerName, 0), u"ABCD");
    EXPECT_EQ(second.fake.Text(Ctl::lblPlayerName, 1), u"はなこ");
    EXPECT_TRUE(second.fake.Enabled(Ctl::cmdStart));
    // Its link, before the battle is told, is the one it came with.
    EXPECT_EQ(Utf16ToUtf8(second.watch.Link().address), "https://games.example/m/#" + first.Fragment());

    second.view.boxes.clear();
    second.view.rates.clear();
    second.watch.Start(second.form);
    EXPECT_EQ(second.view.boxes, told);
    EXPECT_EQ(second.watch.Link().address, u"https://games.example/m/#" + *Utf8ToUtf16(first.Fragment()));
}

// A damaged link says what was wrong and keeps what was sound: a good name
// still fills its row; the chance is set only when the link is whole.
TEST(Link, DamagedLinksNameTheFaultAndKeepWhatWasSound)
{
    const std::string state(64, 'a');
    const std::string tooLong = std::string(257 * 3, 'x');
    const struct {
        std::string link;
        LinkProblem problem;
        std::u16string p1, p2;  // what the sheet shows after (was "A", "B")
        bool battle;            // the chance was sound and is set
    } cases[] = {
        {"#v=1&p1=C&p2=D&r=" + state.substr(1), LinkProblem::BadState, u"C", u"D", false},
        {"#v=1&p1=C&p2=D&r=" + state + "&x=1", LinkProblem::BadField, u"C", u"D", true},
        {"#v=2&p1=C&p2=D&r=" + state, LinkProblem::UnknownVersion, u"C", u"D", false},
        {"#v=1&p1=%E3%81&p2=D&r=" + state, LinkProblem::BadEncoding, u"A", u"D", false},
        {"#v=1&p1=C&p2=" + tooLong, LinkProblem::NameTooLong, u"C", u"B", false},
        {"#v=1&p1=C&r=" + state, LinkProblem::MissingName, u"C", u"B", false},
        {"#v=1&p1=C&p1=E&p2=D", LinkProblem::RepeatedField, u"A", u"D", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        Game game;
        game.Names(u"A", u"B");
        const GameRandom::State before = game.random.Save();
        const Watch::Opened opened = game.watch.Open(game.form, c.link);
        EXPECT_EQ(opened.problem, c.problem);
        EXPECT_EQ(opened.battle, c.battle);
        if (c.battle) {
            EXPECT_EQ(game.random.Save(), *ReadState(state));
        } else {
            EXPECT_EQ(game.random.Save(), before);  // the chance untouched
        }
        EXPECT_EQ(opened.message, window::LinkProblemText(c.problem));
        EXPECT_FALSE(opened.message.empty());
        EXPECT_EQ(game.fake.Text(Ctl::lblPlayerName, 0), c.p1);
        EXPECT_EQ(game.fake.Text(Ctl::lblPlayerName, 1), c.p2);
    }
    EXPECT_EQ(window::LinkProblemText(LinkProblem::NameTooLong), u"リンクの名前が長すぎます（256文字まで）。");

    // Names alone; nothing at all.
    Game game;
    EXPECT_EQ(game.watch.Open(game.form, "#v=1&p2=%E3%81%AF").message, window::kNamesOpened);
    EXPECT_EQ(game.fake.Text(Ctl::lblPlayerName, 1), u"は");
    EXPECT_EQ(game.watch.Open(game.form, " \n").message, window::kNothingInLink);
}

// No link opens while a battle is told: the sheet and the chance stay.
TEST(Link, NoneOpensDuringABattle)
{
    Game game;
    game.Names(u"A", u"B");
    Watch::Opened opened;
    game.fake.onHold = [&](std::int32_t) {
        if (opened.message.empty()) {
            opened = game.watch.Open(game.form, "#v=1&p1=C&p2=D&r=" + std::string(64, 'a'));
        }
    };
    game.watch.Start(game.form);
    EXPECT_EQ(opened.message, window::kBusyWithBattle);
    EXPECT_FALSE(opened.entered);
    EXPECT_EQ(game.fake.Text(Ctl::lblPlayerName, 0), u"A");
}

// A league's match shown on the sheet goes as a started battle does: at the
// pace chosen (結果へ: no hold at all), the same texts as that chance started
// by hand, its link the battle's afterwards, and no link opened meanwhile. A
// match the sheet refuses (during a battle) leaves the link as it was.
TEST(Link, ALeaguesMatchIsToldAndSharedAsAStartedBattle)
{
    Game started;
    started.Names(u"ABCD", u"はなこ");
    const GameRandom::State chance = started.random.Save();
    const auto setupBoxes = static_cast<long>(started.view.boxes.size());
    started.watch.Start(started.form);
    const std::vector<std::u16string> told(started.view.boxes.begin() + setupBoxes, started.view.boxes.end());

    Game shown(Pace::Result);
    shown.Names(u"X", u"Y");
    shown.watch.Start(shown.form);
    ASSERT_TRUE(shown.fake.Visible(Ctl::cmdBack));
    const std::u16string before = shown.watch.Link().address;
    shown.fake.holds.clear();
    shown.view.boxes.clear();
    ASSERT_TRUE(shown.watch.ShowBattle(shown.form, {u"ABCD", u"はなこ"}, chance));
    EXPECT_TRUE(shown.fake.holds.empty());
    ASSERT_GE(shown.view.boxes.size(), told.size());
    EXPECT_EQ(std::vector<std::u16string>(shown.view.boxes.end() - static_cast<long>(told.size()), shown.view.boxes.end()),
              told);
    EXPECT_TRUE(shown.watch.Link().battle);
    EXPECT_EQ(shown.watch.Link().address, started.watch.Link().address);
    EXPECT_NE(shown.watch.Link().address, before);

    // At the game's pace, the link menu and another match wait for the end.
    Game paced;
    Watch::Opened opened;
    bool again = true;
    paced.fake.onHold = [&](std::int32_t) {
        if (opened.message.empty()) {
            EXPECT_TRUE(paced.watch.Busy());
            opened = paced.watch.Open(paced.form, "#v=1&p1=C&p2=D");
            again = paced.watch.ShowBattle(paced.form, {u"E", u"F"}, chance);
        }
    };
    ASSERT_TRUE(paced.watch.ShowBattle(paced.form, {u"ABCD", u"はなこ"}, chance));
    EXPECT_EQ(opened.message, window::kBusyWithBattle);
    EXPECT_FALSE(again);
    EXPECT_EQ(paced.fake.Text(Ctl::lblPlayerName, 0), u"ABCD");
    EXPECT_EQ(paced.watch.Link().address, started.watch.Link().address);
}

}  // namespace
}  // namespace marovane::testing
