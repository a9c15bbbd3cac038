/*
 * Turns a peer address into a client key and keeps one token bucket per key, refilled lazily from
 * the time since that key's last call. Take spends a token or returns the wait, all under one
 * mutex.
 */
#include "server/rate.h"

#include <algorithm>
#include <cmath>

namespace marovane::server {

std::string ClientKey(const boost::asio::ip::address& address) {
    if (address.is_v4()) return address.to_v4().to_string();
    const auto v6 = address.to_v6();
    if (v6.is_v4_mapped()) {
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
    }
    auto bytes = v6.to_bytes();
    // Zeroing the low 64 bits gives every address of a /64 one key.
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

int RateLimit::Take(const std::string& client, Clock::time_point now) {
    if (perMinute_ <= 0) return 0;
    const double perSecond = perMinute_ / 60.0;
    std::lock_guard lock(mutex_);
    // Full buckets are the same as none: forget them now and then, so the
    // table holds only the clients of the last few moments.
    if (buckets_.size() > 100000) {
        // A bucket that would be full by now acts like a fresh one, so dropping it changes
        // nothing.
        std::erase_if(buckets_, [&](const auto& item) {
            const std::chrono::duration<double> idle = now - item.second.at;
            return item.second.tokens + idle.count() * perSecond >= burst_;
        });
    }
    auto [at, fresh] = buckets_.try_emplace(client, Bucket{burst_, now});
    Bucket& bucket = at->second;
    if (!fresh) {
        const std::chrono::duration<double> elapsed = now - bucket.at;
        // max(0) keeps an earlier `now` from draining tokens.
        bucket.tokens = std::min(burst_, bucket.tokens + std::max(0.0, elapsed.count()) * perSecond);
        bucket.at = now;
    }
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
        return 0;
    }
    // Example: perMinute 30 gives 0.5/s, and tokens 0.2 gives ceil(0.8/0.5) = 2 seconds.
    return std::max(1, static_cast<int>(std::ceil((1.0 - bucket.tokens) / perSecond)));
}

}  // namespace marovane::server
