// The PostgreSQL store, through libpq (its C API is the same in every
// release Debian ships). Several server processes may share one database: all
// they know of the ranking is read from it on each request, and every change
// is one transaction there.
//
// The tables and the way ranks are counted are those of the SQLite store:
// visible entries per strength and per hundred of strength, kept in the same
// transactions as the entries, so a rank reads at most ~200 small rows. Entry
// numbers come from an identity column, whose sequence never gives a number
// twice. Values only ever travel as parameters; no text from outside is put
// into a statement.
//
// A connection that breaks (the server restarted, the backend terminated, the
// network gone) turns the request into StoreUnavailable and is dropped; the
// next request connects again. A pooled connection found broken when its
// transaction begins is replaced at once, so a restart of the database costs
// no request that comes after it.
#include "server/postgres_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <openssl/rand.h>

#include "server/entry_groups.h"

namespace marovane::server {
namespace {

constexpr int kSchema = 1;
constexpr const char* kRules = "1";
constexpr std::int64_t kInt4Max = 2147483647;

// Errors of the moment: the connection, the server's resources or its state,
// or a transaction that lost a race. The rest are faults of ours.
bool TransientState(const char* state) {
    if (state == nullptr) return true;  // no answer from the server at all
    const std::string_view code(state);
    return code.starts_with("08") || code.starts_with("53") || code.starts_with("57") || code.starts_with("58") ||
           code.starts_with("40") || code == "55P03" || code == "25006";
}

class Result {
public:
    explicit Result(PGresult* result) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(Result&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result& operator=(Result&&) = delete;

    int Rows() const { return PQntuples(result_); }
    bool IsNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
    std::string Text(int row, int column) const {
        return std::string(PQgetvalue(result_, row, column), static_cast<std::size_t>(PQgetlength(result_, row, column)));
    }
    std::int64_t Int(int row, int column) const { return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10); }
    bool Bool(int row, int column) const { return PQgetvalue(result_, row, column)[0] == 't'; }
    // A bytea column in the text format: "\x" and hex digits.
    std::string Bytes(int row, int column) const {
        const char* hex = PQgetvalue(result_, row, column);
        const auto length = static_cast<std::size_t>(PQgetlength(result_, row, column));
        std::string bytes;
        if (length < 2 || hex[0] != '\\' || hex[1] != 'x') return bytes;
        const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        for (std::size_t i = 2; i + 1 < length; i += 2) bytes += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
        return bytes;
    }
    std::int64_t Changed() const { return std::strtoll(PQcmdTuples(result_), nullptr, 10); }
    PGresult* Raw() const { return result_; }

private:
    PGresult* result_;
};

// A statement's parameters: text, whole numbers, bytes (sent as binary) or NULL.
class Params {
public:
    Params& Text(std::string_view text) { return Add(std::string(text), 0, false); }
    Params& Int(std::int64_t value) { return Add(std::to_string(value), 0, false); }
    Params& Bytes(std::string_view bytes) { return Add(std::string(bytes), 1, false); }
    Params& Null() { return Add(std::string(), 0, true); }
    Params& Maybe(const std::optional<std::string>& text) { return text ? Text(*text) : Null(); }

