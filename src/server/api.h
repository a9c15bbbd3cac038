// The ranking's JSON API, apart from HTTP: a request in, an answer out.
//
//   GET    /api/v1/health
//   POST   /api/v1/names            {"name": NAME, "by": NICKNAME}
//   GET    /api/v1/names/{name}
//   DELETE /api/v1/names/{name}     Authorization: Bearer KEY
//   GET    /api/v1/ranking?from=R&count=C
//   POST   /api/v1/reports          {"name": NAME, "reason": TEXT}
//   GET    /api/v1/throne?from=M&count=C
//
// Errors are {"error": CODE, "message": TEXT} with their status.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "server/rate.h"
#include "server/store.h"

namespace marovane::server {

inline constexpr int kPageMax = 100;

struct ApiOptions {
    double writesPerMinute = 30;
    double writeBurst = 10;
    double readsPerMinute = 600;
    double readBurst = 120;
    // Different reporters that hide an entry until the keeper decides.
    int hideAfterReports = 3;
};

struct ApiRequest {
    std::string method;       // "GET", ...
    std::string target;       // "/api/v1/names/%E3%81%AF?x=y"
    std::string contentType;  // the Content-Type header, if any
    std::string authorization;
    std::string body;
    std::string client;  // ClientKey of whoever asked
};

struct ApiResponse {
    int status = 200;
    std::string body;  // JSON, or empty (204)
    std::vector<std::pair<std::string, std::string>> headers;
};

class Api {
public:
    Api(Store& store, ApiOptions options);

    // True for a target under /api/.
    static bool Handles(std::string_view target);
    // True for a request that works out a strength (worth a thread of its own).
    static bool Heavy(const ApiRequest& request);

    ApiResponse Handle(const ApiRequest& request);

private:
    ApiResponse Route(const ApiRequest& request);
    ApiResponse Health();
    ApiResponse EnterName(const ApiRequest& request);
    ApiResponse GetName(std::string_view name);
    ApiResponse DeleteName(std::string_view name, const ApiRequest& request);
    ApiResponse Ranking(std::string_view query);
    ApiResponse Report(const ApiRequest& request);
    ApiResponse Throne(std::string_view query);
    // Tells the keeper (standard error) that the store fails, once for a
    // fault however many requests meet it, and when writes go through again.
    void StoreFault(const std::string& what);
    void StoreWrote();

    Store& store_;
    ApiOptions options_;
    RateLimit writes_;
    RateLimit reads_;
    std::string salt_;
    std::mutex faultMutex_;
    std::string lastFault_;
    std::chrono::steady_clock::time_point lastFaultSaid_;
    std::atomic<bool> faulty_{false};
    // Ranking pages as last answered, by (from, count), for one generation
    // of the store: checked against the store's generation on every read, so
    // a change made through any process is seen at once.
    std::mutex pagesMutex_;
    std::int64_t pagesGeneration_ = -1;
    std::map<std::pair<std::int64_t, std::int64_t>, std::string> pages_;
};

// UTC now as "2026-01-02T03:04:05Z".
std::string UtcNow();

// A fresh entry key (43 characters of base64url from 32 random bytes) and
// the hash it is stored as.
std::string NewKey();
std::string HashKey(std::string_view key);
// Compares two hashes in constant time.
bool SameHash(const std::string& a, const std::string& b);

}  // namespace marovane::server
