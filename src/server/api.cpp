/*
 * Turns one ApiRequest into one ApiResponse for the ranking's JSON API. Handle wraps Route, which
 * splits the target into path and query, checks the method, charges the client against the read or
 * the write RateLimit, and then calls one handler per resource. Handlers check bodies through
 * ReadObject and StringField and query numbers through QueryNumber before they touch the Store. A
 * StoreUnavailable thrown anywhere becomes a 503 and is logged through StoreFault until a later
 * successful write calls StoreWrote. Ranking answers are cached per (from, count) for the store's
 * current generation, and entry keys leave the server once while only their SHA-256 is kept.
 */
#include "server/api.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <variant>
#include <ctime>
#include <exception>
#include <iostream>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "contest/contest.h"
#include "game/link.h"
#include "game/link_text.h"
#include "game/utf.h"
#include "server/names.h"
#include "server/throne.h"

namespace marovane::server {
namespace {

using json = nlohmann::json;

constexpr std::string_view kPrefix = "/api/v1/";

ApiResponse Json(int status, const json& body) {
    // Compact output. With the replace handler, invalid UTF-8 in a stored string becomes U+FFFD
    // instead of making dump throw.
    return {status, body.dump(-1, ' ', false, json::error_handler_t::replace), {}};
}

ApiResponse Error(int status, std::string code, std::string message) {
    return Json(status, {{"error", std::move(code)}, {"message", std::move(message)}});
}

ApiResponse NotAllowed(std::string allow) {
    // The same list goes into the message and into the Allow header that a 405 answer carries.
    ApiResponse response = Error(405, "method_not_allowed", "この操作はできません（" + allow + " のみ）。");
    response.headers.emplace_back("Allow", std::move(allow));
    return response;
}

// "by" is always present, as null when the entry has no nickname, so clients see one fixed shape.
json EntryJson(const Entry& entry) {
    return {{"name", entry.name},         {"strength", entry.strength}, {"low", entry.low},
            {"high", entry.high},         {"number", entry.number},     {"entered", entry.entered},
            {"by", entry.by ? json(*entry.by) : json(nullptr)}};
}

// An entry's fields plus its place: rank and how many names are ranked.
json PlacedJson(const Placed& placed) {
    json body = EntryJson(placed.entry);
    body["rank"] = placed.rank;
    body["total"] = placed.total;
    return body;
}

// A query's value for `key`, percent-decoded; nothing when absent.
std::optional<std::string> QueryValue(std::string_view query, std::string_view key) {
    // The test `pos <= size` lets the loop look at an empty last part, for example after a
    // trailing '&'. It stops once pos passes the end. An empty query is one empty part that
    // matches no non-empty key.
    std::size_t pos = 0;
    while (pos <= query.size()) {
        std::size_t end = query.find('&', pos);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view part = query.substr(pos, end - pos);
        const std::size_t eq = part.find('=');
        // With no '=', substr(0, npos) is the whole part, so a bare "count" matches and yields an
        // empty value.
        if (part.substr(0, eq) == key) {
            return link_text::PercentDecode(eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1))
                .value_or(std::string("\x01"));
        }
        pos = end + 1;
    }
    return std::nullopt;
}

// A whole number lo..hi from the query, `fallback` when absent.
std::optional<std::int64_t> QueryNumber(std::string_view query, std::string_view key, std::int64_t fallback,
                                        std::int64_t lo, std::int64_t hi) {
    // Absent means fallback. Present but bad means nullopt, so the caller answers 400.
    const auto text = QueryValue(query, key);
    if (!text) return fallback;
    std::int64_t value = 0;
    const auto [end, fault] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must parse and lie within lo..hi. "12x" stops early, "+5" does not parse with
    // from_chars, and "-5" parses but falls below lo=1. An empty value ("count=") is rejected too.
    if (fault != std::errc() || end != text->data() + text->size() || text->empty() || value < lo || value > hi) {
        return std::nullopt;
    }
    return value;
}

bool IsJson(std::string_view contentType) {
    // Only the media type before ';' is compared: trailing spaces are cut and the type is
    // lowercased. "Application/JSON; charset=UTF-8" passes, and "application/json; charset=latin1"
    // fails because a charset other than utf-8 is named.
    const std::size_t semi = contentType.find(';');
    std::string type(contentType.substr(0, semi));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    for (char& c : type) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (type != "application/json") return false;
    if (semi == std::string_view::npos) return true;
    std::string params(contentType.substr(semi + 1));
    for (char& c : params) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return params.find("charset") == std::string::npos || params.find("utf-8") != std::string::npos;
}

// The body as a JSON object with only `known` (and `ignored`) fields, or the
// error to answer.
std::variant<json, ApiResponse> ReadObject(const ApiRequest& request, std::initializer_list<std::string_view> known,
                                           std::initializer_list<std::string_view> ignored = {}) {
    // Checks run in order: media type (415), then empty body (400), then parse (400/422). That way
    // each request gets exactly one reason.
    if (!IsJson(request.contentType)) {
        return Error(415, "unsupported_media_type", "本文は application/json（UTF-8）で送ってください。");
    }
    if (request.body.empty()) return Error(400, "empty_body", "本文が空です。");
    json body;
    try {
        body = json::parse(request.body);
    } catch (const json::parse_error& error) {
        if (std::string_view(error.what()).find("surrogate") != std::string_view::npos) {
            return Error(422, "lone_surrogate", "文字列に壊れた文字（対になっていないサロゲート）があります。");
        }
        return Error(400, "bad_json", "本文がJSONとして読めません。");
    } catch (const json::exception&) {
        // A number too large for a double ({"name": 1e999}) is refused while
        // parsing as out of range: not JSON this API can read either.
        return Error(400, "bad_json", "本文がJSONとして読めません。");
    }
    if (!body.is_object()) return Error(422, "wrong_type", "本文はJSONのオブジェクトにしてください。");
    // An unknown key refuses the whole body, so a misspelt field is not silently dropped. Keys in
    // `ignored` pass without being read.
    for (const auto& item : body.items()) {
        const auto& key = item.key();
        const auto is = [&](std::string_view name) { return name == key; };
        if (std::none_of(known.begin(), known.end(), is) && std::none_of(ignored.begin(), ignored.end(), is)) {
            return Error(422, "unknown_field", "知らない項目があります: " + key);
        }
    }
    return body;
}

// A string field: nothing when absent (or null when `nullable`), or the error.
std::variant<std::optional<std::string>, ApiResponse> StringField(const json& body, const char* key, bool required) {
    const auto found = body.find(key);
    // A null counts as absent only for an optional field. A null "name" skips this branch and is
    // answered as wrong_type, not missing_field.
    if (found == body.end() || (!required && found->is_null())) {
        if (required) return Error(422, "missing_field", std::string("項目 \"") + key + "\" がありません。");
        return std::optional<std::string>();
    }
    if (!found->is_string()) return Error(422, "wrong_type", std::string("項目 \"") + key + "\" は文字列にしてください。");
    return std::optional<std::string>(found->get<std::string>());
}

// Text-check faults from CheckName, CheckNickname and CheckReason all map to 422, with their own
// code and message.
ApiResponse Fault(const TextFault& fault) { return Error(422, fault.code, fault.message); }

std::string Sha256(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // EVP_Digest returns 1 on success. The result is the raw 32-byte digest, not hex.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return std::string(reinterpret_cast<const char*>(digest), size);
}

}  // namespace

