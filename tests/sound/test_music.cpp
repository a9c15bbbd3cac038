// What the game sends to its music device: the exact command strings of a
// tune start, a stop, the loop check, and the folder the tunes live in.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <filesystem>

#include "sound/music.h"
#include "sound/recording_mci.h"

namespace marovane::sound {
namespace {

using Strings = std::vector<std::string>;

TEST(PlayMidi, StartsATuneAfterStoppingAndClosingTheOldOne) {
    RecordingMci mci;
    PlayMidi(mci, "/opt/marovane/data/bgm2.mid");
    EXPECT_EQ(mci.Commands(), (Strings{"stop midifile ", "close midifile",
                                       "open \"/opt/marovane/data/bgm2.mid\" type sequencer alias midifile",
                                       "play midifile from 0"}));
    // None of them asks for an answer.
    for (const auto& call : mci.calls) {
        EXPECT_FALSE(call.hadBuffer) << call.command;
        EXPECT_EQ(call.bufferLength, 0u) << call.command;
    }
}

TEST(PlayMidi, EmptyPathOnlyStopsAndCloses) {
    RecordingMci mci;
    PlayMidi(mci, "");
    EXPECT_EQ(mci.Commands(), (Strings{"stop midifile ", "close midifile"}));
}

TEST(PlayMidi, PathIsQuotedAsItIs) {
    RecordingMci mci;
    PlayMidi(mci, "/home/ゆき/My \"Games\"/data/bgm1.mid");
    ASSERT_EQ(mci.calls.size(), 4u);
    EXPECT_EQ(mci.calls[2].command,
              "open \"/home/ゆき/My \"Games\"/data/bgm1.mid\" type sequencer alias midifile");
}

// The loop check, for each answer the device may give to the status query.
struct LoopCase {
    const char* name;
    RecordingMci::Reply status;
    bool restarts;
};

class CheckLoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(CheckLoopTest, RestartsOnlyATuneThatHasStopped) {
    RecordingMci mci;
    mci.statusReplies.push_back(GetParam().status);
    CheckLoop(mci);
    ASSERT_FALSE(mci.calls.empty());
    EXPECT_EQ(mci.calls[0].command, "status midifile mode");
    EXPECT_TRUE(mci.calls[0].hadBuffer);
    EXPECT_EQ(mci.calls[0].bufferLength, 15u);
    Strings expected{"status midifile mode"};
    if (GetParam().restarts) expected.push_back("play midifile from 0");
    EXPECT_EQ(mci.Commands(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CheckLoopTest,
    ::testing::Values(LoopCase{"Stopped", {kMciOk, "stopped"}, true},
                      LoopCase{"StoppedInCapitals", {kMciOk, "STOPPED"}, true},
                      LoopCase{"StoppedMixedCase", {kMciOk, "Stopped"}, true},
                      LoopCase{"Playing", {kMciOk, "playing"}, false},
                      LoopCase{"Paused", {kMciOk, "paused"}, false},
                      LoopCase{"Seeking", {kMciOk, "seeking"}, false},
                      LoopCase{"ShortAnswer", {kMciOk, "stop"}, false},
                      // A missing file: the open failed, nothing is open.
                      LoopCase{"NoTuneOpen", {kMciInvalidDeviceName, ""}, false},
                      LoopCase{"NoTuneOpenEvenIfTextSaysStopped", {kMciInvalidDeviceName, "stopped"}, false},
                      // Any other failure is not "nothing open": the buffer is
                      // still read, and holds no answer.
                      LoopCase{"OtherFailure", {261, ""}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckLoop, TuneStartStopAndRestartAfterItsEnd) {
    RecordingMci mci;
    PlayMidi(mci, "/g/data/bgm1.mid");
    mci.statusReplies = {{kMciOk, "playing"}, {kMciOk, "stopped"}, {kMciOk, "playing"}};
    CheckLoop(mci);  // still playing
    CheckLoop(mci);  // ran to its end: played again
    CheckLoop(mci);  // playing again
    PlayMidi(mci, "");
    CheckLoop(mci);  // closed: the device says nothing is open
    EXPECT_EQ(mci.Commands(),
              (Strings{"stop midifile ", "close midifile",
                       "open \"/g/data/bgm1.mid\" type sequencer alias midifile", "play midifile from 0",
                       "status midifile mode", "status midifile mode", "play midifile from 0",
                       "status midifile mode", "stop midifile ", "close midifile",
                       "status midifile mode"}));
}

#ifdef _WIN32
TEST(AppPath, IsTheFolderOfTheRunningProgram) {
    std::string folder = AppPath();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_NE(folder.substr(0, folder.size() - 1).back(), '\\');
    wchar_t self[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::filesystem::path(std::u8string(folder.begin(), folder.end())),
              std::filesystem::path(self).parent_path() / "");
}

TEST(FolderOf, KeepsOneTrailingBackslash) {
    EXPECT_EQ(FolderOf("C:\\Program Files\\Marovane\\marovane.exe"), "C:\\Program Files\\Marovane\\");
    EXPECT_EQ(FolderOf("C:\\marovane.exe"), "C:\\");  // a drive's root is not doubled
    EXPECT_EQ(FolderOf("D:\\ゲーム\\マロヴァーネ\\marovane.exe"), "D:\\ゲーム\\マロヴァーネ\\");
    EXPECT_EQ(FolderOf("\\\\server\\share\\marovane.exe"), "\\\\server\\share\\");
    EXPECT_EQ(FolderOf("marovane.exe"), "");
}
#else
TEST(AppPath, IsTheFolderOfTheRunningProgram) {
    std::string folder = AppPath();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_NE(folder.substr(0, folder.size() - 1).back(), '/');
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(std::filesystem::path(folder), self.parent_path() / "");
}
#endif

TEST(TunePath, IsInTheDataFolderBesideTheProgram) {
#ifdef _WIN32
    EXPECT_EQ(TunePath("bgm1.mid"), AppPath() + "data\\bgm1.mid");
#else
    EXPECT_EQ(TunePath("bgm1.mid"), AppPath() + "data/bgm1.mid");
#endif
}

TEST(FolderOf, KeepsOneTrailingSeparator) {
    EXPECT_EQ(FolderOf("/usr/games/marovane"), "/usr/games/");
    EXPECT_EQ(FolderOf("/marovane"), "/");  // the root folder is not doubled
    EXPECT_EQ(FolderOf("/home/ゆき/My Games/marovane"), "/home/ゆき/My Games/");
    EXPECT_EQ(FolderOf("marovane"), "");
}

}  // namespace
}  // namespace marovane::sound
