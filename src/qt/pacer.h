// Holding the game for a number of milliseconds while the window keeps
// answering: the pause behind every commentary step, and the full-time timer
// behind it and behind the start-up windows.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>

class QEventLoop;

namespace marovane::qt {

// A single-shot timer that never fires early: a precise timer, re-armed for
// the rest until the monotonic clock shows the whole time has passed (the
// toolkit's coarse timers may fire up to 5 % early).
class FullTimer final : public QObject {
    Q_OBJECT

public:
    explicit FullTimer(QObject* parent = nullptr);

    // Starts (or restarts) the timer for `ms` milliseconds.
    void Start(std::int32_t ms);
    void Stop();
    bool IsActive() const { return timer_.isActive(); }

signals:
    // At least the whole time has passed since Start.
    void Elapsed();

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 holdNs_ = 0;
};

// Something that holds the battle for a while. The window uses the real one;
// tests hand in one that returns at once so a battle plays in milliseconds.
class Pacer {
public:
    virtual ~Pacer() = default;
    // Returns once at least `ms` milliseconds have passed; window events run
    // meanwhile. 0 or less returns at once without running any event.
    virtual void Wait(std::int32_t ms) = 0;
    // The program is ending: the wait in progress returns now, and every
    // later one at once.
    virtual void Cancel() = 0;
    // The wait in progress returns now (the battle's pace changed); later
    // ones wait as asked.
    virtual void Wake() {}
};

// The real pause. It idles in a nested event loop until a FullTimer wakes
// it, so a hold is never cut short and the program uses no processor time
// while it waits.
class EventLoopPacer final : public Pacer {
public:
    void Wait(std::int32_t ms) override;
    void Cancel() override;
    void Wake() override;

private:
    QEventLoop* loop_ = nullptr;  // the wait in progress, if any
    bool cancelled_ = false;
};

}  // namespace marovane::qt
