// The HTTP side of marovane-server (Boost.Beast): one port for the built web
// site and the API, with size limits, timeouts and the client's address.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/address.hpp>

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

// Serves until SIGINT or SIGTERM; prints "listening on http://HOST:PORT/"
// first. Returns the exit status.
int Serve(Store& store, Api& api, const HttpOptions& options);

}  // namespace marovane::server
