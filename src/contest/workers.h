// Threads for contest work (leagues, strength tests), below the window.
//
// A league plays on every core; at the same priority its threads would hold
// the cores while the window's own thread waits for one, and the window would
// stop answering for tens of milliseconds at a time. So every thread of
// contest work runs below the program's main thread (the window's): that
// thread comes first whenever it wants a core, and while it is idle the work
// has the cores to itself, as fast as before. Every front end gets this by
// starting its contest threads here.
#pragma once

#include <thread>
#include <utility>

namespace marovane::contest {

// Puts the calling thread below the program's main thread, the same however
// often it is called and from whichever thread:
//   Linux: the main thread's nice plus 10 (at most 19), and SCHED_BATCH;
//   Windows: THREAD_PRIORITY_BELOW_NORMAL;
//   elsewhere: nothing (true).
// Returns false when the system refused (the work then runs as it was).
bool LowerThisThread();

// A thread that lowers itself (LowerThisThread) and then runs `work`.
template <class Work>
std::thread StartWorker(Work work) {
    return std::thread([work = std::move(work)]() mutable {
        LowerThisThread();
        work();
    });
}

}  // namespace marovane::contest
