// Holding the game for a number of milliseconds while the window keeps
// answering: the pause behind every commentary step.
#pragma once

#include <cstdint>

class QEventLoop;

namespace marovane::qt {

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
};

// The real pause. It idles in a nested event loop and is woken by a precise
// single-shot timer, re-armed until the monotonic clock shows the whole time
// has passed, so a hold is never cut short (coarse timers may fire up to 5 %
// early) and the program uses no processor time while it waits.
class EventLoopPacer final : public Pacer {
public:
    void Wait(std::int32_t ms) override;
    void Cancel() override;

private:
    QEventLoop* loop_ = nullptr;  // the wait in progress, if any
    bool cancelled_ = false;
};

}  // namespace marovane::qt
