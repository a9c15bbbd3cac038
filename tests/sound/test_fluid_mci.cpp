// The FluidSynth music device on a machine without a sound card: the
// commands, their errors, awkward paths, and the sound it makes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "render_helpers.h"
#include "smf_builder.h"
#include "sound/mci_command.h"
#include "sound/music.h"

namespace marovane::sound {
namespace {

using testing::Mode;
using testing::RenderRms;

std::string OpenCommand(const std::string& path) {
    return "open \"" + path + "\" type sequencer alias midifile";
}

class FluidMciTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mci_.WaitUntilLoaded(), FluidMci::Output::External)
            << "a General MIDI SoundFont is needed (tools/setup-deps installs one)";
        tune_ = (dir_.path() / "tune.mid").string();
        testing::WriteFile(tune_, testing::OneNoteTune(4));  // two seconds
    }
    std::uint32_t Send(const std::string& command) { return mci_.SendString(command, nullptr, 0); }

    testing::TempDir dir_;
    FluidMci mci_{testing::OfflineOptions()};
    std::string tune_;
};

TEST_F(FluidMciTest, OpenPlayStopCloseAndOpenAgain) {
    EXPECT_EQ(Mode(mci_), std::make_pair(kMciInvalidDeviceName, std::string()));
    ASSERT_EQ(Send(OpenCommand(tune_)), kMciOk);
    EXPECT_EQ(Mode(mci_), std::make_pair(kMciOk, std::string("stopped")));
    EXPECT_LT(RenderRms(mci_, 0.2), testing::kSilence);  // open alone plays nothing

    ASSERT_EQ(Send("play midifile from 0"), kMciOk);
    EXPECT_EQ(Mode(mci_), std::make_pair(kMciOk, std::string("playing")));
    double playing = RenderRms(mci_, 0.5);
    EXPECT_GT(playing, 0.001);
    EXPECT_EQ(Mode(mci_).second, "playing");

    // Stopping cuts the note at once: only the reverb's short echo is left,
    // and within a tenth of a second nobody hears anything. (How long the
    // echo lingers below that differs between FluidSynth versions.)
    ASSERT_EQ(Send("stop midifile "), kMciOk);
    EXPECT_EQ(Mode(mci_).second, "stopped");
    EXPECT_LT(RenderRms(mci_, 0.1), playing / 5);
    EXPECT_LT(RenderRms(mci_, 0.4), testing::kInaudible);

    ASSERT_EQ(Send("close midifile"), kMciOk);
    EXPECT_EQ(Mode(mci_).first, kMciInvalidDeviceName);
    for (const char* command : {"play midifile from 0", "stop midifile ", "close midifile"}) {
        EXPECT_EQ(Send(command), kMciInvalidDeviceName) << command;
    }

    ASSERT_EQ(Send(OpenCommand(tune_)), kMciOk);
    EXPECT_EQ(Send(OpenCommand(tune_)), kMciDuplicateAlias);
    ASSERT_EQ(Send("play midifile from 0"), kMciOk);
    EXPECT_GT(RenderRms(mci_, 0.5), 0.001);
}

TEST_F(FluidMciTest, SaysStoppedAsSoonAsTheTuneIsOverAndLoopsFromTheStart) {
    PlayMidi(mci_, tune_);
    // Render in tenths of a second until the device says the tune is over.
    double seconds = 0.0;
    while (Mode(mci_).second == "playing" && seconds < 10.0) {
        RenderRms(mci_, 0.1);
        seconds += 0.1;
    }
    EXPECT_NEAR(seconds, 2.0, 0.15);  // not the player's own grace time later
    EXPECT_EQ(Mode(mci_), std::make_pair(kMciOk, std::string("stopped")));
    // The loop check starts it again from the beginning.
    CheckLoop(mci_);
    EXPECT_EQ(Mode(mci_).second, "playing");
    EXPECT_GT(RenderRms(mci_, 0.5), 0.001);
}

TEST_F(FluidMciTest, UnplayableFilesFailToOpenAndLeaveNothingOpen) {
    auto write = [&](const char* name, const testing::Bytes& bytes) {
        auto path = (dir_.path() / name).string();
        testing::WriteFile(path, bytes);
        return path;
    };
    testing::Bytes corrupt = testing::OneNoteTune(4);
    corrupt.resize(corrupt.size() - 5);
    const struct {
        std::string path;
        std::uint32_t result;
    } cases[] = {
        {(dir_.path() / "missing.mid").string(), kMciFileNotFound},
        {write("empty.mid", {}), kMciInvalidFile},
        {write("corrupt.mid", corrupt), kMciInvalidFile},
        {write("text.mid", {'h', 'e', 'l', 'l', 'o'}), kMciInvalidFile},
        {dir_.path().string(), kMciInvalidFile},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Send(OpenCommand(c.path)), c.result) << c.path;
        EXPECT_EQ(Send("play midifile from 0"), kMciInvalidDeviceName) << c.path;
        // What the loop check sees: nothing open, so it stays idle.
        EXPECT_EQ(Mode(mci_).first, kMciInvalidDeviceName) << c.path;
    }
    EXPECT_LT(RenderRms(mci_, 0.2), testing::kSilence);
}

