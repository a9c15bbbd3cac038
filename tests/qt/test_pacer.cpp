// The real pause: at least its time by the monotonic clock, with the
// window's events running meanwhile; 0 returns at once; cancelling ends it,
// waking ends only the hold in progress.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>

#include "qt/pacer.h"

namespace marovane::qt {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(EventLoopPacer, HoldsAtLeastItsTimeWhileTimersFire)
{
    EventLoopPacer pacer;
    int ticks = 0;
    QTimer timer;  // a coarse timer, like the music check
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    for (int ms : {200, 1, 37}) {
        ticks = 0;
        const auto start = Clock::now();
        pacer.Wait(ms);
        EXPECT_GE(Clock::now() - start, milliseconds(ms)) << ms;
        if (ms == 200) {
            EXPECT_GE(ticks, 3);  // the events ran all along
        }
    }
}

TEST(EventLoopPacer, ZeroReturnsAtOnceWithoutRunningEvents)
{
    EventLoopPacer pacer;
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    pacer.Wait(0);
    pacer.Wait(-5);
    EXPECT_FALSE(ran);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

TEST(EventLoopPacer, CancelEndsTheHoldInProgressAndEveryLaterOne)
{
    EventLoopPacer pacer;
    bool cancelled = false;
    QTimer::singleShot(50, [&] {
        cancelled = true;
        pacer.Cancel();
    });
    const auto start = Clock::now();
    pacer.Wait(60000);
    EXPECT_TRUE(cancelled);
    EXPECT_LT(Clock::now() - start, milliseconds(30000));

    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    pacer.Wait(60000);  // at once, and without running events
    EXPECT_FALSE(ran);
    QCoreApplication::processEvents();
}

// A new pace wakes the hold in progress; the next hold waits its whole time.
TEST(EventLoopPacer, WakeEndsOnlyTheHoldInProgress)
{
    EventLoopPacer pacer;
    QTimer::singleShot(50, [&] { pacer.Wake(); });
    auto start = Clock::now();
    pacer.Wait(60000);
    EXPECT_LT(Clock::now() - start, milliseconds(30000));
    start = Clock::now();
    pacer.Wait(80);
    EXPECT_GE(Clock::now() - start, milliseconds(80));
}

// The timer behind every hold and the start-up windows: one signal, never
// before its time, none once stopped.
TEST(FullTimer, FiresOnceAfterTheWholeTimeAndNotWhenStopped)
{
    FullTimer timer;
    int fired = 0;
    Clock::time_point firedAt;
    QObject::connect(&timer, &FullTimer::Elapsed, [&] {
        ++fired;
        firedAt = Clock::now();
    });
    for (int ms : {120, 23}) {
        fired = 0;
        const auto start = Clock::now();
        timer.Start(ms);
        while (fired == 0 && Clock::now() - start < milliseconds(10000)) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        ASSERT_EQ(fired, 1) << ms;
        EXPECT_GE(firedAt - start, milliseconds(ms)) << ms;
        EXPECT_FALSE(timer.IsActive());
    }

    fired = 0;
    timer.Start(30);
    timer.Stop();
    QTimer::singleShot(100, [] {});
    const auto start = Clock::now();
    while (Clock::now() - start < milliseconds(100)) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    EXPECT_EQ(fired, 0);
}

}  // namespace
}  // namespace marovane::qt
