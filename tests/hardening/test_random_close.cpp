// Closing the window at random moments, many times over, with the game's
// real music device playing its real tunes (rendered here, so what is heard
// can be measured): during start-up (the two start-up windows, the
// synthesiser still loading), on the setup face, and at any hold of a
// battle. Every time the event loop ends with status 0, nothing more is
// played after the close, no tune is left open and the music falls silent.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qt/platform.h"
#include "fakes.h"
#include "game/profile.h"
#include "game/random.h"
#include "sound/fluid_mci.h"
#include "sound/music.h"
#include "qt/form1_window.h"

namespace marovane::testing {
namespace {

using Form1 = GameWindow;

// The rendered level below which nobody hears the music: -60 dBFS. (How
// long the reverb's echo lingers below that differs between FluidSynth
// versions.)
constexpr double kInaudible = 1e-3;

sound::FluidMciOptions Offline()
{
    sound::FluidMciOptions options;
    options.renderExternally = true;
    return options;
}

double RenderRms(sound::FluidMci& mci, double seconds)
{
    constexpr int kBlock = 512;
    float left[kBlock], right[kBlock];
    double sum = 0;
    const long frames = std::lround(seconds * mci.sampleRate());
    for (long done = 0; done < frames; done += kBlock) {
        mci.Render(left, right, kBlock);
        for (int i = 0; i < kBlock; ++i) {
            sum += double(left[i]) * left[i] + double(right[i]) * right[i];
        }
    }
    return std::sqrt(sum / (2.0 * double(frames)));
}

int StatusResult(sound::Mci& mci)
{
    char mode[16] = {};
    return static_cast<int>(mci.SendString("status midifile mode", mode, sizeof mode));
}

// What the music did by the time the window was gone.
struct MusicAfter {
    int status = -1;            // the device's answer to a status query
    double levelBefore = 0;     // just before the close
    double levelAfter = 1;      // once the reverb's short echo has died away
};

// Hands every command to the device; notes how loud the music was at the
// close and, when destroyed with the window's session, what is left.
class ClosingProbe final : public sound::Mci {
public:
    explicit ClosingProbe(MusicAfter& after) : after_(after) { device_.WaitUntilLoaded(); }
    ~ClosingProbe() override { Finish(); }

    std::uint32_t SendString(std::string_view command, char* buffer, std::uint32_t length) override
    {
        return device_.SendString(command, buffer, length);
    }
    void NoteLevel() { after_.levelBefore = std::max(after_.levelBefore, RenderRms(device_, 0.1)); }
    void Finish()
    {
        if (finished_) {
            return;
        }
        finished_ = true;
        device_.WaitUntilLoaded();
        after_.status = StatusResult(device_);
        RenderRms(device_, 0.5);
        after_.levelAfter = RenderRms(device_, 0.2);
    }

private:
    MusicAfter& after_;
    sound::FluidMci device_{Offline()};
    bool finished_ = false;
};

// Fake time for the holds: each hold is over at once, and the close comes
// in the middle of hold number `closeAt` (counted over the whole session),
// the way a click on the close box arrives while a hold is running.
class ClosingPacer final : public qt::Pacer {
public:
    void Wait(std::int32_t ms) override
    {
        if (ms <= 0) {
            return;
        }
        if (cancelled) {
            ++waitsAfterClose;
            return;
        }
        if (holds++ == closeAt && onClose) {
            onClose();
        }
    }
    void Cancel() override { cancelled = true; }

