// The ranking's store: every entry, the figures that rank them, the reports,
// the keeper's word list and the latest 王座戦. All of it goes through this
// interface, so a store is one file that implements it (SqliteStore now);
// nothing a request needs is kept only in a server process's memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace marovane::server {

// The highest strength a name can have (the strength test's scale).
inline constexpr int kStrengthMax = 10000;

// A store that cannot answer now (locked, full, gone): the request is
// answered 503 and may be tried again.
class StoreUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A store that must not be used at all (made by newer rules, not ours).
class StoreRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Entry {
    std::int64_t number = 0;  // counted from 1, never given twice
    std::string name;         // UTF-8, exactly as entered
    int strength = 0;
    int low = 0;
    int high = 0;
    std::string entered;             // UTC, "2026-01-02T03:04:05Z"
    std::optional<std::string> by;   // who found it, if they said
    bool hidden = false;             // out of the ranking (reports, or the keeper)
    bool cleared = false;            // the keeper has shown it: reports no longer hide it
    std::string keyHash;             // the entry's key, hashed (raw bytes)
};

// An entry with its place: rank is 1 + the visible entries ranked above it
// (strength descending, then number ascending); total is every visible entry.
// A hidden entry has no rank (0).
struct Placed {
    Entry entry;
    std::int64_t rank = 0;
    std::int64_t total = 0;
};

struct Ranked {
    Entry entry;
    std::int64_t rank = 0;
};

struct Page {
    std::int64_t total = 0;
    std::vector<Ranked> entries;
};

struct EnterResult {
    Placed placed;
    bool created = false;  // false: the name was there already, nothing changed
};

enum class DeleteResult { Deleted, NotFound, WrongKey };
enum class ReportResult { Recorded, NotFound };

struct ReportLine {
    Entry entry;
    std::int64_t reporters = 0;
    std::vector<std::string> reasons;
};

// Walks counts of visible entries by key (a hundred of strength, or a
// strength), highest key first, as `next(key, visible)` gives them until it
// returns false: adds the counts of the keys wholly above place `from` to
// `before` and returns the key that holds place `from`, or -1 when the counts
// end first.
template <class Next>
int KeyAtPlace(std::int64_t from, std::int64_t& before, Next next)
{
    int key = 0;
    std::int64_t visible = 0;
    while (next(key, visible)) {
        if (before + visible >= from) return key;
        before += visible;
    }
    return -1;
}

// The 王座戦 as last run: which top it was run for, and its result.
struct Throne {
    std::string top;             // the names it was run for, one a line (UTF-8)
    std::string ran;             // UTC time of the run
    std::string standings;       // JSON document (see throne.h)
    std::string matches;         // packed matches (see throne.h), all or some
    std::int64_t matchBytes = 0;  // the size of all of them
    std::int64_t firstByte = 0;   // where `matches` starts among them
};

class Store {
public:
    virtual ~Store() = default;
    // "sqlite"
    virtual std::string Kind() const = 0;

    // Visible entries.
    virtual std::int64_t Total() = 0;
    // A number that changes with every change to the ranking (an entry in,
    // out, hidden or shown), in any process: a page made at one generation
    // holds for as long as the generation is the same.
    virtual std::int64_t Generation() = 0;
    // Enters `entry` (number and hidden are chosen by the store) unless its
    // name is there already; either way the entry as stored, with its place.
    virtual EnterResult Enter(const Entry& entry) = 0;
    virtual std::optional<Placed> Find(std::string_view name) = 0;
    // Ranks from..from+count-1 (from >= 1).
    virtual Page Ranking(std::int64_t from, int count) = 0;
    // Deletes the entry when `keyMatches` says yes to its stored hash.
    virtual DeleteResult DeleteWithKey(std::string_view name,
                                       const std::function<bool(const std::string& keyHash)>& keyMatches) = 0;
    // Records a report once per reporter; hides the entry once `hideAfter`
    // different reporters have reported it, unless the keeper has shown it.
    virtual ReportResult Report(std::string_view name, const std::string& reporter, const std::string& reason,
                                const std::string& when, int hideAfter) = 0;

    // The keeper's word list.
    virtual std::vector<std::string> Words() = 0;
    virtual void SetWords(const std::vector<std::string>& words) = 0;

    // The keeper's tools. False when there is no such name.
    virtual bool SetHidden(std::string_view name, bool hidden) = 0;
    virtual bool Delete(std::string_view name) = 0;
    virtual std::vector<ReportLine> Reports() = 0;
    // Every entry in number order, hidden ones too.
    virtual void ForEach(const std::function<void(const Entry&)>& each) = 0;
    // The highest number ever given (0 for none).
    virtual std::int64_t LastNumber() = 0;
    // Puts an entry in as it is (import into a new store); then numbers go on
    // from at least `lastNumber`.
    virtual void Restore(const std::vector<Entry>& entries, std::int64_t lastNumber) = 0;

    // A secret of this store to hash clients' addresses with, so reports
    // count reporters without keeping anyone's address.
    virtual std::string Salt() = 0;

    // The 王座戦: the last result, and the right to run the next one. A run
    // is claimed for `seconds`; only one claimant at a time gets it, and
    // none within `minGap` seconds of the last run.
    // The top the last 王座戦 was run for; empty before the first.
    virtual std::string ThroneTop() = 0;
    // The last 王座戦 with `bytes` of its packed matches from `firstByte`.
    virtual std::optional<Throne> LastThrone(std::int64_t firstByte, std::int64_t bytes) = 0;
    virtual bool ClaimThroneRun(int leaseSeconds, int minGapSeconds) = 0;
    virtual void SaveThrone(const Throne& throne) = 0;
};

// Opens (making it if need be) the SQLite store at `path`. Throws
// StoreRefused for a file of newer rules or not ours.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path);

}  // namespace marovane::server