    int Count() const { return static_cast<int>(values_.size()); }
    std::vector<const char*> Values() const {
        std::vector<const char*> values;
        for (std::size_t i = 0; i < values_.size(); ++i) values.push_back(null_[i] ? nullptr : values_[i].c_str());
        return values;
    }
    std::vector<int> Lengths() const {
        std::vector<int> lengths;
        for (const std::string& value : values_) lengths.push_back(static_cast<int>(value.size()));
        return lengths;
    }
    const std::vector<int>& Formats() const { return formats_; }

private:
    Params& Add(std::string value, int format, bool null) {
        values_.push_back(std::move(value));
        formats_.push_back(format);
        null_.push_back(null);
        return *this;
    }
    std::vector<std::string> values_;
    std::vector<int> formats_;
    std::vector<bool> null_;
};

class Connection {
public:
    explicit Connection(const std::string& uri) {
        // The URI's own settings win, but the text always travels as UTF-8.
        const char* keys[] = {"connect_timeout", "dbname", "client_encoding", "application_name", nullptr};
        const char* values[] = {"10", uri.c_str(), "UTF8", "marovane-server", nullptr};
        conn_ = PQconnectdbParams(keys, values, 1);
        if (conn_ == nullptr) throw StoreUnavailable("the ranking's store: no memory for a connection");
        if (PQstatus(conn_) != CONNECTION_OK) {
            const std::string message = std::string("the ranking's store cannot be reached: ") + PQerrorMessage(conn_);
            PQfinish(conn_);
            conn_ = nullptr;
            throw StoreUnavailable(Trimmed(message));
        }
        // Notices (such as "relation already exists, skipping") are not for the log.
        PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    }
    ~Connection() { PQfinish(conn_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Result Run(const char* sql, const Params& params = {}) {
        const auto values = params.Values();
        const auto lengths = params.Lengths();
        Result result(PQexecParams(conn_, sql, params.Count(), nullptr, values.data(), lengths.data(),
                                   params.Formats().data(), 0));
        Check(result);
        return result;
    }

    // Usable again: connected, and outside any transaction.
    bool Idle() const { return PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE; }
    bool Broken() const { return PQstatus(conn_) != CONNECTION_OK; }
    void Quietly(const char* sql) {
        if (!Broken()) PQclear(PQexec(conn_, sql));
    }

private:
    static std::string Trimmed(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }

    void Check(const Result& result) {
        PGresult* raw = result.Raw();
        const ExecStatusType status = PQresultStatus(raw);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        const char* state = PQresultErrorField(raw, PG_DIAG_SQLSTATE);
        const char* detail = PQresultErrorMessage(raw);
        std::string message = "the ranking's store: ";
        message += detail != nullptr && *detail != '\0' ? detail : PQerrorMessage(conn_);
        message = Trimmed(message);
        if (Broken() || TransientState(state)) throw StoreUnavailable(message);
        throw std::runtime_error(message);
    }

    PGconn* conn_ = nullptr;
};

constexpr const char* kReadBegin = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
constexpr const char* kWriteBegin = "BEGIN";

Entry ReadEntry(const Result& rows, int row, int first = 0) {
    Entry entry;
    entry.number = rows.Int(row, first);
    entry.name = rows.Text(row, first + 1);
    entry.strength = static_cast<int>(rows.Int(row, first + 2));
    entry.low = static_cast<int>(rows.Int(row, first + 3));
    entry.high = static_cast<int>(rows.Int(row, first + 4));
    entry.entered = rows.Text(row, first + 5);
    if (!rows.IsNull(row, first + 6)) entry.by = rows.Text(row, first + 6);
    entry.hidden = rows.Bool(row, first + 7);
    entry.cleared = rows.Bool(row, first + 8);
    entry.keyHash = rows.Bytes(row, first + 9);
    return entry;
}

class PostgresStore final : public Store {
public:
    explicit PostgresStore(std::string uri) : uri_(std::move(uri)) {
        auto connection = std::make_unique<Connection>(uri_);
        Prepare(*connection);
        Release(std::move(connection));
    }

    std::string Kind() const override { return "postgresql"; }

    std::int64_t Total() override {
        auto tx = Begin(false);
        return TotalIn(*tx);
    }

    std::int64_t Generation() override {
        auto tx = Begin(false);
        return tx->Run("SELECT generation FROM changes WHERE id = 1").Int(0, 0);
    }

    // Entries that arrive while another transaction is being written go in
    // together after it (see EntryGroups and WriteGroup).
    EnterResult Enter(const Entry& entry) override {
        return groups_.Enter(entry, [this](const std::vector<EntryGroups::Waiting*>& group) { WriteGroup(group); });
    }

    std::optional<Placed> Find(std::string_view name) override {
        auto tx = Begin(false);
        auto found = FindIn(*tx, name, false);
        if (!found) return std::nullopt;
        return PlaceIn(*tx, std::move(*found));
    }

    Page Ranking(std::int64_t from, int count) override {
        auto tx = Begin(false);
        Page page;
        page.total = TotalIn(*tx);
        if (from < 1 || count < 1 || from > page.total) return page;
        // The strength at place `from`, and how many rank above that strength:
        // walk the hundreds, then the strengths of one hundred.
        std::int64_t before = 0;
        const auto next = [](const Result& rows) {
            return [&rows, row = 0](int& key, std::int64_t& visible) mutable {
                if (row >= rows.Rows()) return false;
                key = static_cast<int>(rows.Int(row, 0));
                visible = rows.Int(row, 1);
                ++row;
                return true;
            };
        };
        const Result hundreds =
            tx->Run("SELECT hundred, visible FROM hundred_counts WHERE visible > 0 ORDER BY hundred DESC");
        const int hundred = KeyAtPlace(from, before, next(hundreds));
        if (hundred < 0) return page;
        const Result strengths = tx->Run(
            "SELECT strength, visible FROM strength_counts WHERE strength >= $1 AND strength < $2 AND visible > 0 "
            "ORDER BY strength DESC",
            Params().Int(hundred * 100).Int(hundred * 100 + 100));
        const int strength = KeyAtPlace(from, before, next(strengths));
        if (strength < 0) return page;
        std::int64_t rank = from;
        const Result same = tx->Run(
            "SELECT number, name, strength, low, high, entered, found_by, hidden, cleared, key_hash FROM entries "
            "WHERE NOT hidden AND strength = $1 ORDER BY number LIMIT $2 OFFSET $3",
            Params().Int(strength).Int(count).Int(from - before - 1));
        for (int row = 0; row < same.Rows(); ++row) page.entries.push_back({ReadEntry(same, row), rank++});
        if (static_cast<int>(page.entries.size()) < count) {
            const Result lower = tx->Run(
                "SELECT number, name, strength, low, high, entered, found_by, hidden, cleared, key_hash FROM entries "
                "WHERE NOT hidden AND strength < $1 ORDER BY strength DESC, number LIMIT $2",
                Params().Int(strength).Int(count - static_cast<int>(page.entries.size())));
            for (int row = 0; row < lower.Rows(); ++row) page.entries.push_back({ReadEntry(lower, row), rank++});
        }
        return page;
    }

    DeleteResult DeleteWithKey(std::string_view name,
                               const std::function<bool(const std::string&)>& keyMatches) override {
        auto tx = Begin(true);
        auto found = FindIn(*tx, name, true);
        if (!found) return DeleteResult::NotFound;
        if (!keyMatches(found->keyHash)) return DeleteResult::WrongKey;
        RemoveIn(*tx, *found);
        tx.Commit();
        return DeleteResult::Deleted;
    }

    ReportResult Report(std::string_view name, const std::string& reporter, const std::string& reason,
                        const std::string& when, int hideAfter) override {
        auto tx = Begin(true);
        // The entry's row is locked: reports of one name from several
        // processes are counted one after another, and hide it once.
        auto found = FindIn(*tx, name, true);
        if (!found) return ReportResult::NotFound;
        tx->Run("INSERT INTO reports (number, reporter, reason, made) VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING",
                Params().Int(found->number).Bytes(reporter).Text(reason).Text(when));
        if (!found->hidden && !found->cleared) {
            const Result count = tx->Run("SELECT COUNT(*) FROM reports WHERE number = $1", Params().Int(found->number));
            if (count.Int(0, 0) >= hideAfter) HideIn(*tx, *found, true);
        }
        tx.Commit();
        return ReportResult::Recorded;
    }

    std::vector<std::string> Words() override {
        auto tx = Begin(false);
        const Result rows = tx->Run("SELECT word FROM words ORDER BY word COLLATE \"C\"");
        std::vector<std::string> words;
        for (int row = 0; row < rows.Rows(); ++row) words.push_back(rows.Text(row, 0));
        return words;
    }

    void SetWords(const std::vector<std::string>& words) override {
        auto tx = Begin(true);
        tx->Run("DELETE FROM words");
        for (const std::string& word : words) {
            tx->Run("INSERT INTO words (word) VALUES ($1) ON CONFLICT DO NOTHING", Params().Text(word));
        }
        tx.Commit();
    }

    bool SetHidden(std::string_view name, bool hidden) override {
        auto tx = Begin(true);
        auto found = FindIn(*tx, name, true);
        if (!found) return false;
        HideIn(*tx, *found, hidden);
        // Shown by the keeper: the reports so far are settled, and later ones
        // no longer hide it. Hidden by the keeper: it stays hidden.
        tx->Run("UPDATE entries SET cleared = $2 WHERE number = $1", Params().Int(found->number).Text(hidden ? "f" : "t"));
        if (!hidden) tx->Run("DELETE FROM reports WHERE number = $1", Params().Int(found->number));
        tx.Commit();
        return true;
    }

    bool Delete(std::string_view name) override {
        auto tx = Begin(true);
        auto found = FindIn(*tx, name, true);
        if (!found) return false;
        RemoveIn(*tx, *found);
        tx.Commit();
        return true;
    }

    std::vector<ReportLine> Reports() override {
        auto tx = Begin(false);
        const Result rows = tx->Run(
            "SELECT e.number, e.name, e.strength, e.low, e.high, e.entered, e.found_by, e.hidden, e.cleared, "
            "e.key_hash, COUNT(*) FROM entries e JOIN reports r ON r.number = e.number GROUP BY e.number "
            "ORDER BY COUNT(*) DESC, e.number");
        std::vector<ReportLine> lines;
        for (int row = 0; row < rows.Rows(); ++row) lines.push_back({ReadEntry(rows, row), rows.Int(row, 10), {}});
        for (ReportLine& line : lines) {
            const Result reasons =
                tx->Run("SELECT reason FROM reports WHERE number = $1 ORDER BY made", Params().Int(line.entry.number));
            for (int row = 0; row < reasons.Rows(); ++row) line.reasons.push_back(reasons.Text(row, 0));
        }
        return lines;
    }

    void ForEach(const std::function<void(const Entry&)>& each) override {
        auto tx = Begin(false);
        // A page at a time, so a million entries never sit in memory at once.
        std::int64_t after = 0;
        for (;;) {
            const Result rows = tx->Run(
                "SELECT number, name, strength, low, high, entered, found_by, hidden, cleared, key_hash FROM entries "
                "WHERE number > $1 ORDER BY number LIMIT 1000",
                Params().Int(after));
            if (rows.Rows() == 0) return;
            for (int row = 0; row < rows.Rows(); ++row) {
                const Entry entry = ReadEntry(rows, row);
                after = entry.number;
                each(entry);
            }
        }
    }

    std::int64_t LastNumber() override {
        auto tx = Begin(false);
        return LastNumberIn(*tx);
    }

    void Restore(const std::vector<Entry>& entries, std::int64_t lastNumber) override {
        auto tx = Begin(true);
        for (const Entry& entry : entries) {
            tx->Run(
                "INSERT INTO entries (number, name, strength, low, high, entered, found_by, hidden, cleared, key_hash) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
                Params()
                    .Int(entry.number)
                    .Text(entry.name)
                    .Int(entry.strength)
                    .Int(entry.low)
                    .Int(entry.high)
                    .Text(entry.entered)
                    .Maybe(entry.by)
                    .Text(entry.hidden ? "t" : "f")
                    .Text(entry.cleared ? "t" : "f")
                    .Bytes(entry.keyHash));
            if (!entry.hidden) Count(*tx, entry.strength, +1);
        }
        const std::int64_t last = std::max(lastNumber, LastNumberIn(*tx));
        if (last > 0) {
            tx->Run("SELECT setval(pg_get_serial_sequence('entries', 'number'), $1)", Params().Int(last));
        }
        tx.Commit();
    }

    std::string Salt() override {
        auto tx = Begin(false);
        const Result row = tx->Run("SELECT value FROM meta WHERE key = 'salt'");
        if (row.Rows() != 1) throw std::runtime_error("the ranking's store has no salt");
        return row.Bytes(0, 0);
    }

    std::string ThroneTop() override {
        auto tx = Begin(false);
        const Result row = tx->Run("SELECT top FROM throne WHERE id = 1 AND standings IS NOT NULL");
        return row.Rows() == 1 ? row.Text(0, 0) : std::string();
    }

    std::optional<Throne> LastThrone(std::int64_t firstByte, std::int64_t bytes) override {
        auto tx = Begin(false);
        const Result row = tx->Run(
            "SELECT top, ran, standings, substring(matches FROM $1 FOR $2), octet_length(matches) FROM throne "
            "WHERE id = 1 AND standings IS NOT NULL",
            // substring() counts in int4: a start past that is past the end.
            Params().Int(std::clamp<std::int64_t>(firstByte + 1, 1, kInt4Max)).Int(std::clamp<std::int64_t>(bytes, 0, kInt4Max)));
        if (row.Rows() != 1) return std::nullopt;
        return Throne{row.Text(0, 0), row.Text(0, 1), row.Text(0, 2), row.Bytes(0, 3), row.Int(0, 4), firstByte};
    }

    bool ClaimThroneRun(int leaseSeconds, int minGapSeconds) override {
        // One conditional update of the one row: PostgreSQL's row lock makes
        // a second claimant wait for the first and then see its lease. The
        // database's clock is the one every process shares.
        auto tx = Begin(true);
        tx->Run("INSERT INTO throne (id, lease_until, last_run) VALUES (1, 0, 0) ON CONFLICT (id) DO NOTHING");
        const Result claimed = tx->Run(
            "UPDATE throne SET lease_until = floor(extract(epoch FROM clock_timestamp()))::bigint + $1 "
            "WHERE id = 1 AND lease_until <= floor(extract(epoch FROM clock_timestamp()))::bigint "
            "AND last_run + $2 <= floor(extract(epoch FROM clock_timestamp()))::bigint",
            Params().Int(leaseSeconds).Int(minGapSeconds));
        tx.Commit();
        return claimed.Changed() == 1;
    }

    void SaveThrone(const Throne& throne) override {
        auto tx = Begin(true);
        tx->Run(
            "UPDATE throne SET top = $1, ran = $2, standings = $3, matches = $4, lease_until = 0, "
            "last_run = floor(extract(epoch FROM clock_timestamp()))::bigint WHERE id = 1",
            Params().Text(throne.top).Text(throne.ran).Text(throne.standings).Bytes(throne.matches));
        tx.Commit();
    }

private:
    // A connection of the pool inside a transaction: rolled back unless
    // committed, and given back to the pool only when it is sound.
    class Tx {
    public:
        Tx(PostgresStore& store, bool write) : store_(store) {
            const char* begin = write ? kWriteBegin : kReadBegin;
            bool pooled = false;
            connection_ = store_.Take(pooled);
            try {
                connection_->Run(begin);
            } catch (const StoreUnavailable&) {
                // A pooled connection the server has since closed: one fresh try.
                if (!pooled || !connection_->Broken()) throw;
                connection_ = std::make_unique<Connection>(store_.uri_);
                connection_->Run(begin);
            }
        }
        ~Tx() {
            if (!connection_) return;
            if (!done_) connection_->Quietly("ROLLBACK");
            if (connection_->Idle()) store_.Release(std::move(connection_));
        }
        Tx(const Tx&) = delete;
        Tx& operator=(const Tx&) = delete;

        void Commit() {
            connection_->Run("COMMIT");
            done_ = true;
        }
        Connection* operator->() const { return connection_.get(); }
        Connection& operator*() const { return *connection_; }

    private:
        PostgresStore& store_;
        std::unique_ptr<Connection> connection_;
        bool done_ = false;
    };

    Tx Begin(bool write) { return Tx(*this, write); }

    std::unique_ptr<Connection> Take(bool& pooled) {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                auto connection = std::move(idle_.back());
                idle_.pop_back();
                pooled = true;
                return connection;
            }
        }
        pooled = false;
        return std::make_unique<Connection>(uri_);
    }

