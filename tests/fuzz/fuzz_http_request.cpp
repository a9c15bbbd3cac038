// Fuzz target: any bytes as the requests of one connection, read with the
// server's own parser and limits and answered as the server answers them,
// the API on a store of its own and a tiny site beside a secret file. Every
// answer is a well-formed response of a status the server means to give
// (never 500), errors are JSON with their code and message, and the secret
// never comes out.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/beast/http.hpp>

#include "server/http.h"
#include "server_support.h"

namespace {

using namespace marovane;
namespace http = boost::beast::http;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ServerScratch& scratch = fuzz::Scratch(false);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The trusted proxy's address, so X-Forwarded-For is read too.
    static const auto peer = boost::asio::ip::make_address("127.0.0.1");
    std::string_view rest = input;
    // As many requests as the bytes hold, while the connection stays open.
    for (int requests = 0; requests < 64; ++requests) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(server::kHeaderLimit);
        parser.body_limit(server::kBodyLimit);
        boost::beast::error_code ec;
        while (!rest.empty() && !parser.is_done()) {
            const std::size_t used = parser.put(boost::asio::buffer(rest.data(), rest.size()), ec);
            fuzz::Require(used <= rest.size());
            rest.remove_prefix(used);
            if (ec == http::error::need_more) {
                // The parser wants more than is left: the connection ends here.
                ec = {};
                break;
            }
            if (ec) break;
            if (used == 0) break;
        }
        if (!ec && !parser.is_done()) parser.put_eof(ec);
        if (ec) {
            const auto fault = server::Answers::ReadFault(ec);
            if (fault) {
                auto response = server::Answers::FromApi(*fault, false, false, true);
                fuzz::Require(!fuzz::CheckResponse(response, false, input));
            }
            return 0;
        }
        if (!parser.is_done()) return 0;
        const auto& request = parser.get();
        auto response = scratch.answers->Answer(request, peer);
        const bool open = fuzz::CheckResponse(response, request.method() == http::verb::head, input);
        fuzz::Require(open == request.keep_alive());
        if (!open || rest.empty()) return 0;
    }
    return 0;
}
