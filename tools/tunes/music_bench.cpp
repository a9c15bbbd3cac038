// marovane-music-bench: what the background music costs.
//
//   marovane-music-bench [--seconds N] [--no-dynamic-loading] [TUNE.mid ...]
//
// CPU: a thread stands in for the audio driver and pulls 1024-frame blocks at
// real-time pace (as a sound card would) while a tune plays and loops through
// the game's own commands; the CPU time the process used is divided by the
// wall time. Also reported: how much faster than real time the tunes render
// flat out.
// Memory: the peak resident size of the process before the synthesiser and
// SoundFont are loaded and after the tunes have been played through.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sound/fluid_mci.h"
#include "sound/music.h"

namespace {

using namespace marovane::sound;
using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Peak and current resident size in MiB, from the kernel's accounting.
double StatusMiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field))) / 1024.0;
    }
    return 0.0;
}

bool Stopped(Mci& mci) {
    char mode[16];
    std::memset(mode, ' ', sizeof mode);
    return mci.SendString("status midifile mode", mode, 15) == kMciOk && std::strncmp(mode, "stopped", 7) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 30.0;
    FluidMciOptions options;
    options.renderExternally = true;
    std::vector<std::string> tunes;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::stod(argv[++i]);
        } else if (arg == "--no-dynamic-loading") {
            options.dynamicSampleLoading = false;
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "usage: %s [--seconds N] [--no-dynamic-loading] [TUNE.mid ...]\n", argv[0]);
            return 2;
        } else {
            tunes.push_back(arg);
        }
    }
    if (tunes.empty()) {
        tunes = {AppPath() + "data/bgm1.mid", AppPath() + "data/bgm2.mid"};
    }

    double rssBefore = StatusMiB("VmRSS:");
    double peakBefore = StatusMiB("VmHWM:");
    auto loadStart = Clock::now();
    FluidMci mci(options);
    if (mci.WaitUntilLoaded() != FluidMci::Output::External) {
        std::fprintf(stderr, "no SoundFont could be loaded\n");
        return 1;
    }
    std::chrono::duration<double> loadTime = Clock::now() - loadStart;
    std::printf("SoundFont: %s (dynamic sample loading %s), loaded in %.0f ms\n", mci.soundFont().c_str(),
                options.dynamicSampleLoading ? "on" : "off", loadTime.count() * 1000);

    // Flat out: every tune rendered once from start to end.
    std::vector<float> left(1024), right(1024);
    for (const std::string& tune : tunes) {
        PlayMidi(mci, tune);
        double cpu0 = CpuSeconds();
        long frames = 0;
        while (!Stopped(mci) && frames < 44100L * 600) {
            mci.Render(left.data(), right.data(), 1024);
            frames += 1024;
        }
        double cpu = CpuSeconds() - cpu0;
        double audio = double(frames) / mci.sampleRate();
        std::printf("%s: %.1f s of music rendered with %.2f s of CPU (%.0fx real time, %.2f%% of a core)\n",
                    tune.c_str(), audio, cpu, audio / cpu, 100.0 * cpu / audio);
    }
    PlayMidi(mci, "");

    // Real-time pace: a stand-in audio thread wakes up for each block, the
    // main thread runs the game's loop check every second.
    PlayMidi(mci, tunes.front());
    std::atomic<bool> done{false};
    double cpu0 = CpuSeconds();
    auto start = Clock::now();
    std::thread audio([&] {
        std::vector<float> l(1024), r(1024);
        auto next = Clock::now();
        auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1024 / mci.sampleRate()));
        while (!done) {
            mci.Render(l.data(), r.data(), 1024);
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        CheckLoop(mci);
    }
    done = true;
    audio.join();
    std::chrono::duration<double> wall = Clock::now() - start;
    double cpu = CpuSeconds() - cpu0;
    std::printf("real-time playback of %s for %.1f s: %.2f s of CPU = %.2f%% of one core\n", tunes.front().c_str(),
                wall.count(), cpu, 100.0 * cpu / wall.count());
    PlayMidi(mci, "");

    double peakAfter = StatusMiB("VmHWM:");
    std::printf("memory: resident %.1f MiB before loading (peak %.1f MiB); peak with the music %.1f MiB; "
                "the music adds %.1f MiB to the peak\n",
                rssBefore, peakBefore, peakAfter, peakAfter - peakBefore);
    return 0;
}
