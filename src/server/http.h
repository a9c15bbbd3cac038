// The HTTP side of marovane-server (Boost.Beast): one port for the built web
// site and the API, with size limits, timeouts and the client's address.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/ip/address.hpp>
#include <boost/beast/http.hpp>

#include "server/api.h"

namespace marovane::server {

struct HttpOptions {
    std::string host = "127.0.0.1";
    unsigned short port = 8080;
    std::string site;  // the built site's folder; empty for the API alone
    // The one proxy whose X-Forwarded-For is believed.
    std::optional<boost::asio::ip::address> trustProxy;
    int threads = 0;  // 0: one per core
};

// Limits of one request's header and body, as the server reads it.
inline constexpr std::uint32_t kHeaderLimit = 8 * 1024;
inline constexpr std::uint64_t kBodyLimit = 16 * 1024;

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
// An answer: the API's and errors as text, a site file from its file, or a
// head alone (304, HEAD).
using HttpResponse = std::variant<boost::beast::http::response<boost::beast::http::string_body>,
                                  boost::beast::http::response<boost::beast::http::empty_body>,
                                  boost::beast::http::response<boost::beast::http::file_body>>;

// The answers to requests once read, apart from the sockets: the API on one
// side, the site's files on the other.
class Answers {
public:
    // `site`: the site's folder made canonical, or empty for the API alone.
    Answers(Api& api, std::filesystem::path site, std::optional<boost::asio::ip::address> trustProxy);

    // The answer to a request that could not be read (`fault` from the
    // parser: too large, not HTTP); nothing when the connection just ends.
    static std::optional<ApiResponse> ReadFault(boost::system::error_code fault);
    // The API call a request makes, or nothing for a site file.
    std::optional<ApiRequest> ApiCall(const HttpRequest& request, const boost::asio::ip::address& peer) const;
    // The API's answer as sent, for a request kept alive or not, HEAD or not.
    static HttpResponse FromApi(ApiResponse answer, bool keepAlive, bool head, bool close = false);
    // A site file (or why not) for a request that makes no API call.
    HttpResponse File(const HttpRequest& request) const;
    // Everything in one go, the API call on this thread.
    HttpResponse Answer(const HttpRequest& request, const boost::asio::ip::address& peer) const;

    Api& api() const { return api_; }

private:
    Api& api_;
    std::filesystem::path site_;
    std::optional<boost::asio::ip::address> trustProxy_;
};

// Serves until SIGINT or SIGTERM; prints "listening on http://HOST:PORT/"
// first. Returns the exit status.
int Serve(Store& store, Api& api, const HttpOptions& options);

}  // namespace marovane::server
