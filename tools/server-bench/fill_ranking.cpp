// Fills a new ranking store with N made-up entries for the server's
// benchmark, then times a name's rank and a ranking page straight from the
// store. The names are "fill-0000001"...; their figures are drawn, not worked
// out (a strength test of a million names would take hours), spread like real
// strengths around the middle with many ties, so ranks and pages meet the same
// work as in a real store.
//
//   fill-ranking DB N     (DB: an SQLite file or a postgresql:// URI)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "server/postgres_store.h"
#include "server/store.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string FillName(std::int64_t n) {
    char name[32];
    std::snprintf(name, sizeof name, "fill-%07lld", static_cast<long long>(n));
    return name;
}

void Report(const char* what, std::vector<double>& micros) {
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (double m : micros) sum += m;
    std::printf("%s: %zu, mean %.1f us, p50 %.1f us, p99 %.1f us, max %.1f us\n", what, micros.size(),
                sum / static_cast<double>(micros.size()), micros[micros.size() / 2], micros[micros.size() * 99 / 100],
                micros.back());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fill-ranking DB N\n");
        return 2;
    }
    const std::int64_t total = std::atoll(argv[2]);
    try {
        auto store = marovane::server::IsPostgresUri(argv[1]) ? marovane::server::OpenPostgresStore(argv[1])
                                                               : marovane::server::OpenSqliteStore(argv[1]);
        if (store->LastNumber() != 0) {
            std::fprintf(stderr, "fill-ranking: the store has entries already\n");
            return 1;
        }
        std::mt19937_64 random(1);
        std::normal_distribution<double> spread(5000.0, 1800.0);
        const auto start = Clock::now();
        std::vector<marovane::server::Entry> batch;
        for (std::int64_t n = 1; n <= total; ++n) {
            marovane::server::Entry entry;
            entry.number = n;
            entry.name = FillName(n);
            entry.strength = std::clamp(static_cast<int>(spread(random)), 0, marovane::server::kStrengthMax);
            entry.low = std::max(0, entry.strength - 70);
            entry.high = std::min(marovane::server::kStrengthMax, entry.strength + 70);
            entry.entered = "2026-01-01T00:00:00Z";
            entry.keyHash = std::string(32, '\0');
            batch.push_back(std::move(entry));
            if (batch.size() == 20000 || n == total) {
                store->Restore(batch, n);
                batch.clear();
            }
        }
        const std::chrono::duration<double> filled = Clock::now() - start;
        std::printf("filled %lld entries in %.1f s\n", static_cast<long long>(total), filled.count());

        std::uniform_int_distribution<std::int64_t> pick(1, total);
        std::vector<double> ranks, pages;
        for (int i = 0; i < 10000; ++i) {
            const std::string name = FillName(pick(random));
            const auto t0 = Clock::now();
            const auto placed = store->Find(name);
            const std::chrono::duration<double, std::micro> took = Clock::now() - t0;
            if (!placed || placed->rank < 1) return 1;
            ranks.push_back(took.count());
        }
        for (int i = 0; i < 2000; ++i) {
            const auto t0 = Clock::now();
            const auto page = store->Ranking(pick(random), 100);
            const std::chrono::duration<double, std::micro> took = Clock::now() - t0;
            if (page.total != total) return 1;
            pages.push_back(took.count());
        }
        Report("a name with its rank", ranks);
        Report("a page of 100 from a random rank", pages);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fill-ranking: %s\n", error.what());
        return 1;
    }
}
