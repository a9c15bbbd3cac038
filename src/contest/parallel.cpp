// A league stepped on several threads: each plays its own blocks of battle
// numbers into one buffer, and the run keeps them in battle order, so the
// figures are the same as one thread's, battle for battle. The helpers run
// below the window (workers.h); the calling thread plays its part as it is.
#include <thread>
#include <vector>

#include "contest/contest.h"
#include "contest/workers.h"

namespace marovane::contest {

bool StepParallel(LeagueRun& run, std::uint64_t maxBattles, unsigned threads, const std::atomic<bool>* stop) {
    const std::uint64_t first = run.Played();
    const std::uint64_t left = run.Total() - first;
    const std::uint64_t count = std::min(left, std::max<std::uint64_t>(maxBattles, 1));
    if (count == 0) return run.Complete();
    // Blocks small enough that a stop is seen within a few milliseconds and
    // the threads finish together, large enough to cost nothing to hand out.
    constexpr std::uint64_t kBlock = 2048;
    const std::uint64_t blocks = (count + kBlock - 1) / kBlock;
    std::vector<Match> played(static_cast<std::size_t>(count));
    std::vector<unsigned char> done(static_cast<std::size_t>(blocks), 0);
    std::atomic<std::uint64_t> next{0};
    const auto work = [&] {
        for (;;) {
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
            const std::uint64_t block = next.fetch_add(1, std::memory_order_relaxed);
            if (block >= blocks) return;
            const std::uint64_t from = block * kBlock;
            const std::uint64_t to = std::min(count, from + kBlock);
            run.PlayRange(first + from, first + to, played.data() + from);
            done[static_cast<std::size_t>(block)] = 1;  // read after the join
        }
    };
    const unsigned helpers = std::min<std::uint64_t>(std::max(threads, 1u), blocks) - 1;
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (unsigned t = 0; t < helpers; ++t) pool.push_back(StartWorker(work));
    work();
    for (std::thread& thread : pool) thread.join();
    // Only the blocks played in order from the first count; after a stop a
    // later block may be done while an earlier one is not.
    std::uint64_t kept = 0;
    while (kept < blocks && done[static_cast<std::size_t>(kept)] != 0) ++kept;
    const std::uint64_t battles = std::min(count, kept * kBlock);
    run.Record(std::span<const Match>(played.data(), static_cast<std::size_t>(battles)));
    return run.Complete();
}

}  // namespace marovane::contest
