// The contest threads' priority, as each system spells it.
#include "contest/workers.h"

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace marovane::contest {

bool LowerThisThread() {
#if defined(__linux__)
    // On Linux a nice value belongs to each thread (PRIO_PROCESS with a thread
    // id; the process id is the main thread's): this thread's alone moves.
    // It is set from the main thread's, not the starter's, so a worker started
    // by a worker sits where its starter does. Raising one's nice needs no
    // right; lowering it would, hence at least the nice it has.
    constexpr int kSteps = 10;
    const pid_t self = gettid();
    errno = 0;
    const int window = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    const bool read = errno == 0;
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(self));
    bool ok = read && errno == 0 &&
              setpriority(PRIO_PROCESS, static_cast<id_t>(self), std::max(now, std::min(window + kSteps, 19))) == 0;
    // SCHED_BATCH: work that runs long. Its share of a core is still its
    // nice's, so with the window idle it is as fast as before; the scheduler
    // takes it for CPU-bound and puts it after a thread that wakes.
    const sched_param param{};
    ok = pthread_setschedparam(pthread_self(), SCHED_BATCH, &param) == 0 && ok;
    return ok;
#elif defined(_WIN32)
    return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL) != 0;
#else
    return true;
#endif
}

}  // namespace marovane::contest