    int closeAt = -1;
    int holds = 0;
    int waitsAfterClose = 0;
    bool cancelled = false;
    std::function<void()> onClose;
};

// One session: two names, a battle, Back, a new name for Player2, a second
// battle, Back. The close comes at setup moment `setupClose` (0..4: before
// the first name, after each name, after each Back) or, if that is -1, at
// hold `holdClose` of the battles.
struct SessionResult {
    int exitStatus = -1;
    bool ending = false;
    QString boxAtClose, boxAfter;
    bool backAtClose = false, backAfter = false;
    int waitsAfterClose = 0;
    bool timerActive = true;
};

SessionResult PlaySession(int setupClose, int holdClose, std::uint64_t seed, MusicAfter& music)
{
    GameData data;
    data.InitData();
    GameRandom random(seed);
    SessionResult result;
    {
        ClosingProbe mci(music);
        ClosingPacer pacer;
        Form1 form(data, random, mci, pacer, QStringLiteral("1.00"));
        form.show();
        auto* box = form.findChild<QLabel*>(QStringLiteral("lblJikkyou"));
        auto* back = form.findChild<QPushButton*>(QStringLiteral("cmdBack"));
        auto close = [&] {
            mci.NoteLevel();
            result.boxAtClose = box->text();
            result.backAtClose = back->isVisible();
            // The close box, as the window system delivers it.
            QTimer::singleShot(0, &form, &QWidget::close);
            QApplication::processEvents();
        };
        pacer.closeAt = setupClose < 0 ? holdClose : -1;
        pacer.onClose = close;

        QTimer::singleShot(0, &form, [&] {
            int setupMoment = 0;
            // Runs one player action unless the window has been closed;
            // after it, this may be the moment to close.
            auto act = [&](const std::function<void()>& action, bool setupMomentAfter) {
                if (form.Ending()) {
                    return;
                }
                action();
                if (setupMomentAfter && !form.Ending() && setupMoment++ == setupClose) {
                    close();
                }
            };
            auto name = [&](int player, const QString& text) {
                return [&form, player, text] {
                    AnswerNameDialog(form.findChild<QPushButton*>(QStringLiteral("cmdInputName(%1)").arg(player)),
                                     text);
                };
            };
            auto click = [&form](const char* button) {
                return [&form, button] { form.findChild<QPushButton*>(QLatin1String(button))->click(); };
            };
            act([] {}, true);
            act(name(0, QStringLiteral("ABCD")), true);
            act(name(1, QStringLiteral(u"はなこ")), true);
            act(click("cmdStart"), false);
            act(click("cmdBack"), true);
            act(name(1, QStringLiteral(u"〜ナナ～")), false);
            act(click("cmdStart"), false);
            act(click("cmdBack"), true);
            if (!form.Ending()) {
                close();  // the moment chosen lay beyond the session
            }
        });
        QTimer::singleShot(30000, [] { QCoreApplication::exit(99); });  // never hang
        result.exitStatus = QApplication::exec();
        result.ending = form.Ending();
        result.boxAfter = box->text();
        result.backAfter = back->isVisible();
        result.waitsAfterClose = pacer.waitsAfterClose;
        result.timerActive = form.findChild<QTimer*>(QStringLiteral("BGM_Check"))->isActive();
    }
    return result;
}

TEST(RandomClose, DuringSetupAndBattle)
{
    std::mt19937 pick(20260212);
    constexpr int kSessions = 60;
    int loud = 0;
    for (int run = 0; run < kSessions; ++run) {
        // One close in six on the setup face, the rest at any of the ~30
        // holds of the two battles.
        const bool setup = pick() % 6 == 0;
        const int setupClose = setup ? static_cast<int>(pick() % 5) : -1;
        const int holdClose = setup ? -1 : static_cast<int>(pick() % 32);
        SCOPED_TRACE("run " + std::to_string(run) + ": setup moment " + std::to_string(setupClose) +
                     ", hold " + std::to_string(holdClose));
        MusicAfter music;
        const SessionResult r = PlaySession(setupClose, holdClose, 1000 + run, music);

        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_TRUE(r.ending);
        // Nothing was played after the close: no more holds, the box and the
        // back button exactly as they were.
        EXPECT_EQ(r.waitsAfterClose, 0);
        EXPECT_EQ(r.boxAfter, r.boxAtClose);
        EXPECT_EQ(r.backAfter, r.backAtClose);
        EXPECT_FALSE(r.timerActive);
        // No tune open and nothing to hear.
        EXPECT_EQ(music.status, static_cast<int>(sound::kMciInvalidDeviceName));
        EXPECT_LT(music.levelAfter, kInaudible);
        loud += music.levelBefore > kInaudible ? 1 : 0;
    }
    // The silence afterwards means something only if music was heard before.
    EXPECT_GT(loud, kSessions / 2);
}

// A device that loads in the background as the game's own does, so a close
// can come before the synthesiser is ready.
class StartUpProbe final : public sound::Mci {
public:
    explicit StartUpProbe(MusicAfter& after) : after_(after) {}
    ~StartUpProbe() override
    {
        device_.WaitUntilLoaded();
        after_.status = StatusResult(device_);
        RenderRms(device_, 0.5);
        after_.levelAfter = RenderRms(device_, 0.2);
    }
    std::uint32_t SendString(std::string_view command, char* buffer, std::uint32_t length) override
    {
        return device_.SendString(command, buffer, length);
    }

private:
    MusicAfter& after_;
    sound::FluidMci device_{Offline()};
};

TEST(RandomClose, DuringStartUp)
{
    std::mt19937 pick(20260213);
    constexpr int kSplashMs = 60;
    for (int run = 0; run < 30; ++run) {
        // Anywhere from the first start-up window to the setup face.
        const int closeAfterMs = static_cast<int>(pick() % (2 * kSplashMs + 120));
        SCOPED_TRACE("run " + std::to_string(run) + ": close after " + std::to_string(closeAfterMs) + " ms");
        MusicAfter music;
        qt::Shell shell;
        shell.splashMs = kSplashMs;
        shell.makeMci = [&music] { return std::make_unique<StartUpProbe>(music); };

        // Closes whatever window of the game is up, and keeps doing so: a
        // close that hits a start-up window ends the game there.
        QObject context;
        QTimer closer;
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, &context, [] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->isVisible()) {
                    window->close();
                }
            }
        });
        QTimer::singleShot(closeAfterMs, &context, [&closer] { closer.start(); });
        QTimer::singleShot(30000, &context, [] { QCoreApplication::exit(99); });  // never hang
        const int status = qt::RunGame(shell);
        closer.stop();

        EXPECT_EQ(status, 0);
        EXPECT_EQ(music.status, static_cast<int>(sound::kMciInvalidDeviceName));
        EXPECT_LT(music.levelAfter, kInaudible);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
        }
    }
}

}  // namespace
}  // namespace marovane::testing
