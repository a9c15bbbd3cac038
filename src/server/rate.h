// Token buckets per client: `perMinute` tokens a minute, up to `burst` saved.
// A client is its address, or for IPv6 its /64 (ClientKey).
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include <boost/asio/ip/address.hpp>

namespace marovane::server {

// "192.0.2.1", or "2001:db8:1:2::/64" for any address of that /64; an
// IPv4-mapped IPv6 address is its IPv4 address.
std::string ClientKey(const boost::asio::ip::address& address);

class RateLimit {
public:
    using Clock = std::chrono::steady_clock;
    // perMinute 0: no limit.
    RateLimit(double perMinute, double burst) : perMinute_(perMinute), burst_(burst) {}
    // Takes a token for `client`; when there is none, the whole seconds
    // until there is one (at least 1), else 0.
    int Take(const std::string& client, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        double tokens;
        Clock::time_point at;
    };
    double perMinute_;
    double burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace marovane::server
