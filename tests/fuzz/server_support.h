// What the server fuzz targets share: a store in a private scratch folder, a
// tiny site beside a secret file, the API on that store, and the checks every
// answer of the server must pass.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <variant>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "server/api.h"
#include "server/http.h"
#include "server/store.h"

namespace marovane::fuzz {

inline void Require(bool ok) {
    if (!ok) std::abort();
}

struct ServerScratch {
    std::filesystem::path root;
    std::filesystem::path site;
    // Lies beside the site (and a link in the site points at it): never served.
    std::string secret;
    std::unique_ptr<server::Store> store;
    std::unique_ptr<server::Api> api;
    std::unique_ptr<server::Answers> answers;
};

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    Require(out.good());
}

// Made on first use and removed when the process exits. The rate limits are
// those the server starts with unless `unlimited`.
inline ServerScratch& Scratch(bool unlimited) {
    static ServerScratch* scratch = [unlimited] {
        auto* made = new ServerScratch;
        std::string pattern = (std::filesystem::temp_directory_path() / "marovane-fuzz-server-XXXXXX").string();
        Require(::mkdtemp(pattern.data()) != nullptr);
        made->root = pattern;
        made->site = made->root / "site";
        std::filesystem::create_directories(made->site / "music");
        std::filesystem::create_directories(made->site / "sub");
        WriteText(made->site / "index.html", "<!doctype html><title>site</title>");
        WriteText(made->site / "page.js", "1;");
        WriteText(made->site / "game.0123abcd.wasm", std::string("\0asm", 4));
        WriteText(made->site / "music" / "bgm1.opus", "Opus");
        WriteText(made->site / "sub" / "index.html", "<p>sub</p>");
        WriteText(made->site / ".hidden", "hidden");
        // Random, so it can only come out of the file itself.
        std::random_device random;
        made->secret = "secret-";
        for (int i = 0; i < 4; ++i) made->secret += std::to_string(random());
        WriteText(made->root / "secret", made->secret);
        std::error_code ignored;
        std::filesystem::create_symlink("../secret", made->site / "link", ignored);
        made->site = std::filesystem::canonical(made->site);
        made->store = server::OpenSqliteStore((made->root / "ranking.sqlite3").string());
        server::ApiOptions options;
        if (unlimited) {
            options.writesPerMinute = 0;
            options.readsPerMinute = 0;
        }
        made->api = std::make_unique<server::Api>(*made->store, options);
        made->answers = std::make_unique<server::Answers>(*made->api, made->site,
                                                          boost::asio::ip::make_address("127.0.0.1"));
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Scratch(false).root, ignored);
        });
        return made;
    }();
    return *scratch;
}

// Collects what http::write sends, as a socket would carry it.
struct StringSink {
    std::string* out;
    template <class Buffers>
    std::size_t write_some(const Buffers& buffers) {
        std::size_t written = 0;
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers); ++it) {
            const boost::asio::const_buffer buffer = *it;
            out->append(static_cast<const char*>(buffer.data()), buffer.size());
            written += buffer.size();
        }
        return written;
    }
    template <class Buffers>
    std::size_t write_some(const Buffers& buffers, boost::beast::error_code& ec) {
        ec = {};
        return write_some(buffers);
    }
};

// The statuses the server answers with; never 500.
inline bool KnownStatus(unsigned status) {
    static constexpr unsigned kKnown[] = {200, 201, 202, 204, 304, 400, 401, 403, 404,
                                          405, 409, 413, 415, 422, 429, 431, 503};
    return std::find(std::begin(kKnown), std::end(kKnown), status) != std::end(kKnown);
}

// An answer as the server writes it, read back: a well-formed response of a
// known status; an error is {"error", "message"} in JSON (its body left out
// for HEAD); the secret file never shows unless the request held it itself.
// Returns whether the connection stays open.
inline bool CheckResponse(server::HttpResponse& response, bool head, std::string_view request) {
    namespace http = boost::beast::http;
    std::string written;
    bool keepAlive = false;
    std::visit(
        [&](auto& message) {
            keepAlive = message.keep_alive();
            StringSink sink{&written};
            boost::beast::error_code ec;
            http::write(sink, message, ec);
            // A message that ends its connection says so by end_of_stream.
            Require(!ec || (ec == http::error::end_of_stream && message.need_eof()));
        },
        response);
    Require(written.find(Scratch(false).secret) == std::string::npos ||
            request.find(Scratch(false).secret) != std::string_view::npos);

    http::response_parser<http::string_body> parser;
    parser.skip(head);
    parser.body_limit(1 << 20);
    boost::beast::error_code ec;
    std::size_t used = 0;
    while (!ec && !parser.is_done() && used < written.size()) {
        const std::size_t step = parser.put(boost::asio::buffer(written.data() + used, written.size() - used), ec);
        if (step == 0) break;
        used += step;
    }
    if (!ec && !parser.is_done()) parser.put_eof(ec);
    Require(!ec && parser.is_done() && used == written.size());
    const auto& read = parser.get();
    const unsigned status = read.result_int();
    Require(KnownStatus(status));
    Require(read.version() == 11);
    Require(read[http::field::server] == "marovane-server");
    const auto header = read[http::field::content_type];
    const std::string_view type(header.data(), header.size());
    if (status >= 400) {
        Require(type.starts_with("application/json"));
        if (head) {
            Require(read.body().empty());
        } else {
            const auto body = nlohmann::json::parse(read.body(), nullptr, false);
            Require(body.is_object() && body.size() == 2);
            Require(body.contains("error") && body["error"].is_string() && !body["error"].get<std::string>().empty());
            Require(body.contains("message") && body["message"].is_string() &&
                    !body["message"].get<std::string>().empty());
        }
    } else if (type.starts_with("application/json") && !head) {
        Require(!nlohmann::json::parse(read.body(), nullptr, false).is_discarded());
    }
    if (status == 204 || status == 304) Require(read.body().empty());
    return keepAlive;
}

}  // namespace marovane::fuzz
