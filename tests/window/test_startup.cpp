// The start-up order, written once for every front end: the data made, the
// maker's splash and the title one after the other, then the main window,
// loaded and shown, with a shared link's names already entered; and a close
// at any moment of it ending the program at once with status 0.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "fake_view.h"
#include "sound/recording_mci.h"

namespace marovane::testing {
namespace {

using window::Ctl;

class FakeMainWindow final : public app::MainWindow {
public:
    explicit FakeMainWindow(std::vector<std::string>& log) : log_(log) {}
    void Attach(window::Form1& flow) override
    {
        log_.push_back("attach");
        this->flow = &flow;
    }
    void Show() override
    {
        log_.push_back("show " + std::string(view.caption.empty() ? "unloaded" : "loaded"));
        if (onShow) {
            onShow();
        }
    }
    void SetCaption(const std::u16string& text) override { view.SetCaption(text); }
    void SetText(window::ControlId label, const std::u16string& text) override { view.SetText(label, text); }
    void SetEnabled(window::ControlId button, bool on) override { view.SetEnabled(button, on); }
    void SetVisible(window::ControlId button, bool on) override { view.SetVisible(button, on); }
    void SetFocus(window::ControlId button) override { view.SetFocus(button); }
    std::u16string AskName(std::u16string_view prompt, std::u16string_view title,
                           const std::u16string& preset) override
    {
        return view.AskName(prompt, title, preset);
    }
    void Announce(const std::u16string& text) override { view.Announce(text); }
    void Repaint() override { view.Repaint(); }
    void Hold(std::int32_t ms) override { view.Hold(ms); }
    void SetMusicCheck(bool on) override { view.SetMusicCheck(on); }
    void End() override { view.End(); }

    FakeView view;
    window::Form1* flow = nullptr;
    std::function<void()> onShow;  // events that run while the window shows

private:
    std::vector<std::string>& log_;
};

class FakePlatform final : public app::Platform {
public:
    bool ShowStartWindow(app::StartWindow which, int ms) override
    {
        log.push_back((which == app::StartWindow::frmInit ? "frmInit " : "frmTitle ") + std::to_string(ms));
        return true;
    }
    std::unique_ptr<app::MainWindow> MakeMainWindow() override
    {
        log.push_back("make");
        auto window = std::make_unique<FakeMainWindow>(log);
        made = window.get();
        if (onMake) {
            onMake(*window);
        }
        return window;
    }
    int Run() override { return 0; }

    std::vector<std::string> log;
    FakeMainWindow* made = nullptr;
    std::function<void(FakeMainWindow&)> onMake;
};

TEST(StartUp, SplashTitleThenTheMainWindowWithTheLinksNames)
{
    FakePlatform platform;
    sound::RecordingMci mci;
    ListedRandom random{{0.5f}};
    const auto session = app::Open(platform, mci, random, 3000, {u"", u"はなこ"});
    EXPECT_EQ(platform.log, (std::vector<std::string>{"frmInit 3000", "frmTitle 3000", "make", "attach", "show loaded"}));
    const FakeView& view = platform.made->view;
    EXPECT_EQ(view.Text(Ctl::lblPlayerName, 0), u"");
    EXPECT_EQ(view.Text(Ctl::lblPlayerName, 1), u"はなこ");
    EXPECT_EQ(view.Text(Ctl::lblStatus, 9), u"キレのある踊り");
    EXPECT_FALSE(view.Enabled(Ctl::cmdStart));
    EXPECT_EQ(session->Form().DispMode(), 0);
}

// A front end on a clock of its own, closed `closeAt` ms after the start:
// each start-up window takes its whole time unless the close comes first
// (or in the same turn as its timer, which the front end must count as a
// close); the main window takes 1 ms to show, and its toolkit runs events
// meanwhile (as a Wayland client does); then the event loop runs. Like a
// real loop, Run waits for ever when the end came before it started: it
// returns kHung then.
class ClockPlatform final : public app::Platform {
public:
    static constexpr int kHung = -1;

    explicit ClockPlatform(int closeAt) : closeAt_(closeAt) {}

    bool ShowStartWindow(app::StartWindow which, int ms) override
    {
        log.push_back(which == app::StartWindow::frmInit ? "frmInit" : "frmTitle");
        if (closeAt_ <= now + ms) {
            now = closeAt_;
            return false;
        }
        now += ms;
        return true;
    }
    std::unique_ptr<app::MainWindow> MakeMainWindow() override
    {
        auto window = std::make_unique<FakeMainWindow>(log);
        made = window.get();
        window->onShow = [this] {
            now += 1;
            if (closeAt_ <= now) {
                made->flow->Form_Unload();
                ended = made->view.ended;
            }
        };
        return window;
    }
    int Run() override
    {
        log.push_back("run");
        if (made->view.ended > 0) {
            return kHung;
        }
        now = closeAt_;
        made->flow->Form_Unload();
        ended = made->view.ended;
        return ended > 0 ? 0 : kHung;
    }

    int now = 0;
    std::vector<std::string> log;
    // The main window, while it lives (the session that owns it is gone
    // once Main returns), and how often it had ended the program by then.
    FakeMainWindow* made = nullptr;
    int ended = 0;

private:
    int closeAt_;
};

TEST(StartUp, ACloseAtAnyMomentEndsTheProgramAtOnceWithStatus0)
{
    constexpr int kSplash = 3000;
    using Log = std::vector<std::string>;
    const Log splash{"frmInit"};
    const Log title{"frmInit", "frmTitle"};
    const Log closedAsItShows{"frmInit", "frmTitle", "attach", "show loaded"};
    const Log inTheLoop{"frmInit", "frmTitle", "attach", "show loaded", "run"};
    struct Case {
        int closeAt;
        const Log& log;
    };
    const Case cases[] = {
        {0, splash},
        {kSplash - 1, splash},
        {kSplash, splash},  // the splash's timer and the close in one turn
        {kSplash + 1, title},
        {2 * kSplash - 1, title},
        {2 * kSplash, title},  // the switch to the main window
        {2 * kSplash + 1, closedAsItShows},
        {2 * kSplash + 2, inTheLoop},
        {60000, inTheLoop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "closed at " << c.closeAt << " ms");
        ClockPlatform platform(c.closeAt);
        sound::RecordingMci mci;
        EXPECT_EQ(app::Main(platform, mci, kSplash), 0);
        EXPECT_EQ(platform.log, c.log);
        EXPECT_EQ(platform.now, c.closeAt);  // no window opened after the close
        const std::vector<std::string> commands = mci.Commands();
        if (platform.made == nullptr) {
            EXPECT_TRUE(commands.empty());
            continue;
        }
        EXPECT_EQ(platform.ended, 1);
        ASSERT_GE(commands.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(commands.end() - 2, commands.end()),
                  (std::vector<std::string>{"stop midifile ", "close midifile"}));
    }
}

// A main window closed while it loads (its toolkit ran events then) is not
// shown.
TEST(StartUp, AMainWindowClosedWhileItLoadsIsNeverShown)
{
    FakePlatform platform;
    platform.onMake = [](FakeMainWindow& window) {
        window.view.onAnnounce = [&window](const std::u16string&) { window.flow->Form_Unload(); };
    };
    sound::RecordingMci mci;
    ListedRandom random{{0.5f}};
    const auto session = app::Open(platform, mci, random, 3000, {u"たろう", u""});
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->Form().Ending());
    EXPECT_EQ(platform.log, (std::vector<std::string>{"frmInit 3000", "frmTitle 3000", "make", "attach"}));
}

}  // namespace
}  // namespace marovane::testing
