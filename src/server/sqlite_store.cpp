// The SQLite store: one file, written ahead (WAL) with every commit synced
// (synchronous=FULL), so an answered entry is on disk. Several processes may
// open the same file; SQLite's own locking orders their writes.
//
// Ranks are worked out from counts kept in the same transactions as the
// entries: visible entries per strength (0..10,000) and per hundred of
// strength. The entries above (strength s, number n) are the sum of the
// hundreds above s's hundred, the strengths above s within it, and the
// entries of strength s with a lower number (a range of the rank index), so
// a rank reads at most ~200 small rows however many entries there are. The
// rank index also holds what a ranking page shows, so a page is one run
// along it.
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <openssl/rand.h>

#include "server/entry_groups.h"
#include "server/store.h"

namespace marovane::server {
namespace {

constexpr int kSchema = 1;
constexpr const char* kRules = "1";

bool Unavailable(int code) {
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PROTOCOL:
        case SQLITE_NOMEM:
            return true;
        default:
            return false;
    }
}

// Faults that may leave a connection unable to write again even once they are
// mended (opened read-only, its files gone, a write cut short): such a
// connection is closed, never kept for the next request.
bool Spoils(int code) {
    switch (code & 0xff) {
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return true;
        default:
            return false;
    }
}

[[noreturn]] void Fail(sqlite3* db, int code, const char* what) {
    std::string message = std::string("the ranking's store: ") + what + ": " + sqlite3_errstr(code);
    if (db != nullptr && sqlite3_errmsg(db) != nullptr) message += std::string(" (") + sqlite3_errmsg(db) + ")";
    if (Unavailable(code)) throw StoreUnavailable(message);
    if ((code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT) throw StoreRefused(message);
    throw std::runtime_error(message);
}

class Statement {
public:
    // `spoiled` is set when the statement fails so that its connection must go.
    Statement(sqlite3* db, sqlite3_stmt* stmt, bool& spoiled) : db_(db), stmt_(stmt), spoiled_(spoiled) {}
    ~Statement() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value) {
        Check(sqlite3_bind_int64(stmt_, index, value));
        return *this;
    }
    Statement& Bind(int index, std::string_view text) {
        Check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindBlob(int index, std::string_view bytes) {
        Check(sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindNull(int index) {
        Check(sqlite3_bind_null(stmt_, index));
        return *this;
    }
    // True while there is a row.
    bool Step() {
        const int code = sqlite3_step(stmt_);
        if (code == SQLITE_ROW) return true;
        if (code == SQLITE_DONE) return false;
        if (Spoils(code)) spoiled_ = true;
        Fail(db_, code, "a statement failed");
    }
    void Run() {
        while (Step()) {
        }
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    std::string Text(int column) const {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return data == nullptr ? std::string() : std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
    }

private:
    void Check(int code) {
        if (code != SQLITE_OK) Fail(db_, code, "binding a value");
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_;
    bool& spoiled_;
};

// One connection with its prepared statements, used by one thread at a time.
class Connection {
public:
    explicit Connection(const std::string& path) : path_(path) {
        const int code = sqlite3_open_v2(path.c_str(), &db_,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (code != SQLITE_OK) {
            const std::string message = std::string("cannot open the ranking's store ") + path + ": " + sqlite3_errstr(code);
            sqlite3_close(db_);
            db_ = nullptr;
            if (Unavailable(code)) throw StoreUnavailable(message);
            throw StoreRefused(message);
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, 5000);
    }
    ~Connection() {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // `sql` is a string literal: statements are kept by its address.
    Statement Prepare(const char* sql) {
        auto found = statements_.find(sql);
        if (found == statements_.end()) {
            sqlite3_stmt* stmt = nullptr;
            const int code = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
            if (code != SQLITE_OK) {
                if (Spoils(code)) spoiled_ = true;
                Fail(db_, code, "preparing a statement");
            }
            found = statements_.emplace(sql, stmt).first;
        }
        return Statement(db_, found->second, spoiled_);
    }
    void Exec(const char* sql) {
        char* error = nullptr;
        const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
        sqlite3_free(error);
        if (code != SQLITE_OK) {
            if (Spoils(code)) spoiled_ = true;
            Fail(db_, code, "running a statement");
        }
    }
    sqlite3* Db() const { return db_; }

    // Before a write: the file may be written now. A connection opened while
    // it could not be (SQLite then opens it read-only) never writes, and one
    // opened before goes on writing through its open descriptor after the
    // file is made read-only; neither may write then.
    void CheckWritable() {
        if (sqlite3_db_readonly(db_, "main") == 1) {
            spoiled_ = true;
            throw StoreUnavailable("the ranking's store is read-only");
        }
        if (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
            if (errno == EACCES || errno == EROFS) throw StoreUnavailable("the ranking's store is read-only");
            throw StoreUnavailable(std::string("the ranking's store cannot be written: ") + std::strerror(errno));
        }
    }
    // Whether it may serve the next request: not after a fault that spoils
    // it, nor when opened read-only.
    bool Reusable() const { return !spoiled_ && sqlite3_db_readonly(db_, "main") != 1; }

    // Which of the store's connections it belongs to (see SqliteStore::era_).
    std::uint64_t era = 0;

private:
    std::string path_;
    bool spoiled_ = false;
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

// A transaction: rolled back unless committed.
class Transaction {
public:
    Transaction(Connection& connection, bool write) : connection_(connection) {
        if (write) connection_.CheckWritable();
        connection_.Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    ~Transaction() {
        if (!done_) sqlite3_exec(connection_.Db(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
        connection_.Exec("COMMIT");
        done_ = true;
    }

private:
    Connection& connection_;
    bool done_ = false;
};

Entry ReadEntry(const Statement& row, int first = 0) {
    Entry entry;
    entry.number = row.Int(first);
    entry.name = row.Text(first + 1);
    entry.strength = static_cast<int>(row.Int(first + 2));
    entry.low = static_cast<int>(row.Int(first + 3));
    entry.high = static_cast<int>(row.Int(first + 4));
    entry.entered = row.Text(first + 5);
    if (!row.IsNull(first + 6)) entry.by = row.Text(first + 6);
    entry.hidden = row.Int(first + 7) != 0;
    entry.cleared = row.Int(first + 8) != 0;
    entry.keyHash = row.Text(first + 9);
    return entry;
}

// A visible entry as the rank index holds it (no key, no state).
Entry ReadListed(const Statement& row) {
    Entry entry;
    entry.number = row.Int(0);
    entry.name = row.Text(1);
    entry.strength = static_cast<int>(row.Int(2));
    entry.low = static_cast<int>(row.Int(3));
    entry.high = static_cast<int>(row.Int(4));
    entry.entered = row.Text(5);
    if (!row.IsNull(6)) entry.by = row.Text(6);
    return entry;
}

class SqliteStore final : public Store {
public:
    explicit SqliteStore(std::string path) : path_(std::move(path)) {
        auto connection = std::make_unique<Connection>(path_);
        Prepare(*connection);
        Release(std::move(connection));
    }

    std::string Kind() const override { return "sqlite"; }

    std::int64_t Total() override {
        auto c = Acquire();
        Transaction tx(*c, false);
        return TotalIn(*c);
    }

    std::int64_t Generation() override {
        auto c = Acquire();
        auto row = c->Prepare("SELECT value FROM meta WHERE key = 'generation'");
        return row.Step() ? row.Int(0) : 0;
    }

    // Entries that arrive while another transaction is being written go in
    // together after it (see EntryGroups).
    EnterResult Enter(const Entry& entry) override {
        return groups_.Enter(entry, [this](const std::vector<EntryGroups::Waiting*>& group) { WriteGroup(group); });
    }

    std::optional<Placed> Find(std::string_view name) override {
        auto c = Acquire();
        Transaction tx(*c, false);
        auto found = FindIn(*c, name);
        if (!found) return std::nullopt;
        return PlaceIn(*c, std::move(*found));
    }

    Page Ranking(std::int64_t from, int count) override {
        auto c = Acquire();
        Transaction tx(*c, false);
        Page page;
        page.total = TotalIn(*c);
        if (from < 1 || count < 1 || from > page.total) return page;
        // The strength at place `from`, and how many of that strength come
        // before it: walk the hundreds, then the strengths of one hundred.
        std::int64_t before = 0;  // visible entries of higher strength
        int strength = -1;
        {
            auto hundreds = c->Prepare("SELECT hundred, visible FROM hundred_counts WHERE visible > 0 ORDER BY hundred DESC");
            const auto next = [](Statement& rows) {
                return [&rows](int& key, std::int64_t& visible) {
                    if (!rows.Step()) return false;
                    key = static_cast<int>(rows.Int(0));
                    visible = rows.Int(1);
                    return true;
                };
            };
            const int hundred = KeyAtPlace(from, before, next(hundreds));
            if (hundred < 0) return page;
            auto strengths = c->Prepare(
                "SELECT strength, visible FROM strength_counts WHERE strength >= ?1 AND strength < ?2 AND visible > 0 "
                "ORDER BY strength DESC");
            strengths.Bind(1, hundred * 100).Bind(2, hundred * 100 + 100);
            strength = KeyAtPlace(from, before, next(strengths));
            if (strength < 0) return page;
        }
        std::int64_t rank = before + 1;
        // Within that strength, from the (from - before)th entry on.
        {
            auto same = c->Prepare(
                "SELECT number, name, strength, low, high, entered, by FROM entries "
                "WHERE hidden = 0 AND strength = ?1 ORDER BY number LIMIT ?2 OFFSET ?3");
            same.Bind(1, strength).Bind(2, count).Bind(3, from - before - 1);
            rank = from;
            while (same.Step()) page.entries.push_back({ReadListed(same), rank++});
        }
        if (static_cast<int>(page.entries.size()) < count) {
            auto lower = c->Prepare(
                "SELECT number, name, strength, low, high, entered, by FROM entries "
                "WHERE hidden = 0 AND strength < ?1 ORDER BY strength DESC, number LIMIT ?2");
            lower.Bind(1, strength).Bind(2, count - static_cast<int>(page.entries.size()));
            while (lower.Step()) page.entries.push_back({ReadListed(lower), rank++});
        }
        return page;
    }

    DeleteResult DeleteWithKey(std::string_view name,
                               const std::function<bool(const std::string&)>& keyMatches) override {
        auto c = Writer();
        Transaction tx(*c, true);
        auto found = FindIn(*c, name);
        if (!found) return DeleteResult::NotFound;
        if (!keyMatches(found->keyHash)) return DeleteResult::WrongKey;
        RemoveIn(*c, *found);
        tx.Commit();
        return DeleteResult::Deleted;
    }

    ReportResult Report(std::string_view name, const std::string& reporter, const std::string& reason,
                        const std::string& when, int hideAfter) override {
        auto c = Writer();
        Transaction tx(*c, true);
        auto found = FindIn(*c, name);
        if (!found) return ReportResult::NotFound;
        c->Prepare("INSERT OR IGNORE INTO reports (number, reporter, reason, made) VALUES (?1, ?2, ?3, ?4)")
            .Bind(1, found->number)
            .BindBlob(2, reporter)
            .Bind(3, reason)
            .Bind(4, when)
            .Run();
        if (!found->hidden && !found->cleared) {
            auto count = c->Prepare("SELECT COUNT(*) FROM reports WHERE number = ?1");
            count.Bind(1, found->number);
            count.Step();
            if (count.Int(0) >= hideAfter) HideIn(*c, *found, true);
        }
        tx.Commit();
        return ReportResult::Recorded;
    }

    std::vector<std::string> Words() override {
        auto c = Acquire();
        std::vector<std::string> words;
        auto rows = c->Prepare("SELECT word FROM words ORDER BY word");
        while (rows.Step()) words.push_back(rows.Text(0));
        return words;
    }

    void SetWords(const std::vector<std::string>& words) override {
        auto c = Writer();
        Transaction tx(*c, true);
        c->Exec("DELETE FROM words");
        for (const std::string& word : words) c->Prepare("INSERT OR IGNORE INTO words (word) VALUES (?1)").Bind(1, word).Run();
        tx.Commit();
    }

    bool SetHidden(std::string_view name, bool hidden) override {
        auto c = Writer();
        Transaction tx(*c, true);
        auto found = FindIn(*c, name);
        if (!found) return false;
        HideIn(*c, *found, hidden);
        // Shown by the keeper: the reports so far are settled, and later ones
        // no longer hide it. Hidden by the keeper: it stays hidden.
        c->Prepare("UPDATE entries SET cleared = ?2 WHERE number = ?1").Bind(1, found->number).Bind(2, hidden ? 0 : 1).Run();
        if (!hidden) c->Prepare("DELETE FROM reports WHERE number = ?1").Bind(1, found->number).Run();
        tx.Commit();
        return true;
    }

    bool Delete(std::string_view name) override {
        auto c = Writer();
        Transaction tx(*c, true);
        auto found = FindIn(*c, name);
        if (!found) return false;
        RemoveIn(*c, *found);
        tx.Commit();
        return true;
    }

    std::vector<ReportLine> Reports() override {
        auto c = Acquire();
        Transaction tx(*c, false);
        std::vector<ReportLine> lines;
        auto rows = c->Prepare(
            "SELECT e.number, e.name, e.strength, e.low, e.high, e.entered, e.by, e.hidden, e.cleared, e.key_hash, "
            "COUNT(*) FROM entries e JOIN reports r ON r.number = e.number GROUP BY e.number ORDER BY COUNT(*) DESC, "
            "e.number");
        while (rows.Step()) lines.push_back({ReadEntry(rows), rows.Int(10), {}});
        for (ReportLine& line : lines) {
            auto reasons = c->Prepare("SELECT reason FROM reports WHERE number = ?1 ORDER BY made");
            reasons.Bind(1, line.entry.number);
            while (reasons.Step()) line.reasons.push_back(reasons.Text(0));
        }
        return lines;
    }

    void ForEach(const std::function<void(const Entry&)>& each) override {
        auto c = Acquire();
        Transaction tx(*c, false);
        auto rows = c->Prepare(
            "SELECT number, name, strength, low, high, entered, by, hidden, cleared, key_hash FROM entries ORDER BY number");
        while (rows.Step()) each(ReadEntry(rows));
    }

    std::int64_t LastNumber() override {
        auto c = Acquire();
        return LastNumberIn(*c);
    }

    void Restore(const std::vector<Entry>& entries, std::int64_t lastNumber) override {
        auto c = Writer();
        Transaction tx(*c, true);
        for (const Entry& entry : entries) {
            auto insert = c->Prepare(
                "INSERT INTO entries (number, name, strength, low, high, entered, by, hidden, cleared, key_hash) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
            insert.Bind(1, entry.number).Bind(2, entry.name).Bind(3, entry.strength).Bind(4, entry.low);
            insert.Bind(5, entry.high).Bind(6, entry.entered);
            if (entry.by) {
                insert.Bind(7, *entry.by);
            } else {
                insert.BindNull(7);
            }
            insert.Bind(8, entry.hidden ? 1 : 0).Bind(9, entry.cleared ? 1 : 0).BindBlob(10, entry.keyHash).Run();
            if (!entry.hidden) Count(*c, entry.strength, +1);
        }
        if (lastNumber > LastNumberIn(*c)) {
            c->Prepare("UPDATE sqlite_sequence SET seq = ?1 WHERE name = 'entries'").Bind(1, lastNumber).Run();
            if (sqlite3_changes(c->Db()) == 0) {
                c->Prepare("INSERT INTO sqlite_sequence (name, seq) VALUES ('entries', ?1)").Bind(1, lastNumber).Run();
            }
        }
        tx.Commit();
    }

    std::string Salt() override {
        auto c = Acquire();
        auto row = c->Prepare("SELECT value FROM meta WHERE key = 'salt'");
        if (!row.Step()) throw std::runtime_error("the ranking's store has no salt");
        return row.Text(0);
    }

    std::string ThroneTop() override {
        auto c = Acquire();
        auto row = c->Prepare("SELECT top FROM throne WHERE id = 1 AND standings IS NOT NULL");
        return row.Step() ? row.Text(0) : std::string();
    }

    std::optional<Throne> LastThrone(std::int64_t firstByte, std::int64_t bytes) override {
        auto c = Acquire();
        auto row = c->Prepare(
            "SELECT top, ran, standings, substr(matches, ?1, ?2), length(matches) FROM throne "
            "WHERE id = 1 AND standings IS NOT NULL");
        row.Bind(1, firstByte + 1).Bind(2, bytes);
        if (!row.Step()) return std::nullopt;
        return Throne{row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Int(4), firstByte};
    }

    bool ClaimThroneRun(int leaseSeconds, int minGapSeconds) override {
        auto c = Writer();
        Transaction tx(*c, true);
        c->Exec("INSERT OR IGNORE INTO throne (id, lease_until, last_run) VALUES (1, 0, 0)");
        auto claim = c->Prepare(
            "UPDATE throne SET lease_until = unixepoch() + ?1 WHERE id = 1 AND lease_until <= unixepoch() "
            "AND last_run + ?2 <= unixepoch()");
        claim.Bind(1, leaseSeconds).Bind(2, minGapSeconds).Run();
        const bool claimed = sqlite3_changes(c->Db()) == 1;
        tx.Commit();
        return claimed;
    }

    void SaveThrone(const Throne& throne) override {
        auto c = Writer();
        Transaction tx(*c, true);
        c->Prepare(
             "UPDATE throne SET top = ?1, ran = ?2, standings = ?3, matches = ?4, lease_until = 0, "
             "last_run = unixepoch() WHERE id = 1")
            .Bind(1, throne.top)
            .Bind(2, throne.ran)
            .Bind(3, throne.standings)
            .BindBlob(4, throne.matches)
            .Run();
        tx.Commit();
    }

private:
    struct Lease {
        SqliteStore* store;
        std::unique_ptr<Connection> connection;
        ~Lease() {
            if (connection) store->Release(std::move(connection));
        }
        Connection* operator->() const { return connection.get(); }
        Connection& operator*() const { return *connection; }
    };

    Lease Acquire() {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                auto connection = std::move(idle_.back());
                idle_.pop_back();
                return Lease{this, std::move(connection)};
            }
        }
        std::uint64_t era = 0;
        {
            std::lock_guard lock(mutex_);
            era = era_;
        }
        auto connection = std::make_unique<Connection>(path_);
        connection->era = era;
        Configure(*connection);
        return Lease{this, std::move(connection)};
    }

    // A connection goes back to the pool unless it is spoiled or read-only.
    // Then every other one goes too: the connections of a process share the
    // file's shared memory index, opened read-only once the file was, until
    // the last of them closes. The next request opens them anew.
    void Release(std::unique_ptr<Connection> connection) {
        std::vector<std::unique_ptr<Connection>> closing;
        std::lock_guard lock(mutex_);
        if (connection->Reusable() && connection->era == era_) {
            idle_.push_back(std::move(connection));
            return;
        }
        if (connection->era == era_) {
            ++era_;
            closing.swap(idle_);
        }
        closing.push_back(std::move(connection));
    }

    // A connection for a write. SQLite makes the write-ahead log and its
    // index with the file's mode at the time: made while the file was
    // read-only, they stay so after it is writable again, and every write
    // would fail. Ours to mend, once the file may be written: with the
    // connections closed first, as they hold the index open read-only.
    Lease Writer() {
        if (MendSideFiles(false)) {
            std::vector<std::unique_ptr<Connection>> closing;
            {
                std::lock_guard lock(mutex_);
                ++era_;
                closing.swap(idle_);
            }
            closing.clear();
            MendSideFiles(true);
        }
        return Acquire();
    }

    // Whether a side file of ours is read-only while the file is writable;
    // made writable as the file is when `mend`.
    bool MendSideFiles(bool mend) const {
        struct stat main {};
        if (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0 || ::stat(path_.c_str(), &main) != 0) {
            return false;
        }
        bool stale = false;
        for (const char* suffix : {"-wal", "-shm"}) {
            const std::string side = path_ + suffix;
            struct stat found {};
            if (::stat(side.c_str(), &found) != 0 || found.st_uid != ::geteuid()) continue;
            if (::faccessat(AT_FDCWD, side.c_str(), W_OK, AT_EACCESS) == 0) continue;
            stale = true;
            if (mend) ::chmod(side.c_str(), main.st_mode & 0666);
        }
        return stale;
    }

    static void Configure(Connection& c) {
        c.Exec("PRAGMA journal_mode = WAL");
        c.Exec("PRAGMA synchronous = FULL");
        c.Exec("PRAGMA foreign_keys = ON");
    }

    // Makes the schema in a new file, or checks an existing one without
    // writing to it when it is not ours to write.
    static void Prepare(Connection& c) {
        {
            auto tables = c.Prepare("SELECT COUNT(*) FROM sqlite_master");
            tables.Step();
            if (tables.Int(0) > 0) {
                auto ours = c.Prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'meta'");
                ours.Step();
                if (ours.Int(0) == 0) throw StoreRefused("the file is an SQLite database but not a ranking's store");
                auto meta = c.Prepare("SELECT key, value FROM meta WHERE key IN ('rules', 'schema')");
                std::string rules, schema;
                while (meta.Step()) (meta.Text(0) == "rules" ? rules : schema) = meta.Text(1);
                if (rules != kRules || schema != std::to_string(kSchema)) {
                    throw StoreRefused("the ranking's store was made for rules " + rules + ", schema " + schema +
                                       "; this server knows rules " + kRules + ", schema " + std::to_string(kSchema) +
                                       " and leaves the file as it is");
                }
                Configure(c);
                return;
            }
        }
        Configure(c);
        unsigned char salt[32];
        if (RAND_bytes(salt, sizeof salt) != 1) throw std::runtime_error("no random bytes for the store's salt");
        Transaction tx(c, true);
        c.Exec(R"(
CREATE TABLE meta (key TEXT PRIMARY KEY, value BLOB NOT NULL);
CREATE TABLE entries (
    number INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    strength INTEGER NOT NULL CHECK (strength BETWEEN 0 AND 10000),
    low INTEGER NOT NULL,
    high INTEGER NOT NULL,
    entered TEXT NOT NULL,
    by TEXT,
    hidden INTEGER NOT NULL DEFAULT 0,
    cleared INTEGER NOT NULL DEFAULT 0,
    key_hash BLOB NOT NULL
);
CREATE INDEX entries_rank ON entries (strength DESC, number, name, low, high, entered, by) WHERE hidden = 0;
CREATE TABLE strength_counts (strength INTEGER PRIMARY KEY, visible INTEGER NOT NULL);
CREATE TABLE hundred_counts (hundred INTEGER PRIMARY KEY, visible INTEGER NOT NULL);
CREATE TABLE reports (
    number INTEGER NOT NULL REFERENCES entries (number) ON DELETE CASCADE,
    reporter BLOB NOT NULL,
    reason TEXT NOT NULL,
    made TEXT NOT NULL,
    PRIMARY KEY (number, reporter)
);
CREATE TABLE words (word TEXT PRIMARY KEY);
CREATE TABLE throne (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    lease_until INTEGER NOT NULL,
    last_run INTEGER NOT NULL,
    top TEXT,
    ran TEXT,
    standings TEXT,
    matches BLOB
);
)");
        c.Prepare("INSERT INTO meta (key, value) VALUES ('rules', ?1)").Bind(1, kRules).Run();
        c.Prepare("INSERT INTO meta (key, value) VALUES ('schema', ?1)").Bind(1, std::to_string(kSchema)).Run();
        c.Exec("INSERT INTO meta (key, value) VALUES ('generation', 0)");
        c.Prepare("INSERT INTO meta (key, value) VALUES ('salt', ?1)")
            .BindBlob(1, std::string_view(reinterpret_cast<const char*>(salt), sizeof salt))
            .Run();
        tx.Commit();
    }

    static std::int64_t TotalIn(Connection& c) {
        auto row = c.Prepare("SELECT COALESCE(SUM(visible), 0) FROM hundred_counts");
        row.Step();
        return row.Int(0);
    }

    static std::int64_t LastNumberIn(Connection& c) {
        auto row = c.Prepare(
            "SELECT MAX(COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'entries'), 0), "
            "COALESCE((SELECT MAX(number) FROM entries), 0))");
        row.Step();
        return row.Int(0);
    }

    static std::optional<Entry> FindIn(Connection& c, std::string_view name) {
        auto row = c.Prepare(
            "SELECT number, name, strength, low, high, entered, by, hidden, cleared, key_hash FROM entries "
            "WHERE name = ?1");
        row.Bind(1, name);
        if (!row.Step()) return std::nullopt;
        return ReadEntry(row);
    }

    static Placed PlaceIn(Connection& c, Entry entry) {
        Placed placed;
        placed.total = TotalIn(c);
        if (!entry.hidden) {
            const int hundred = entry.strength / 100;
            auto above = c.Prepare(
                "SELECT (SELECT COALESCE(SUM(visible), 0) FROM hundred_counts WHERE hundred > ?1)"
                " + (SELECT COALESCE(SUM(visible), 0) FROM strength_counts WHERE strength > ?2 AND strength < ?3)"
                " + (SELECT COUNT(*) FROM entries WHERE hidden = 0 AND strength = ?2 AND number < ?4)");
            above.Bind(1, hundred).Bind(2, entry.strength).Bind(3, hundred * 100 + 100).Bind(4, entry.number);
            above.Step();
            placed.rank = above.Int(0) + 1;
        }
        placed.entry = std::move(entry);
        return placed;
    }

    static void Count(Connection& c, int strength, int delta) {
        c.Exec("UPDATE meta SET value = value + 1 WHERE key = 'generation'");
        c.Prepare(
             "INSERT INTO strength_counts (strength, visible) VALUES (?1, ?2) "
             "ON CONFLICT (strength) DO UPDATE SET visible = visible + ?2")
            .Bind(1, strength)
            .Bind(2, delta)
            .Run();
        c.Prepare(
             "INSERT INTO hundred_counts (hundred, visible) VALUES (?1, ?2) "
             "ON CONFLICT (hundred) DO UPDATE SET visible = visible + ?2")
            .Bind(1, strength / 100)
            .Bind(2, delta)
            .Run();
    }

    static void HideIn(Connection& c, const Entry& entry, bool hidden) {
        if (entry.hidden == hidden) return;
        c.Prepare("UPDATE entries SET hidden = ?2 WHERE number = ?1").Bind(1, entry.number).Bind(2, hidden ? 1 : 0).Run();
        Count(c, entry.strength, hidden ? -1 : +1);
    }

    // One transaction for the group: all of it is on disk, or none of it.
    void WriteGroup(const std::vector<EntryGroups::Waiting*>& group) {
        auto c = Writer();
        Transaction tx(*c, true);
        std::vector<EnterResult> results;
        results.reserve(group.size());
        for (const EntryGroups::Waiting* w : group) results.push_back(EnterIn(*c, *w->entry));
        tx.Commit();
        for (std::size_t i = 0; i < group.size(); ++i) group[i]->result = std::move(results[i]);
    }

    static EnterResult EnterIn(Connection& c, const Entry& entry) {
        if (auto found = FindIn(c, entry.name)) return {PlaceIn(c, std::move(*found)), false};
        auto insert = c.Prepare(
            "INSERT INTO entries (name, strength, low, high, entered, by, hidden, cleared, key_hash) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, 0, ?7)");
        insert.Bind(1, entry.name).Bind(2, entry.strength).Bind(3, entry.low).Bind(4, entry.high).Bind(5, entry.entered);
        if (entry.by) {
            insert.Bind(6, *entry.by);
        } else {
            insert.BindNull(6);
        }
        insert.BindBlob(7, entry.keyHash).Run();
        Entry stored = entry;
        stored.number = sqlite3_last_insert_rowid(c.Db());
        stored.hidden = false;
        stored.cleared = false;
        Count(c, stored.strength, +1);
        return {PlaceIn(c, std::move(stored)), true};
    }

    static void RemoveIn(Connection& c, const Entry& entry) {
        c.Prepare("DELETE FROM entries WHERE number = ?1").Bind(1, entry.number).Run();
        if (!entry.hidden) Count(c, entry.strength, -1);
    }

    std::string path_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    // Counts the times the pool was emptied after a fault; a connection of an
    // earlier era is closed when it comes back.
    std::uint64_t era_ = 0;
    EntryGroups groups_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path) { return std::make_unique<SqliteStore>(path); }

}  // namespace marovane::server
