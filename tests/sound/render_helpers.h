// Pulling sound out of the FluidSynth device in tests, and asking its mode.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sound/fluid_mci.h"

namespace marovane::sound::testing {

// A device with no audio output: the test renders its sound itself, through
// the same locked path the audio driver would use.
inline FluidMciOptions OfflineOptions() {
    FluidMciOptions options;
    options.renderExternally = true;
    return options;
}

// Renders `seconds` of sound and returns the RMS level of both channels.
// An idle synthesiser is not bit-exact zero; below kSilence counts as silence.
inline constexpr double kSilence = 1e-6;
// Quieter than a person can hear over the next sound: below -60 dBFS.
inline constexpr double kInaudible = 1e-3;

inline double RenderRms(FluidMci& mci, double seconds) {
    constexpr int kBlock = 512;
    std::vector<float> left(kBlock), right(kBlock);
    double sum = 0.0;
    long frames = std::lround(seconds * mci.sampleRate());
    for (long done = 0; done < frames; done += kBlock) {
        int n = static_cast<int>(std::min<long>(kBlock, frames - done));
        mci.Render(left.data(), right.data(), n);
        for (int i = 0; i < n; ++i) sum += double(left[i]) * left[i] + double(right[i]) * right[i];
    }
    return std::sqrt(sum / (2.0 * static_cast<double>(frames)));
}

// The status query as the game sends it, with a chosen declared length.
inline std::pair<std::uint32_t, std::string> Mode(Mci& mci, std::uint32_t declared = 15) {
    char buffer[32];
    std::memset(buffer, ' ', sizeof buffer);
    std::uint32_t result = mci.SendString("status midifile mode", buffer, declared);
    std::string text(buffer, sizeof buffer);
    auto end = text.find('\0');
    return {result, end == std::string::npos ? std::string() : text.substr(0, end)};
}

}  // namespace marovane::sound::testing
