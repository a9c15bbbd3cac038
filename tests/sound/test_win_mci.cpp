// The system's own music device on Windows, driven with the game's command
// strings: a tune in a folder with a Japanese name and a space is opened,
// played, stopped, restarted by the loop check and closed; a missing file
// leaves the loop check idle.
//
// Wine runs these as well. Where Wine and Windows answer differently (an
// alias that is not open: 263 on Windows, 281 on Wine) only what both share
// is checked: the query fails, and the loop check does nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sound/mci_command.h"
#include "sound/music.h"
#include "sound/win_mci.h"

namespace marovane::sound {
namespace {

namespace fs = std::filesystem;

// The real device, with a record of every command the game sent it.
class RecordedWinMci final : public Mci {
public:
    std::uint32_t SendString(std::string_view command, char* returnBuffer,
                             std::uint32_t bufferLength) override {
        commands.emplace_back(command);
        return device.SendString(command, returnBuffer, bufferLength);
    }
    WinMci device;
    std::vector<std::string> commands;
};

std::string Utf8(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The mode as the loop check asks for it: sixteen spaces, fifteen declared.
struct Mode {
    std::uint32_t result;
    std::string text;
};
Mode StatusMode(Mci& mci) {
    std::array<char, 16> buffer;
    buffer.fill(' ');
    Mode mode;
    mode.result = mci.SendString("status midifile mode", buffer.data(), 15);
    const void* end = std::memchr(buffer.data(), '\0', 15);
    EXPECT_NE(end, nullptr) << "the answer is not terminated within its declared length";
    if (end != nullptr) mode.text.assign(buffer.data(), static_cast<const char*>(end) - buffer.data());
    return mode;
}

class WinMciTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
        folder_ = fs::path(temp) / (L"マロヴァーネ テスト " + std::to_wstring(::GetCurrentProcessId()));
        fs::create_directories(folder_ / L"data");
        fs::copy_file(fs::path(MAROVANE_TUNES_DIR) / "bgm2.mid", folder_ / L"data" / L"bgm2.mid",
                      fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        PlayMidi(mci_, "");
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
    RecordedWinMci mci_;
};

TEST_F(WinMciTest, TuneInAJapaneseFolderPlaysStopsLoopsAndCloses) {
    const std::string tune = Utf8(folder_ / L"data" / L"bgm2.mid");
    EXPECT_EQ(mci_.SendString("open \"" + tune + "\" type sequencer alias midifile", nullptr, 0), kMciOk);
    EXPECT_EQ(mci_.SendString("play midifile from 0", nullptr, 0), kMciOk);
    Mode mode = StatusMode(mci_);
    EXPECT_EQ(mode.result, kMciOk);
    EXPECT_EQ(mode.text, "playing");

    // Running, the loop check leaves it alone.
    mci_.commands.clear();
    CheckLoop(mci_);
    EXPECT_EQ(mci_.commands, (std::vector<std::string>{"status midifile mode"}));

    EXPECT_EQ(mci_.SendString("stop midifile ", nullptr, 0), kMciOk);
    mode = StatusMode(mci_);
    EXPECT_EQ(mode.result, kMciOk);
    EXPECT_EQ(mode.text, "stopped");

    // Stopped, the loop check plays it again from the start.
    mci_.commands.clear();
    CheckLoop(mci_);
    EXPECT_EQ(mci_.commands, (std::vector<std::string>{"status midifile mode", "play midifile from 0"}));
    EXPECT_EQ(StatusMode(mci_).text, "playing");

    // Closed: the query fails (263 on Windows, 281 on Wine) and the loop
    // check does nothing more.
    PlayMidi(mci_, "");
    mode = StatusMode(mci_);
    EXPECT_NE(mode.result, kMciOk);
    mci_.commands.clear();
    CheckLoop(mci_);
    EXPECT_EQ(mci_.commands, (std::vector<std::string>{"status midifile mode"}));
}

TEST_F(WinMciTest, PlayMidiReplacesTheOpenTune) {
    const std::string tune = Utf8(folder_ / L"data" / L"bgm2.mid");
    PlayMidi(mci_, tune);
    EXPECT_EQ(StatusMode(mci_).text, "playing");
    // A second start of the same alias closes the first device: no
    // "already open" refusal, and it plays.
    PlayMidi(mci_, tune);
    Mode mode = StatusMode(mci_);
    EXPECT_EQ(mode.result, kMciOk);
    EXPECT_EQ(mode.text, "playing");
}

TEST_F(WinMciTest, MissingFileLeavesTheLoopCheckIdle) {
    const std::string missing = Utf8(folder_ / L"data" / L"bgm9.mid");
    EXPECT_EQ(mci_.SendString("open \"" + missing + "\" type sequencer alias midifile", nullptr, 0),
              kMciFileNotFound);
    EXPECT_NE(mci_.SendString("play midifile from 0", nullptr, 0), kMciOk);
    EXPECT_NE(StatusMode(mci_).result, kMciOk);
    mci_.commands.clear();
    CheckLoop(mci_);
    EXPECT_EQ(mci_.commands, (std::vector<std::string>{"status midifile mode"}));
}

TEST_F(WinMciTest, AnswerNeverRunsPastTheDeclaredLength) {
    const std::string tune = Utf8(folder_ / L"data" / L"bgm2.mid");
    PlayMidi(mci_, tune);
    // "playing" needs eight places with its terminator; four are declared.
    std::array<char, 8> buffer;
    buffer.fill('#');
    // Windows refuses the query (268); Wine answers with the text cut short.
    // Both keep to the declared length with a terminator.
    mci_.SendString("status midifile mode", buffer.data(), 4);
    EXPECT_NE(std::memchr(buffer.data(), '\0', 4), nullptr);
    EXPECT_EQ(std::string(buffer.data() + 4, 4), "####");
    // No buffer at all is fine too.
    EXPECT_EQ(mci_.SendString("status midifile mode", nullptr, 0), kMciOk);
}

TEST(Utf8Wide, RoundTripsJapaneseAndSurrogatePairs) {
    const std::string text = "C:\\ゲーム\\マロヴァーネ 𠮷\\data\\bgm1.mid";
    const std::wstring wide = WideFromUtf8(text);
    EXPECT_EQ(wide, L"C:\\ゲーム\\マロヴァーネ 𠮷\\data\\bgm1.mid");
    EXPECT_EQ(Utf8FromWide(wide), text);
    EXPECT_EQ(WideFromUtf8(""), L"");
}

}  // namespace
}  // namespace marovane::sound
