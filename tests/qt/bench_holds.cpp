// Benchmark, not a test (run by tools/bench-window): plays whole battles in
// the real main window with the real pause and reports how far each hold
// overshoots its time, and the processor time the window used meanwhile.
//
// Usage: bench_window_holds [battles] [--music]
//   --music  plays the tunes through the FluidSynth device instead of a silent
//            one, and says which audio output it found (with none, it is
//            silent too and the figure does not include the synthesiser).
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "game/profile.h"
#include "game/random.h"
#include "sound/fluid_mci.h"
#include "sound/music.h"
#include "sound/recording_mci.h"
#include "fakes.h"
#include "qt/form1_window.h"
#include "qt/pacer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The real pause, timed from outside.
class TimedPacer final : public marovane::qt::Pacer {
public:
    void Wait(std::int32_t ms) override
    {
        const auto start = Clock::now();
        real_.Wait(ms);
        const double held = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (ms > 0) {
            overshoots.push_back(held - ms);
        }
    }
    void Cancel() override { real_.Cancel(); }

    std::vector<double> overshoots;  // ms

private:
    marovane::qt::EventLoopPacer real_;
};

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int battles = 1;
    bool music = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--music") == 0) {
            music = true;
        } else {
            battles = std::max(1, std::atoi(argv[i]));
        }
    }

    marovane::GameData data;
    data.InitData();
    for (int p = 0; p < 2; ++p) {
        const std::u16string name = p == 0 ? u"ABCD" : u"はなこ";
        data.MakeStatus(p, name);
        data.PlayerName[p] = name;
    }
    marovane::GameRandom random(marovane::GameRandom::ClockSeed());
    std::unique_ptr<marovane::sound::Mci> mci;
    const char* output = "off (silent device)";
    if (music) {
        auto fluid = std::make_unique<marovane::sound::FluidMci>();
        switch (fluid->WaitUntilLoaded()) {
        case marovane::sound::FluidMci::Output::Audio:
            output = "on";
            break;
        default:
            output = "on, but no audio output or SoundFont was found: silent";
            break;
        }
        mci = std::move(fluid);
    } else {
        mci = std::make_unique<marovane::sound::RecordingMci>();
    }
    TimedPacer pacer;
    marovane::testing::GameWindow form(data, random, *mci, pacer, QStringLiteral("1.00"));
    form.show();
    auto* start = form.findChild<QPushButton*>(QStringLiteral("cmdStart"));
    auto* back = form.findChild<QPushButton*>(QStringLiteral("cmdBack"));

    double wall = 0, cpu = 0;
    QTimer::singleShot(500, [&] {
        for (int b = 0; b < battles; ++b) {
            const auto t0 = Clock::now();
            const double c0 = CpuSeconds();
            start->click();  // returns when the verdict has been held
            cpu += CpuSeconds() - c0;
            wall += std::chrono::duration<double>(Clock::now() - t0).count();
            back->click();
        }
        QApplication::quit();
    });
    QApplication::exec();

    std::vector<double> o = pacer.overshoots;
    std::sort(o.begin(), o.end());
    const double mean = std::accumulate(o.begin(), o.end(), 0.0) / o.size();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("battles: %d, holds: %zu, wall %.1f s, music %s\n", battles, o.size(), wall, output);
    std::printf("hold overshoot ms: min %.3f  median %.3f  mean %.3f  p95 %.3f  max %.3f\n", o.front(),
                o[o.size() / 2], mean, o[o.size() * 95 / 100], o.back());
    std::printf("cpu during battles: %.3f s = %.3f %% of one core\n", cpu, 100.0 * cpu / wall);
    std::printf("peak resident memory: %ld KiB\n", usage.ru_maxrss);
    return 0;
}
