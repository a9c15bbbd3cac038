// Entries written together: those that arrive while a store is writing a
// transaction wait for it and then go in together, in one transaction with
// one sync of the log for all of them, each answered only once that commit is
// done. The first of them to find no transaction under way writes the group
// (for this process; other processes on the same store make their own).
#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "server/store.h"

namespace marovane::server {

class EntryGroups {
public:
    struct Waiting {
        const Entry* entry = nullptr;
        std::optional<EnterResult> result;
        std::exception_ptr error;
        bool done = false;
    };

    // `write(group)` writes the group (a vector of Waiting*, in the order
    // they arrived) in one transaction and sets each one's result, or throws:
    // then none of it is kept and every one of them gets the error.
    template <class Write>
    EnterResult Enter(const Entry& entry, Write&& write) {
        Waiting mine;
        mine.entry = &entry;
        std::unique_lock lock(mutex_);
        waiting_.push_back(&mine);
        done_.wait(lock, [&] { return mine.done || !writing_; });
        if (!mine.done) {
            writing_ = true;
            std::vector<Waiting*> group;
            group.swap(waiting_);
            lock.unlock();
            try {
                write(group);
            } catch (...) {
                for (Waiting* w : group) {
                    w->result.reset();
                    w->error = std::current_exception();
                }
            }
            lock.lock();
            writing_ = false;
            for (Waiting* w : group) w->done = true;
            done_.notify_all();
        }
        if (mine.error) std::rethrow_exception(mine.error);
        return std::move(*mine.result);
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<Waiting*> waiting_;
    bool writing_ = false;
};

}  // namespace marovane::server
