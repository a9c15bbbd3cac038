// The real pause: a nested event loop woken by a full-time timer.
#include "pacer.h"

#include <QEventLoop>

namespace marovane::qt {

FullTimer::FullTimer(QObject* parent) : QObject(parent)
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        const qint64 left = holdNs_ - clock_.nsecsElapsed();
        if (left <= 0) {
            emit Elapsed();
        } else {
            // Woken a little early: sleep again for the rest, rounded up.
            timer_.start(static_cast<int>((left + 999'999) / 1'000'000));
        }
    });
}

void FullTimer::Start(std::int32_t ms)
{
    holdNs_ = qint64{ms} * 1'000'000;
    clock_.start();  // monotonic
    timer_.start(ms);
}

void FullTimer::Stop()
{
    timer_.stop();
}

void EventLoopPacer::Wait(std::int32_t ms)
{
    if (ms <= 0 || cancelled_) {
        return;
    }
    QEventLoop loop;
    FullTimer timer;
    QObject::connect(&timer, &FullTimer::Elapsed, &loop, &QEventLoop::quit);
    timer.Start(ms);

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

void EventLoopPacer::Wake()
{
    if (loop_ != nullptr) {
        loop_->quit();
    }
}

}  // namespace marovane::qt