    void Release(std::unique_ptr<Connection> connection) {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(connection));
    }

    // Makes the schema in a database that has none, or checks the one there
    // without writing to it when it is not ours to write. Processes starting
    // together take turns.
    static void Prepare(Connection& c) {
        const Result encoding = c.Run("SELECT current_setting('server_encoding')");
        if (encoding.Text(0, 0) != "UTF8") {
            throw StoreRefused("the database holds text as " + encoding.Text(0, 0) +
                               "; the ranking's store needs a UTF8 database");
        }
        c.Run(kWriteBegin);
        try {
            c.Run("SELECT pg_advisory_xact_lock(19794, 0)");
            const Result tables = c.Run(
                "SELECT to_regclass('meta') IS NOT NULL, (to_regclass('entries') IS NOT NULL OR "
                "to_regclass('reports') IS NOT NULL OR to_regclass('throne') IS NOT NULL)");
            if (tables.Bool(0, 0)) {
                const Result meta = c.Run("SELECT key, convert_from(value, 'UTF8') FROM meta WHERE key IN ('rules', 'schema')");
                std::string rules, schema;
                for (int row = 0; row < meta.Rows(); ++row) (meta.Text(row, 0) == "rules" ? rules : schema) = meta.Text(row, 1);
                if (rules != kRules || schema != std::to_string(kSchema)) {
                    throw StoreRefused("the ranking's store was made for rules " + rules + ", schema " + schema +
                                       "; this server knows rules " + kRules + ", schema " + std::to_string(kSchema) +
                                       " and leaves the database as it is");
                }
                c.Run("ROLLBACK");
                return;
            }
            if (tables.Bool(0, 1)) throw StoreRefused("the database has tables of another program; it is not a ranking's store");
            unsigned char salt[32];
            if (RAND_bytes(salt, sizeof salt) != 1) throw std::runtime_error("no random bytes for the store's salt");
            c.Run("CREATE TABLE meta (key text PRIMARY KEY, value bytea NOT NULL)");
            c.Run(R"(CREATE TABLE entries (
    number bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    name text NOT NULL UNIQUE,
    strength integer NOT NULL CHECK (strength BETWEEN 0 AND 10000),
    low integer NOT NULL,
    high integer NOT NULL,
    entered text NOT NULL,
    found_by text,
    hidden boolean NOT NULL DEFAULT false,
    cleared boolean NOT NULL DEFAULT false,
    key_hash bytea NOT NULL
))");
            c.Run("CREATE INDEX entries_rank ON entries (strength DESC, number) WHERE NOT hidden");
            c.Run("CREATE TABLE strength_counts (strength integer PRIMARY KEY, visible bigint NOT NULL)");
            c.Run("CREATE TABLE hundred_counts (hundred integer PRIMARY KEY, visible bigint NOT NULL)");
            c.Run(R"(CREATE TABLE reports (
    number bigint NOT NULL REFERENCES entries (number) ON DELETE CASCADE,
    reporter bytea NOT NULL,
    reason text NOT NULL,
    made text NOT NULL,
    PRIMARY KEY (number, reporter)
))");
            c.Run("CREATE TABLE words (word text PRIMARY KEY)");
            c.Run("CREATE TABLE changes (id integer PRIMARY KEY CHECK (id = 1), generation bigint NOT NULL)");
            c.Run("INSERT INTO changes (id, generation) VALUES (1, 0)");
            c.Run(R"(CREATE TABLE throne (
    id integer PRIMARY KEY CHECK (id = 1),
    lease_until bigint NOT NULL,
    last_run bigint NOT NULL,
    top text,
    ran text,
    standings text,
    matches bytea
))");
            c.Run("INSERT INTO meta (key, value) VALUES ('rules', $1)", Params().Bytes(kRules));
            c.Run("INSERT INTO meta (key, value) VALUES ('schema', $1)", Params().Bytes(std::to_string(kSchema)));
            c.Run("INSERT INTO meta (key, value) VALUES ('salt', $1)",
                  Params().Bytes(std::string_view(reinterpret_cast<const char*>(salt), sizeof salt)));
            c.Run("COMMIT");
        } catch (...) {
            c.Quietly("ROLLBACK");
            throw;
        }
    }

    static std::int64_t TotalIn(Connection& c) {
        return c.Run("SELECT COALESCE(SUM(visible), 0)::bigint FROM hundred_counts").Int(0, 0);
    }

    static std::int64_t LastNumberIn(Connection& c) {
        return c
            .Run("SELECT GREATEST(COALESCE(pg_sequence_last_value(pg_get_serial_sequence('entries', 'number')::regclass), 0), "
                 "COALESCE((SELECT MAX(number) FROM entries), 0))")
            .Int(0, 0);
    }

    // `lock`: the row is locked until the transaction ends, and read as the
    // last transaction to change it left it.
    static std::optional<Entry> FindIn(Connection& c, std::string_view name, bool lock) {
        const Result row = c.Run(
            lock ? "SELECT number, name, strength, low, high, entered, found_by, hidden, cleared, key_hash FROM entries "
                   "WHERE name = $1 FOR UPDATE"
                 : "SELECT number, name, strength, low, high, entered, found_by, hidden, cleared, key_hash FROM entries "
                   "WHERE name = $1",
            Params().Text(name));
        if (row.Rows() == 0) return std::nullopt;
        return ReadEntry(row, 0);
    }

    static Placed PlaceIn(Connection& c, Entry entry) {
        Placed placed;
        placed.total = TotalIn(c);
        if (!entry.hidden) {
            const int hundred = entry.strength / 100;
            const Result above = c.Run(
                "SELECT (SELECT COALESCE(SUM(visible), 0) FROM hundred_counts WHERE hundred > $1)"
                " + (SELECT COALESCE(SUM(visible), 0) FROM strength_counts WHERE strength > $2 AND strength < $3)"
                " + (SELECT COUNT(*) FROM entries WHERE NOT hidden AND strength = $2 AND number < $4)",
                Params().Int(hundred).Int(entry.strength).Int(hundred * 100 + 100).Int(entry.number));
            placed.rank = above.Int(0, 0) + 1;
        }
        placed.entry = std::move(entry);
        return placed;
    }

    static void Count(Connection& c, int strength, int delta) { Count(c, std::map<int, std::int64_t>{{strength, delta}}); }

    // Changes the visible counts by strength. Rows are always changed in one
    // order: strengths from the lowest, then their hundreds from the lowest,
    // then the generation; so transactions that change several never wait
    // for each other in turn.
    static void Count(Connection& c, const std::map<int, std::int64_t>& byStrength) {
        std::map<int, std::int64_t> byHundred;
        for (const auto& [strength, delta] : byStrength) {
            c.Run(
                "INSERT INTO strength_counts (strength, visible) VALUES ($1, $2) "
                "ON CONFLICT (strength) DO UPDATE SET visible = strength_counts.visible + EXCLUDED.visible",
                Params().Int(strength).Int(delta));
            byHundred[strength / 100] += delta;
        }
        for (const auto& [hundred, delta] : byHundred) {
            c.Run(
                "INSERT INTO hundred_counts (hundred, visible) VALUES ($1, $2) "
                "ON CONFLICT (hundred) DO UPDATE SET visible = hundred_counts.visible + EXCLUDED.visible",
                Params().Int(hundred).Int(delta));
        }
        // Every change to the ranking passes here.
        c.Run("UPDATE changes SET generation = generation + 1 WHERE id = 1");
    }

    static void HideIn(Connection& c, const Entry& entry, bool hidden) {
        if (entry.hidden == hidden) return;
        c.Run("UPDATE entries SET hidden = $2 WHERE number = $1", Params().Int(entry.number).Text(hidden ? "t" : "f"));
        Count(c, entry.strength, hidden ? -1 : +1);
    }

    // One transaction for a group of entries. A name is entered by one
    // transaction at a time (an advisory lock on its hash), so two processes
    // entering it at once give one entry and use one number. A group takes
    // its names' locks in the order of their keys, and changes the counts in
    // the order of their rows (see Count), so two processes' groups never
    // each hold what the other waits for. A name twice in the group is
    // entered once: the second finds the first.
    void WriteGroup(const std::vector<EntryGroups::Waiting*>& group) {
        auto tx = Begin(true);
        if (group.size() == 1) {
            tx->Run("SELECT pg_advisory_xact_lock(19794, hashtext($1))", Params().Text(group[0]->entry->name));
        } else {
            for (const std::int64_t key : LockKeys(*tx, group)) {
                tx->Run("SELECT pg_advisory_xact_lock(19794, $1::integer)", Params().Int(key));
            }
        }
        std::vector<Entry> stored;
        std::vector<bool> created;
        std::map<int, std::int64_t> added;  // new entries by strength
        for (const EntryGroups::Waiting* w : group) {
            const Entry& entry = *w->entry;
            if (auto found = FindIn(*tx, entry.name, false)) {
                stored.push_back(std::move(*found));
                created.push_back(false);
                continue;
            }
            const Result inserted = tx->Run(
                "INSERT INTO entries (name, strength, low, high, entered, found_by, key_hash) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING number",
                Params()
                    .Text(entry.name)
                    .Int(entry.strength)
                    .Int(entry.low)
                    .Int(entry.high)
                    .Text(entry.entered)
                    .Maybe(entry.by)
                    .Bytes(entry.keyHash));
            Entry made = entry;
            made.number = inserted.Int(0, 0);
            made.hidden = false;
            made.cleared = false;
            ++added[made.strength];
            stored.push_back(std::move(made));
            created.push_back(true);
        }
        if (!added.empty()) Count(*tx, added);
        // Places as the group leaves the ranking.
        std::vector<EnterResult> results;
        results.reserve(group.size());
        for (std::size_t i = 0; i < group.size(); ++i) results.push_back({PlaceIn(*tx, std::move(stored[i])), created[i]});
        tx.Commit();
        for (std::size_t i = 0; i < group.size(); ++i) group[i]->result = std::move(results[i]);
    }

    // The advisory lock keys of the group's names (hashtext(), as one
    // entry's transaction takes it), each once, lowest first.
    static std::vector<std::int64_t> LockKeys(Connection& c, const std::vector<EntryGroups::Waiting*>& group) {
        std::string sql = "SELECT ";
        Params params;
        for (std::size_t i = 0; i < group.size(); ++i) {
            sql += (i == 0 ? "hashtext($" : ", hashtext($") + std::to_string(i + 1) + ")";
            params.Text(group[i]->entry->name);
        }
        const Result row = c.Run(sql.c_str(), params);
        std::vector<std::int64_t> keys;
        for (int column = 0; column < static_cast<int>(group.size()); ++column) keys.push_back(row.Int(0, column));
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        return keys;
    }

    static void RemoveIn(Connection& c, const Entry& entry) {
        c.Run("DELETE FROM entries WHERE number = $1", Params().Int(entry.number));
        if (!entry.hidden) Count(c, entry.strength, -1);
    }

    std::string uri_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    EntryGroups groups_;
};

}  // namespace