// Whole seconds in UTC. gmtime_r writes into the local tm, so concurrent requests do not share a
// buffer.
std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Unpadded base64url: 32 bytes are 256 bits, which gives 42 full 6-bit characters with 4 bits left
// over. The last step shifts those 4 bits left by 2 and makes the 43rd character.
std::string NewKey() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a key");
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string key;
    std::uint32_t bits = 0;
    int held = 0;
    for (unsigned char byte : bytes) {
        // Only the low `held` bits (at most 13) are ever read back, so bits shifted out of the
        // 32-bit word do not matter.
        bits = (bits << 8) | byte;
        held += 8;
        while (held >= 6) {
            held -= 6;
            key += kAlphabet[(bits >> held) & 63];
        }
    }
    if (held > 0) key += kAlphabet[(bits << (6 - held)) & 63];
    return key;
}

std::string HashKey(std::string_view key) { return Sha256(key); }

bool SameHash(const std::string& a, const std::string& b) {
    // Different sizes fail at once. For equal sizes, CRYPTO_memcmp takes the same time wherever
    // the bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The salt is read from the store once. The same client always hashes to the same reporter while
// this Api lives.
Api::Api(Store& store, ApiOptions options)
    : store_(store),
      options_(options),
      writes_(options.writesPerMinute, options.writeBurst),
      reads_(options.readsPerMinute, options.readBurst),
      salt_(store.Salt()) {}

// "/api?..." is taken too. Route answers it with a JSON 404 because it lacks the /api/v1/ prefix.
bool Api::Handles(std::string_view target) { return target == "/api" || target.starts_with("/api/") || target.starts_with("/api?"); }

bool Api::Heavy(const ApiRequest& request) {
    // The query is ignored, so "POST /api/v1/names?x" is heavy as well. That is the only request
    // EnterName serves.
    return request.method == "POST" && request.target.substr(0, request.target.find('?')) == "/api/v1/names";
}

void Api::StoreFault(const std::string& what) {
    // The same fault again within a minute is not said again.
    constexpr auto kQuiet = std::chrono::minutes(1);
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(faultMutex_);
    // The flag is set on every fault, even a silenced one, so the next successful write reports
    // recovery.
    faulty_ = true;
    // The same text within a minute is dropped. A different fault text is printed at once and
    // restarts the minute.
    if (what == lastFault_ && now - lastFaultSaid_ < kQuiet) return;
    lastFault_ = what;
    lastFaultSaid_ = now;
    std::string line = what;
    for (char& c : line) {
        // Line breaks in the store's message are flattened so each fault stays one log line.
        if (c == '\n' || c == '\r') c = ' ';
    }
    std::cerr << "marovane-server: " << line << std::endl;
}

void Api::StoreWrote() {
    // The exchange lets only the first successful write after a fault log and take the lock. With
    // no fault there is no lock at all.
    if (!faulty_.exchange(false)) return;
    std::lock_guard lock(faultMutex_);
    lastFault_.clear();
    std::cerr << "marovane-server: the ranking's store takes writes again" << std::endl;
}

ApiResponse Api::Handle(const ApiRequest& request) {
    try {
        ApiResponse response = Route(request);
        // Only a method other than GET/HEAD that ends below 300 counts as proof the store takes
        // writes again.
        if (request.method != "GET" && request.method != "HEAD" && response.status < 300) StoreWrote();
        return response;
    } catch (const StoreUnavailable& fault) {
        StoreFault(fault.what());
        ApiResponse response = Error(503, "store_unavailable", "ランキングの保存先が一時的に使えません。しばらくしてからもう一度どうぞ。");
        // The client is asked to retry after 5 seconds. The failure text goes only to standard
        // error, never to the client.
        response.headers.emplace_back("Retry-After", "5");
        return response;
    } catch (const std::exception&) {
        return Error(500, "internal", "サーバーで問題が起きました。");
    }
}

ApiResponse Api::Route(const ApiRequest& request) {
    const std::string_view target = request.target;
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    const std::string& method = request.method;
    const bool read = method == "GET" || method == "HEAD";

    // Take returns 0 when the client may go on, or else the seconds to wait, which go into both
    // the message and Retry-After.
    const auto limited = [&](RateLimit& bucket) -> std::optional<ApiResponse> {
        const int wait = bucket.Take(request.client);
        if (wait == 0) return std::nullopt;
        ApiResponse response = Error(429, "too_many_requests", "リクエストが多すぎます。" + std::to_string(wait) + "秒ほど待ってからどうぞ。");
        response.headers.emplace_back("Retry-After", std::to_string(wait));
        return response;
    };

    if (!path.starts_with(kPrefix)) return Error(404, "not_found", "そのようなAPIはありません。");
    const std::string_view rest = path.substr(kPrefix.size());
    // Each route checks the method before it charges the bucket, so a wrong method costs the
    // client nothing.
    if (rest == "health") {
        if (!read) return NotAllowed("GET");
        if (auto no = limited(reads_)) return *no;
        return Health();
    }
    if (rest == "names") {
        if (method != "POST") return NotAllowed("POST");
        if (auto no = limited(writes_)) return *no;
        return EnterName(request);
    }
    if (rest.starts_with("names/")) {
        // The name is decoded here but judged only after the rate limit. A bad or non-UTF-8 name
        // still uses up a request.
        const auto name = link_text::PercentDecode(rest.substr(6));
        if (!read && method != "DELETE") return NotAllowed("GET, DELETE");
        // A GET on a name draws from the read bucket, and a DELETE from the write bucket.
        if (auto no = limited(read ? reads_ : writes_)) return *no;
        if (!name || !Utf8ToUtf16(*name)) {
            return Error(400, "bad_encoding", "名前はUTF-8をパーセントエンコードして送ってください。");
        }
        return read ? GetName(*name) : DeleteName(*name, request);
    }
    if (rest == "ranking") {
        if (!read) return NotAllowed("GET");
        if (auto no = limited(reads_)) return *no;
        return Ranking(query);
    }
    if (rest == "reports") {
        if (method != "POST") return NotAllowed("POST");
        if (auto no = limited(writes_)) return *no;
        return Report(request);
    }
    if (rest == "throne") {
        if (!read) return NotAllowed("GET");
        if (auto no = limited(reads_)) return *no;
        return Throne(query);
    }
    return Error(404, "not_found", "そのようなAPIはありません。");
}

ApiResponse Api::Health() {
    return Json(200, {{"rules", std::string(kRulesVersion)}, {"store", store_.Kind()}, {"names", store_.Total()}});
}

ApiResponse Api::EnterName(const ApiRequest& request) {
    // The figures of an answer may come back with it; they are never read.
    auto read = ReadObject(request, {"name", "by"}, {"strength", "low", "high", "rank", "total", "number", "entered", "key"});
    if (auto* error = std::get_if<ApiResponse>(&read)) return *error;
    const json& body = std::get<json>(read);
    auto name = StringField(body, "name", true);
    if (auto* error = std::get_if<ApiResponse>(&name)) return *error;
    auto by = StringField(body, "by", false);
    if (auto* error = std::get_if<ApiResponse>(&by)) return *error;

    const std::vector<std::string> words = store_.Words();
    const std::string& text = *std::get<std::optional<std::string>>(name);
    // The store's word list feeds the name check and the nickname check, and it is fetched once
    // per request.
    if (auto fault = CheckName(text, words)) return Fault(*fault);
    // An empty nickname is the same as none.
    const std::string nickname = std::get<std::optional<std::string>>(by).value_or("");
    if (!nickname.empty()) {
        if (auto fault = CheckNickname(nickname, words)) return Fault(*fault);
    }

    // A name entered already costs no strength test.
    if (auto found = store_.Find(text)) {
        if (found->entry.hidden) return Error(409, "hidden", "この名前は報告を受けて非表示になっています。");
        return Json(200, PlacedJson(*found));
    }
    contest::StrengthRun run(*Utf8ToUtf16(text));
    // Runs every step of the strength run in one call. This is the work that makes the request
    // Heavy.
    run.Step(run.Total());
    const auto score = run.Score();

    Entry entry;
    entry.name = text;
    entry.strength = score.score;
    entry.low = score.low;
    entry.high = score.high;
    entry.entered = UtcNow();
    if (!nickname.empty()) entry.by = nickname;
    // The key is sent back only in this 201 answer. The store keeps just its hash, so a lost key
    // cannot be recovered.
    const std::string key = NewKey();
    entry.keyHash = HashKey(key);
    const EnterResult result = store_.Enter(entry);
    // Someone else entered the same name between Find and Enter. Their entry stands and no key is
    // given out.
    if (!result.created) {
        // Entered by someone else in the meantime: theirs stands.
        if (result.placed.entry.hidden) return Error(409, "hidden", "この名前は報告を受けて非表示になっています。");
        return Json(200, PlacedJson(result.placed));
    }
    json answer = PlacedJson(result.placed);
    answer["key"] = key;
    ApiResponse response = Json(201, answer);
    std::string location(kPrefix);
    location += "names/";
    // The name is percent-encoded into the Location header, the same form that GET /names/{name}
    // decodes.
    link_text::PercentEncode(location, text);
    response.headers.emplace_back("Location", location);
    return response;
}

ApiResponse Api::GetName(std::string_view name) {
    const auto found = store_.Find(name);
    if (!found || found->entry.hidden) return Error(404, "not_found", "その名前はランキングにありません。");
    return Json(200, PlacedJson(*found));
}

ApiResponse Api::DeleteName(std::string_view name, const ApiRequest& request) {
    constexpr std::string_view kBearer = "Bearer ";
    // The scheme must be exactly "Bearer " (case-sensitive) followed by at least one character of
    // key.
    if (!request.authorization.starts_with(kBearer) || request.authorization.size() == kBearer.size()) {
        ApiResponse response = Error(401, "key_required", "登録のときに受け取った鍵を Authorization: Bearer で送ってください。");
        response.headers.emplace_back("WWW-Authenticate", "Bearer");
        return response;
    }
    const std::string hash = HashKey(std::string_view(request.authorization).substr(kBearer.size()));
    // The store runs the comparison against its stored hash, so the Api never reads the hash
    // itself.
    switch (store_.DeleteWithKey(name, [&](const std::string& stored) { return SameHash(stored, hash); })) {
        case DeleteResult::Deleted: return {204, {}, {}};
        case DeleteResult::WrongKey: return Error(403, "wrong_key", "鍵が違います。");
        case DeleteResult::NotFound: break;
    }
    return Error(404, "not_found", "その名前はランキングにありません。");
}

ApiResponse Api::Ranking(std::string_view query) {
    const auto from = QueryNumber(query, "from", 1, 1, std::numeric_limits<std::int64_t>::max() / 2);
    if (!from) return Error(400, "bad_from", "from は1以上の整数にしてください。");
    const auto count = QueryNumber(query, "count", kPageMax, 1, kPageMax);
    if (!count) return Error(400, "bad_count", "count は1から" + std::to_string(kPageMax) + "までの整数にしてください。");
    constexpr std::size_t kPagesKept = 256;
    // The generation is read before the page. A cache hit is used only while the store still has
    // that generation.
    const std::int64_t generation = store_.Generation();
    {
        std::lock_guard lock(pagesMutex_);
        if (generation == pagesGeneration_) {
            if (const auto kept = pages_.find({*from, *count}); kept != pages_.end()) return {200, kept->second, {}};
        }
    }
    const Page page = store_.Ranking(*from, static_cast<int>(*count));
    json entries = json::array();
    for (const Ranked& line : page.entries) {
        json item = EntryJson(line.entry);
        item["rank"] = line.rank;
        entries.push_back(std::move(item));
    }
    ApiResponse answer = Json(200, {{"total", page.total}, {"entries", std::move(entries)}});
    // Kept only when nothing changed while the page was read.
    if (store_.Generation() == generation) {
        std::lock_guard lock(pagesMutex_);
        // A new generation or a full cache (256 pages) empties the map first. With 256 pages held,
        // the next page leaves the cache with one.
        if (generation != pagesGeneration_ || pages_.size() >= kPagesKept) {
            pages_.clear();
            pagesGeneration_ = generation;
        }
        // emplace keeps an older body under the same (from, count). Within one generation, both
        // bodies come from the same store state.
        pages_.emplace(std::pair{*from, *count}, answer.body);
    }
    return answer;
}

ApiResponse Api::Report(const ApiRequest& request) {
    auto read = ReadObject(request, {"name", "reason"});
    if (auto* error = std::get_if<ApiResponse>(&read)) return *error;
    const json& body = std::get<json>(read);
    auto name = StringField(body, "name", true);
    if (auto* error = std::get_if<ApiResponse>(&name)) return *error;
    auto reason = StringField(body, "reason", false);
    if (auto* error = std::get_if<ApiResponse>(&reason)) return *error;
    const std::string text = std::get<std::optional<std::string>>(reason).value_or("");
    if (auto fault = CheckReason(text)) return Fault(*fault);
    // The reporter is the salted hash of the client key, so the raw client key is not passed to
    // the store.
    const std::string reporter = Sha256(salt_ + request.client);
    const auto result = store_.Report(*std::get<std::optional<std::string>>(name), reporter, text, UtcNow(),
                                      options_.hideAfterReports);
    if (result == ReportResult::NotFound) return Error(404, "not_found", "その名前はランキングにありません。");
    // Any result but NotFound is answered 202 with the same body.
    return Json(202, {{"reported", true}});
}

ApiResponse Api::Throne(std::string_view query) {
    const auto from = QueryNumber(query, "from", 1, 1, 1000000000);
    if (!from) return Error(400, "bad_from", "from は1以上の整数にしてください。");
    const auto count = QueryNumber(query, "count", kPageMax, 1, kPageMax);
    if (!count) return Error(400, "bad_count", "count は1から" + std::to_string(kPageMax) + "までの整数にしてください。");
    // `from` and `count` count matches, and the store takes a byte offset and a length. For
    // from=3, count=10 that is offset 2*kMatchBytes and length 10*kMatchBytes.
    const auto throne = store_.LastThrone((*from - 1) * static_cast<std::int64_t>(kMatchBytes),
                                           *count * static_cast<std::int64_t>(kMatchBytes));
    if (!throne) {
        // With too few names there is no throne at all (404). With enough names it is still being
        // worked out (503, retry in 5 seconds).
        if (store_.Total() < static_cast<std::int64_t>(contest::kLeagueMinNames)) {
            return Error(404, "no_throne", "王座戦には2つ以上の名前が要ります。");
        }
        ApiResponse response = Error(503, "throne_pending", "王座戦を準備しています。");
        response.headers.emplace_back("Retry-After", "5");
        return response;
    }
    return Json(200, ThronePage(*throne, *from, static_cast<int>(*count)));
}

}  // namespace marovane::server
