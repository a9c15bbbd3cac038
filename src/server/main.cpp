// marovane-server: the shared ranking of names, its API and the web site on
// one port; and the keeper's tools, run against the store directly.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contest/contest.h"
#include "game/link.h"
#include "game/utf.h"
#include "server/api.h"
#include "server/http.h"
#include "server/names.h"
#include "server/postgres_store.h"
#include "server/store.h"

namespace {

using namespace marovane;
using namespace marovane::server;
using json = nlohmann::json;

constexpr const char* kUsage =
    "usage: marovane-server [--listen HOST:PORT] [--site DIR] [--db PATH] [--trust-proxy ADDR]\n"
    "                       [--write-rate N] [--write-burst N] [--read-rate N] [--read-burst N]\n"
    "                       [--hide-after N] [--threads N]\n"
    "       marovane-server hide|show|delete NAME [--db PATH]\n"
    "       marovane-server reports [--db PATH]\n"
    "       marovane-server words FILE [--db PATH]\n"
    "       marovane-server export [--db PATH]\n"
    "       marovane-server import [FILE] [--db PATH]\n"
    "\n"
    "Serves the ranking's API under /api/v1/ and the built web site (--site) on one\n"
    "port; the default address is 127.0.0.1:8080, port 0 takes a free port. The store\n"
    "is an SQLite file, by default $XDG_DATA_HOME/marovane/ranking.sqlite3, or with\n"
    "--db postgresql://… a PostgreSQL database that several servers may share.\n"
    "--write-rate/--write-burst: entries, reports and deletions a minute per client\n"
    "(default 30, bursts of 10); --read-rate/--read-burst the same for reads (600, 120);\n"
    "0 turns a limit off. --hide-after: reports from different clients that hide a\n"
    "name until the keeper decides (3). --trust-proxy: the one address whose\n"
    "X-Forwarded-For is believed.\n"
    "The keeper's tools work on the store directly: hide, show (and let no more\n"
    "reports hide it) or delete a name; list the reports; take FILE as the word list\n"
    "(one word a line) that refuses names and nicknames; export every entry as JSON\n"
    "lines; import such lines into a new store, every strength worked out again.\n";

std::string DefaultDb() {
    std::filesystem::path base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        base = ".";
    }
    return (base / "marovane" / "ranking.sqlite3").string();
}

std::optional<double> Number(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= 0) || value > 1e9) return std::nullopt;
    return value;
}

json EntryLine(const Entry& entry) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hash;
    for (unsigned char c : entry.keyHash) {
        hash += kHex[c >> 4];
        hash += kHex[c & 15];
    }
    return {{"number", entry.number}, {"name", entry.name},       {"strength", entry.strength},
            {"low", entry.low},       {"high", entry.high},       {"entered", entry.entered},
            {"by", entry.by ? json(*entry.by) : json(nullptr)},   {"hidden", entry.hidden},
            {"cleared", entry.cleared}, {"keyHash", hash}};
}

std::optional<std::string> FromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
        const int hi = digit(hex[i]);
        const int lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return bytes;
}

int Import(Store& store, std::istream& in) {
    if (store.LastNumber() != 0) {
        std::cerr << "marovane-server: import goes into a new store; this one has entries already\n";
        return 1;
    }
    std::vector<Entry> entries;
    std::int64_t last = 0;
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty()) continue;
        const auto fault = [&](const std::string& what) {
            std::cerr << "marovane-server: import line " << number << ": " << what << "\n";
            return 1;
        };
        json item;
        try {
            item = json::parse(line);
        } catch (const json::exception&) {
            return fault("not JSON");
        }
        if (item.contains("lastNumber")) {
            if (!item["lastNumber"].is_number_unsigned()) return fault("lastNumber is not a whole number");
            last = std::max(last, item["lastNumber"].get<std::int64_t>());
            continue;
        }
        try {
            Entry entry;
            entry.number = item.at("number").get<std::int64_t>();
            entry.name = item.at("name").get<std::string>();
            entry.entered = item.at("entered").get<std::string>();
            if (!item.at("by").is_null()) entry.by = item.at("by").get<std::string>();
            entry.hidden = item.value("hidden", false);
            entry.cleared = item.value("cleared", false);
            const auto hash = FromHex(item.at("keyHash").get<std::string>());
            if (!hash || hash->size() != 32) return fault("keyHash is not 64 hex digits");
            entry.keyHash = *hash;
            if (entry.number < 1) return fault("number below 1");
            if (auto bad = CheckName(entry.name, {})) return fault(bad->message);
            // The figures are never taken from the file: the test is run again.
            contest::StrengthRun run(*Utf8ToUtf16(entry.name));
            run.Step(run.Total());
            entry.strength = run.Score().score;
            entry.low = run.Score().low;
            entry.high = run.Score().high;
            last = std::max(last, entry.number);
            entries.push_back(std::move(entry));
        } catch (const json::exception&) {
            return fault("an entry needs number, name, entered, by and keyHash");
        }
    }
    try {
        store.Restore(entries, last);
    } catch (const std::exception& error) {
        std::cerr << "marovane-server: import: " << error.what() << "\n";
        return 1;
    }
    std::cout << "imported " << entries.size() << " entries\n";
    return 0;
}