bool IsPostgresUri(std::string_view db) { return db.starts_with("postgresql://") || db.starts_with("postgres://"); }

std::string RedactedUri(std::string_view uri) {
    // scheme://user:password@host… → scheme://user:***@host…
    const std::size_t start = uri.find("://");
    if (start == std::string_view::npos) return std::string(uri);
    const std::size_t at = uri.find('@', start + 3);
    const std::size_t slash = uri.find('/', start + 3);
    std::string text(uri);
    if (at != std::string_view::npos && (slash == std::string_view::npos || at < slash)) {
        const std::size_t colon = uri.find(':', start + 3);
        if (colon != std::string_view::npos && colon < at) text = std::string(uri.substr(0, colon + 1)) + "***" + std::string(uri.substr(at));
    }
    // A password given as a parameter (?password=…).
    for (const std::string_view key : {"?password=", "&password="}) {
        const std::size_t found = text.find(key);
        if (found == std::string::npos) continue;
        const std::size_t end = text.find('&', found + key.size());
        text = text.substr(0, found + key.size()) + "***" + (end == std::string::npos ? "" : text.substr(end));
    }
    return text;
}

std::unique_ptr<Store> OpenPostgresStore(const std::string& uri) { return std::make_unique<PostgresStore>(uri); }

}  // namespace marovane::server