TEST_F(FluidMciTest, PathsWithSpacesJapaneseAndQuotesOpenTheFileNamed) {
    const char* folders[] = {"My Games", "マロヴァーン　音楽", "a \"quoted\" name",
                             "x\" type sequencer alias midifile"};
    for (const char* folder : folders) {
        auto path = dir_.path() / folder;
        std::filesystem::create_directory(path);
        testing::WriteFile(path / "bgm.mid", testing::OneNoteTune(4));
        PlayMidi(mci_, (path / "bgm.mid").string());
        EXPECT_EQ(Mode(mci_), std::make_pair(kMciOk, std::string("playing"))) << folder;
        EXPECT_GT(RenderRms(mci_, 0.3), 0.001) << folder;
    }
    // A folder named like the start of a path does not lead anywhere else.
    PlayMidi(mci_, (dir_.path() / "a \"quoted\" name" / "missing.mid").string());
    EXPECT_EQ(Mode(mci_).first, kMciInvalidDeviceName);
}

TEST_F(FluidMciTest, StatusAnswerNeverPassesTheDeclaredLength) {
    ASSERT_EQ(Send(OpenCommand(tune_)), kMciOk);
    // "stopped" and its terminator take eight characters.
    EXPECT_EQ(Mode(mci_, 8), std::make_pair(kMciOk, std::string("stopped")));
    char buffer[16];
    for (std::uint32_t declared : {0u, 1u, 7u}) {
        std::memset(buffer, '#', sizeof buffer);
        std::uint32_t result = mci_.SendString("status midifile mode", buffer, declared);
        EXPECT_EQ(result, declared == 0 ? kMciOk : kMciParamOverflow) << declared;
        // Nothing beyond the declared length is touched.
        for (std::uint32_t i = declared; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << declared;
    }
    EXPECT_EQ(mci_.SendString("status midifile mode", nullptr, 15), kMciOk);
}

TEST_F(FluidMciTest, UnknownCommandsAreErrors) {
    ASSERT_EQ(Send(OpenCommand(tune_)), kMciOk);
    ASSERT_EQ(Send("play midifile from 0"), kMciOk);
    for (const char* command : {"", "pause midifile", "stop midifile", "play midifile from 5",
                                "status midifile position", "close all", "open midifile"}) {
        EXPECT_EQ(Send(command), kMciUnrecognizedCommand) << command;
    }
    // The tune went on regardless.
    EXPECT_EQ(Mode(mci_).second, "playing");
}

TEST(FluidMciLoading, ATuneStartedWhileLoadingPlaysOnceReady) {
    testing::TempDir dir;
    auto tune = (dir.path() / "tune.mid").string();
    testing::WriteFile(tune, testing::OneNoteTune(4));
    FluidMci mci(testing::OfflineOptions());
    // No waiting: the commands are taken at once, whatever the loader does.
    PlayMidi(mci, tune);
    EXPECT_EQ(Mode(mci), std::make_pair(kMciOk, std::string("playing")));
    mci.WaitUntilLoaded();
    EXPECT_GT(RenderRms(mci, 0.5), 0.001);
}

TEST(FluidMciSilent, WithoutSoundFontCommandsWorkAndTheTuneTakesItsTime) {
    testing::TempDir dir;
    auto tune = (dir.path() / "tune.mid").string();
    testing::WriteFile(tune, testing::OneNoteTune(2));  // one second
    FluidMciOptions options = testing::OfflineOptions();
    options.soundFonts = {(dir.path() / "no-such.sf2").string()};
    FluidMci mci(options);
    EXPECT_EQ(mci.WaitUntilLoaded(), FluidMci::Output::Silent);
    EXPECT_EQ(mci.soundFont(), "");
    EXPECT_EQ(mci.SendString(OpenCommand((dir.path() / "missing.mid").string()), nullptr, 0), kMciFileNotFound);
    PlayMidi(mci, tune);
    EXPECT_EQ(Mode(mci).second, "playing");
    EXPECT_LT(RenderRms(mci, 0.1), testing::kSilence);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(Mode(mci).second, "stopped");
    CheckLoop(mci);
    EXPECT_EQ(Mode(mci).second, "playing");
}

TEST(FluidMciSoundFont, BrokenOnesAreSkippedAndLargeOnesAreTheLastResort) {
    testing::TempDir dir;
    auto broken = (dir.path() / "broken.sf2").string();
    testing::WriteFile(broken, {'R', 'I', 'F', 'F', 0, 0, 0, 0});
    FluidMciOptions options = testing::OfflineOptions();
    const std::string real = options.soundFonts[1];  // TimGM6mb, installed by tools/setup-deps
    options.soundFonts = {real, (dir.path() / "missing.sf2").string(), broken};
    options.smallSoundFontBytes = 1024 * 1024;  // makes the real one count as large
    FluidMci mci(options);
    EXPECT_EQ(mci.WaitUntilLoaded(), FluidMci::Output::External);
    EXPECT_EQ(mci.soundFont(), real);
}

// With the real audio drivers on this machine (none of which may start), the
// device reports nothing on stderr, from loading to closing.
TEST(FluidMciQuiet, NothingReachesStandardError) {
    testing::TempDir dir;
    auto tune = (dir.path() / "tune.mid").string();
    testing::WriteFile(tune, testing::OneNoteTune(1));
    auto captured = dir.path() / "stderr.txt";
    std::fflush(stderr);
    int saved = ::dup(2);
    FILE* sink = std::fopen(captured.c_str(), "w");
    ASSERT_NE(sink, nullptr);
    ::dup2(::fileno(sink), 2);
    FluidMci::Output output;
    {
        FluidMci mci;  // pulseaudio, alsa, sdl2
        output = mci.WaitUntilLoaded();
        PlayMidi(mci, tune);
        PlayMidi(mci, (dir.path() / "missing.mid").string());
        CheckLoop(mci);
        PlayMidi(mci, "");
    }
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(sink);
    EXPECT_TRUE(output == FluidMci::Output::Audio || output == FluidMci::Output::Silent);
    std::ifstream in(captured);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace marovane::sound
