// Rapid tune changes while the synthesiser renders on another thread: every
// player is created, started and deleted while the render thread is running
// its blocks. Run under AddressSanitizer or ThreadSanitizer to catch races.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "render_helpers.h"
#include "smf_builder.h"
#include "sound/music.h"

namespace marovane::sound {
namespace {

TEST(FluidMciStress, RapidOpenPlayStopCloseWhileRendering) {
    testing::TempDir dir;
    const std::string shortTune = (dir.path() / "short.mid").string();
    testing::WriteFile(shortTune, testing::OneNoteTune(1));
    const std::string tunes[] = {testing::TunePath("bgm1.mid"), testing::TunePath("bgm2.mid"), shortTune};

    FluidMci mci(testing::OfflineOptions());
    ASSERT_EQ(mci.WaitUntilLoaded(), FluidMci::Output::External);

    std::atomic<bool> done{false};
    std::atomic<long> blocks{0};
    std::atomic<bool> heard{false};
    // Stands in for the audio driver's thread: small blocks, back to back.
    std::thread audio([&] {
        float left[64], right[64];
        while (!done) {
            mci.Render(left, right, 64);
            for (float v : left) {
                if (v != 0.0f) heard = true;
            }
            ++blocks;
        }
    });

    for (int cycle = 0; cycle < 3000; ++cycle) {
        const std::string& tune = tunes[cycle % 3];
        PlayMidi(mci, tune);  // stop, close, open, play
        CheckLoop(mci);
        if (cycle % 5 == 0) mci.SendString("play midifile from 0", nullptr, 0);
        if (cycle % 7 == 0) PlayMidi(mci, "");
        if (cycle % 11 == 0) std::this_thread::yield();
    }
    PlayMidi(mci, "");
    long rendered = blocks;
    done = true;
    audio.join();

    EXPECT_GT(rendered, 100) << "the render thread hardly ran during the cycles";
    EXPECT_TRUE(heard);
    EXPECT_EQ(testing::Mode(mci).first, kMciInvalidDeviceName);
}

}  // namespace
}  // namespace marovane::sound
