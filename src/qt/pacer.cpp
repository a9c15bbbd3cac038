// The real pause: a nested event loop woken by a precise timer.
#include "pacer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace marovane::qt {

void EventLoopPacer::Wait(std::int32_t ms)
{
    if (ms <= 0 || cancelled_) {
        return;
    }
    const qint64 hold = qint64{ms} * 1'000'000;  // nanoseconds
    QElapsedTimer clock;                         // monotonic
    clock.start();

    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        const qint64 left = hold - clock.nsecsElapsed();
        if (left <= 0) {
            loop.quit();
        } else {
            // Woken a little early: sleep again for the rest, rounded up.
            timer.start(static_cast<int>((left + 999'999) / 1'000'000));
        }
    });
    timer.start(ms);

    QEventLoop* outer = loop_;  // a handler inside a wait never waits, but be safe
    loop_ = &loop;
    loop.exec();
    loop_ = outer;
}

void EventLoopPacer::Cancel()
{
    cancelled_ = true;
    if (loop_ != nullptr) {
        loop_->quit();
    }
}

}  // namespace marovane::qt