int Keeper(Store& store, const std::vector<std::string>& args) {
    const std::string& command = args[0];
    if (command == "hide" || command == "show" || command == "delete") {
        if (args.size() != 2) {
            std::cerr << kUsage;
            return 2;
        }
        const bool found = command == "delete" ? store.Delete(args[1]) : store.SetHidden(args[1], command == "hide");
        if (!found) {
            std::cerr << "marovane-server: no entry named " << args[1] << "\n";
            return 1;
        }
        return 0;
    }
    if (command == "reports" && args.size() == 1) {
        for (const ReportLine& line : store.Reports()) {
            json item = {{"number", line.entry.number}, {"name", line.entry.name},
                         {"hidden", line.entry.hidden},  {"cleared", line.entry.cleared},
                         {"reporters", line.reporters},  {"reasons", line.reasons}};
            std::cout << item.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
        }
        return 0;
    }
    if (command == "words" && args.size() == 2) {
        std::ifstream in(args[1], std::ios::binary);
        if (!in) {
            std::cerr << "marovane-server: cannot read " << args[1] << "\n";
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        const auto words = ReadWords(text.str());
        if (!words) {
            std::cerr << "marovane-server: " << args[1] << " is not UTF-8\n";
            return 1;
        }
        store.SetWords(*words);
        std::cout << words->size() << " words\n";
        return 0;
    }
    if (command == "export" && args.size() == 1) {
        std::cout << json{{"rules", std::string(kRulesVersion)}, {"lastNumber", store.LastNumber()}}.dump() << "\n";
        store.ForEach([](const Entry& entry) {
            std::cout << EntryLine(entry).dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
        });
        return std::cout.good() ? 0 : 1;
    }
    if (command == "import" && args.size() <= 2) {
        if (args.size() == 2) {
            std::ifstream in(args[1], std::ios::binary);
            if (!in) {
                std::cerr << "marovane-server: cannot read " << args[1] << "\n";
                return 1;
            }
            return Import(store, in);
        }
        return Import(store, std::cin);
    }
    std::cerr << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string db = DefaultDb();
    std::string listen = "127.0.0.1:8080";
    HttpOptions http;
    ApiOptions api;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        const bool takesValue = arg == "--listen" || arg == "--site" || arg == "--db" || arg == "--trust-proxy" ||
                                arg == "--write-rate" || arg == "--write-burst" || arg == "--read-rate" ||
                                arg == "--read-burst" || arg == "--hide-after" || arg == "--threads";
        if (!takesValue) {
            if (arg.starts_with("--")) {
                std::cerr << "marovane-server: unknown option " << arg << "\n" << kUsage;
                return 2;
            }
            rest.push_back(arg);
            continue;
        }
        if (i + 1 >= args.size()) {
            std::cerr << "marovane-server: " << arg << " needs a value\n";
            return 2;
        }
        const std::string& value = args[++i];
        if (arg == "--listen") {
            listen = value;
        } else if (arg == "--site") {
            http.site = value;
        } else if (arg == "--db") {
            db = value;
        } else if (arg == "--trust-proxy") {
            boost::system::error_code ec;
            http.trustProxy = boost::asio::ip::make_address(value, ec);
            if (ec) {
                std::cerr << "marovane-server: --trust-proxy wants an IP address, not " << value << "\n";
                return 2;
            }
        } else {
            const auto number = Number(value);
            if (!number) {
                std::cerr << "marovane-server: " << arg << " wants a number, not " << value << "\n";
                return 2;
            }
            if (arg == "--write-rate") api.writesPerMinute = *number;
            if (arg == "--write-burst") api.writeBurst = std::max(1.0, *number);
            if (arg == "--read-rate") api.readsPerMinute = *number;
            if (arg == "--read-burst") api.readBurst = std::max(1.0, *number);
            if (arg == "--hide-after") api.hideAfterReports = std::max(1, static_cast<int>(*number));
            if (arg == "--threads") http.threads = static_cast<int>(*number);
        }
    }
    // HOST:PORT, with an IPv6 host in brackets.
    const std::size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon + 1 == listen.size()) {
        std::cerr << "marovane-server: --listen wants HOST:PORT, not " << listen << "\n";
        return 2;
    }
    http.host = listen.substr(0, colon);
    if (http.host.size() >= 2 && http.host.front() == '[' && http.host.back() == ']') {
        http.host = http.host.substr(1, http.host.size() - 2);
    }
    const auto port = Number(listen.substr(colon + 1));
    if (!port || *port > 65535 || *port != static_cast<double>(static_cast<int>(*port))) {
        std::cerr << "marovane-server: --listen wants a port 0..65535, not " << listen.substr(colon + 1) << "\n";
        return 2;
    }
    http.port = static_cast<unsigned short>(*port);

    try {
        std::error_code fault;
        const auto folder = std::filesystem::path(db).parent_path();
        if (!IsPostgresUri(db) && !folder.empty() && !std::filesystem::exists(folder, fault)) {
            std::filesystem::create_directories(folder, fault);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, fault);
        }
        const auto store = IsPostgresUri(db) ? OpenPostgresStore(db) : OpenSqliteStore(db);
        if (!rest.empty()) return Keeper(*store, rest);
        Api handler(*store, api);
        return Serve(*store, handler, http);
    } catch (const StoreRefused& error) {
        std::cerr << "marovane-server: " << RedactedUri(db) << ": " << error.what() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "marovane-server: " << error.what() << "\n";
        return 1;
    }
}
