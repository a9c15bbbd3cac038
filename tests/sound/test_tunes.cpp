// Each of our tunes rendered offline through the same player path the game
// uses: it sounds, it lasts the length its file says, and it ends cleanly.
#include <gtest/gtest.h>

#include "render_helpers.h"
#include "smf_builder.h"
#include "sound/midi_file.h"
#include "sound/music.h"

namespace marovane::sound {
namespace {

class TuneTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TuneTest, SoundsForItsWholeLengthAndEndsWithoutHangingNotes) {
    const std::string path = testing::TunePath(GetParam());
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(ReadWholeFile(path, kMaxMidiFileSize, bytes), ReadFileResult::Ok);
    auto info = InspectMidiFile(bytes);
    ASSERT_TRUE(info);

    FluidMci mci(testing::OfflineOptions());
    ASSERT_EQ(mci.WaitUntilLoaded(), FluidMci::Output::External);
    PlayMidi(mci, path);

    // Render second by second, as the loop check would look, and keep each
    // second's level.
    std::vector<double> levels;
    while (testing::Mode(mci).second == "playing" && levels.size() < 120) {
        levels.push_back(testing::RenderRms(mci, 1.0));
    }
    ASSERT_FALSE(levels.empty());
    // It plays exactly as long as its events last (the last second may be
    // part-silent), and the loop check can restart it right away.
    EXPECT_EQ(levels.size(), static_cast<std::size_t>(std::ceil(info->seconds)));
    // Not silent anywhere along the way: every full second has sound.
    for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
        EXPECT_GT(levels[i], 0.003) << "second " << i;
    }
    // Nothing is left hanging: once over, the sound dies away by itself.
    testing::RenderRms(mci, 2.0);
    EXPECT_LT(testing::RenderRms(mci, 1.0), 0.0005);
}

INSTANTIATE_TEST_SUITE_P(OurTunes, TuneTest, ::testing::Values("bgm1.mid", "bgm2.mid"),
                         [](const auto& info) { return std::string(info.param).substr(0, 4); });

}  // namespace
}  // namespace marovane::sound
