#include "server/http.h"

#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "game/link_text.h"
#include "server/throne.h"

namespace marovane::server {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// The time to read a request whole (or to wait for the next one on a kept
// connection) and to write the answer.
constexpr auto kReadTimeout = 10s;
constexpr auto kWriteTimeout = 30s;
// How long the acceptor waits when the process is out of file descriptors
// and no connection can make room.
constexpr auto kAcceptPause = 50ms;
// Descriptors kept for the store, site files and the like: connections are
// held to the open files limit less these.
constexpr std::size_t kSpareDescriptors = 32;
// How often a process looks whether the 王座戦 needs running again.
constexpr auto kThroneCheck = 5s;
// Stopping (SIGTERM, SIGINT): the longest the requests already begun are
// waited for, and how often the server looks whether they are all answered.
constexpr auto kDrainLimit = 20s;
constexpr auto kDrainLook = 20ms;
// A request half read when the server began to stop: the time left for the rest.
constexpr auto kDrainReadTimeout = 5s;

const char* ContentType(const std::filesystem::path& path) {
    const std::string ext = path.extension().string();
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".svg", "image/svg+xml"},
        {".ico", "image/vnd.microsoft.icon"},
        {".bmp", "image/bmp"},
        {".woff2", "font/woff2"},
        {".opus", "audio/ogg"},
        {".ogg", "audio/ogg"},
        {".m4a", "audio/mp4"},
        {".mid", "audio/midi"},
        {".txt", "text/plain; charset=utf-8"},
        {".xml", "application/xml"},
    };
    for (const auto& [known, type] : kTypes) {
        if (ext == known) return type;
    }
    return "application/octet-stream";
}

// A file whose name carries its content's hash ("main.3fa9c2d1.js": eight or
// more hex digits between dots) never changes under that name.
bool Hashed(const std::string& filename) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < filename.size(); ++i) {
        const char c = filename[i];
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) {
            ++run;
            continue;
        }
        if (c == '.' && run >= 8 && i > run && (filename[i - run - 1] == '.' || filename[i - run - 1] == '-')) return true;
        run = 0;
    }
    return false;
}

ApiResponse Fail(int status, std::string code, std::string message) {
    ApiResponse response;
    response.status = status;
    response.body = nlohmann::json{{"error", std::move(code)}, {"message", std::move(message)}}.dump();
    return response;
}

class Session;

// The connections waiting for a request, the longest waiting first: when
// descriptors run short, the first of them is closed to make room. A slow
// client (a header or body a byte at a time) thus holds its descriptor only
// while no one else needs it, and reads are answered while many such
// clients hold connections.
class Waiting {
public:
    using Place = std::list<std::weak_ptr<Session>>::iterator;
    // Adds a session; `place` is set, guarded by this list's lock.
    void Add(std::weak_ptr<Session> session, std::optional<Place>& place) {
        std::lock_guard lock(mutex_);
        if (place) list_.erase(*place);
        place = list_.insert(list_.end(), std::move(session));
    }
    void Remove(std::optional<Place>& place) {
        std::lock_guard lock(mutex_);
        if (place) list_.erase(*place);
        place.reset();
    }
    // Takes out the session that has waited longest (nothing if none).
    std::shared_ptr<Session> TakeOldest();

private:
    std::mutex mutex_;
    std::list<std::weak_ptr<Session>> list_;
};

struct Server {
    Store& store;
    Api& api;
    HttpOptions options;
    Answers answers;
    net::io_context io;
    net::thread_pool compute;
    // Set once the server stops: no new request is read, every answer closes
    // its connection.
    std::atomic<bool> draining{false};
    // Every open connection, so stopping can reach the idle ones.
    std::mutex sessionsMutex;
    std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
    // The connections waiting for a request, and how many are open (kept
    // below the open files limit, with room to spare).
    Waiting waiting;
    std::atomic<std::size_t> openSessions{0};
    std::size_t maxSessions = SIZE_MAX;

    // Twice as many compute threads as cores: while some wait for the disk
    // to take their entries, the others keep every core on strength tests.
    Server(Store& s, Api& a, const HttpOptions& o, std::filesystem::path site, std::size_t threads)
        : store(s), api(a), options(o), answers(a, std::move(site), o.trustProxy), io(static_cast<int>(threads)),
          compute(2 * threads) {}

    std::size_t Open() {
        std::lock_guard lock(sessionsMutex);
        return sessions.size();
    }

    // Closes the connection that has waited longest for a request; false if
    // every connection is busy with one.
    bool MakeRoom();
};

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket&& socket, Server& server) : stream_(std::move(socket)), server_(server) {
        beast::error_code ec;
        peer_ = stream_.socket().remote_endpoint(ec).address();
        ++server_.openSessions;
    }
    ~Session() {
        server_.waiting.Remove(waitingAt_);
        --server_.openSessions;
        std::lock_guard lock(server_.sessionsMutex);
        server_.sessions.erase(this);
    }

    // Called where connections are accepted, so that a connection accepted
    // before the server began to stop is always among those Drain reaches.
    void Start() {
        {
            std::lock_guard lock(server_.sessionsMutex);
            server_.sessions.emplace(this, weak_from_this());
        }
        net::dispatch(stream_.get_executor(), beast::bind_front_handler(&Session::Read, shared_from_this()));
    }

    // The server stops: a connection waiting for its next request is closed;
    // one whose request has begun is answered first (Connection: close).
    void Drain() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            if (self->reading_) self->stream_.cancel();
        });
    }

    // Closes the connection, on its own strand, unless its request came
    // whole in the meantime; the read waiting on it ends.
    void Drop() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            if (!self->reading_) return;
            beast::error_code ec;
            self->stream_.socket().close(ec);
        });
    }

    std::optional<Waiting::Place>& waitingAt() { return waitingAt_; }

private:
    void Read() {
        // Stopping: only a request already here (sent behind the last) is read.
        if (server_.draining && buffer_.size() == 0) return Close();
        ReadMore(kReadTimeout);
    }

    // Reads a request on from where it is: a new one, or the rest of one.
    void ReadMore(std::chrono::steady_clock::duration timeout) {
        if (!parser_ || parser_->is_done()) {
            parser_.emplace();
            parser_->header_limit(kHeaderLimit);
            parser_->body_limit(kBodyLimit);
        }
        stream_.expires_after(timeout);
        reading_ = true;
        server_.waiting.Add(weak_from_this(), waitingAt_);
        http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Session::OnRead, shared_from_this()));
    }

    void OnRead(beast::error_code ec, std::size_t) {
        reading_ = false;
        server_.waiting.Remove(waitingAt_);
        if (ec == net::error::operation_aborted && server_.draining) {
            // Stopped by Drain: a request begun is read to its end and answered.
            if (parser_->got_some() || buffer_.size() > 0) return ReadMore(kDrainReadTimeout);
            return Close();
        }
        if (auto fault = Answers::ReadFault(ec)) return SendApi(std::move(*fault), true);
        if (ec) return Close();
        const auto& request = parser_->get();
        keepAlive_ = request.keep_alive();
        head_ = request.method() == http::verb::head;
        if (auto call = server_.answers.ApiCall(request, peer_)) {
            if (call->method != "GET" && call->method != "HEAD") {
                // Strength tests and synced writes run beside the network threads.
                stream_.expires_never();
                net::post(server_.compute, [self = shared_from_this(), call = std::move(*call)] {
                    ApiResponse answer = self->server_.api.Handle(call);
                    net::post(self->stream_.get_executor(), [self, answer = std::move(answer)]() mutable {
                        self->SendApi(std::move(answer), false);
                    });
                });
                return;
            }
            return SendApi(server_.api.Handle(*call), false);
        }
        SendAny(server_.answers.File(request));
    }

    void SendApi(ApiResponse answer, bool close) { SendAny(Answers::FromApi(std::move(answer), keepAlive_, head_, close)); }

    void SendAny(HttpResponse&& response) {
        std::visit([this](auto& message) { Send(std::move(message)); }, response);
    }

    template <class Body>
    void Send(http::response<Body>&& message) {
        auto held = std::make_shared<http::response<Body>>(std::move(message));
        if (server_.draining) held->keep_alive(false);
        const bool close = held->need_eof();
        held_ = held;
        stream_.expires_after(kWriteTimeout);
        http::async_write(stream_, *held, [self = shared_from_this(), close](beast::error_code ec, std::size_t) {
            self->held_.reset();
            if (ec || close) return self->Close();
            self->Read();
        });
    }

    void Close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<void> held_;
    Server& server_;
    net::ip::address peer_;
    bool keepAlive_ = false;
    bool head_ = false;
    bool reading_ = false;  // waiting for (the rest of) a request
    // In server_.waiting while a request is awaited; guarded by its lock.
    std::optional<Waiting::Place> waitingAt_;
};

std::shared_ptr<Session> Waiting::TakeOldest() {
    std::lock_guard lock(mutex_);
    // A session being destroyed takes itself out.
    for (auto at = list_.begin(); at != list_.end(); ++at) {
        if (auto session = at->lock()) {
            list_.erase(at);
            session->waitingAt().reset();
            return session;
        }
    }
    return nullptr;
}

bool Server::MakeRoom() {
    auto oldest = waiting.TakeOldest();
    if (!oldest) return false;
    oldest->Drop();
    return true;
}

class Listener : public std::enable_shared_from_this<Listener> {
public:
    Listener(Server& server, tcp::acceptor& acceptor)
        : server_(server), acceptor_(acceptor), pause_(acceptor.get_executor()) {}
    void Accept() {
        acceptor_.async_accept(net::make_strand(server_.io), beast::bind_front_handler(&Listener::OnAccept, shared_from_this()));
    }

    // Stops accepting: new connections are refused from here on. Then every
    // connection open is told to finish. Runs on the acceptor's strand, where
    // connections are started, so none started before is missed.
    void Stop() {
        net::dispatch(acceptor_.get_executor(), [self = shared_from_this()] {
            self->server_.draining = true;
            beast::error_code ec;
            self->acceptor_.close(ec);
            self->pause_.cancel();
            std::vector<std::shared_ptr<Session>> open;
            {
                std::lock_guard lock(self->server_.sessionsMutex);
                for (auto& [raw, weak] : self->server_.sessions) {
                    if (auto session = weak.lock()) open.push_back(std::move(session));
                }
            }
            for (auto& session : open) session->Drain();
        });
    }

private:
    void OnAccept(beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || server_.draining || !acceptor_.is_open()) return;
        if (ec == boost::system::errc::too_many_files_open || ec == boost::system::errc::too_many_files_open_in_system) {
            // Out of descriptors: room is made by closing the connection
            // that has waited longest for a request, and the acceptor tries
            // again once it is closed. With none to close, the connection
            // waits in the queue until a session ends; trying again at once
            // would only spin.
            Starved(ec);
            const bool room = server_.MakeRoom();
            pause_.expires_after(room ? kAcceptPause / 50 : kAcceptPause);
            pause_.async_wait([self = shared_from_this()](beast::error_code waited) {
                if (!waited && !self->server_.draining) self->Accept();
            });
            return;
        }
        if (!ec) {
            // As many connections as descriptors allow, less the spare ones.
            if (server_.openSessions.load() >= server_.maxSessions) {
                Starved(boost::system::errc::make_error_code(boost::system::errc::too_many_files_open));
                server_.MakeRoom();
            } else if (starved_ && std::chrono::steady_clock::now() - noticed_ > kNoticeEvery) {
                std::cerr << "marovane-server: accepting connections again\n";
                starved_ = false;
            }
            std::make_shared<Session>(std::move(socket), server_)->Start();
        }
        Accept();
    }

    // Says the descriptors ran out, once until connections are accepted
    // freely for a while again.
    void Starved(beast::error_code ec) {
        if (!starved_) {
            std::cerr << "marovane-server: out of file descriptors (" << ec.message()
                      << "); the connections that have waited longest for a request are closed to make room\n";
            starved_ = true;
        }
        noticed_ = std::chrono::steady_clock::now();
    }

    static constexpr auto kNoticeEvery = 10s;
    Server& server_;
    tcp::acceptor& acceptor_;
    net::steady_timer pause_;
    bool starved_ = false;
    std::chrono::steady_clock::time_point noticed_;
};

// Lets the process hold as many descriptors (connections, files being sent)
// as the system allows it; returns the limit.
std::size_t RaiseOpenFilesLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return SIZE_MAX;
    if (limit.rlim_cur != limit.rlim_max) {
        const rlim_t before = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            std::cerr << "marovane-server: cannot raise the open files limit: " << std::strerror(errno) << "\n";
            limit.rlim_cur = before;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace

Answers::Answers(Api& api, std::filesystem::path site, std::optional<net::ip::address> trustProxy)
    : api_(api), site_(std::move(site)), trustProxy_(trustProxy) {}

std::optional<ApiResponse> Answers::ReadFault(beast::error_code ec) {
    if (ec == http::error::body_limit) {
        return Fail(413, "too_large", "本文が大きすぎます（" + std::to_string(kBodyLimit / 1024) + " KBまで）。");
    }
    if (ec == http::error::header_limit) return Fail(431, "header_too_large", "ヘッダーが大きすぎます。");
    if (ec && ec.category() == http::make_error_code(http::error::bad_target).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message) {
        return Fail(400, "bad_request", "HTTPのリクエストとして読めません。");
    }
    return std::nullopt;
}

std::optional<ApiRequest> Answers::ApiCall(const HttpRequest& request, const net::ip::address& peer) const {
    std::string target(request.target());
    if (!Api::Handles(target)) return std::nullopt;
    ApiRequest call;
    call.method = std::string(request.method_string());
    call.target = std::move(target);
    call.contentType = std::string(request[http::field::content_type]);
    call.authorization = std::string(request[http::field::authorization]);
    call.body = request.body();
    // The client's address as the rate limits know it: the peer's, or the
    // last hop X-Forwarded-For names when the peer is the trusted proxy.
    net::ip::address address = peer;
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    }
    if (trustProxy_ && address == *trustProxy_) {
        const auto forwarded = request["X-Forwarded-For"];
        if (!forwarded.empty()) {
            std::string last(forwarded.substr(forwarded.rfind(',') == beast::string_view::npos ? 0 : forwarded.rfind(',') + 1));
            last.erase(0, last.find_first_not_of(" \t"));
            last.erase(last.find_last_not_of(" \t") + 1);
            beast::error_code ec;
            const auto named = net::ip::make_address(last, ec);
            if (!ec) address = named;
        }
    }
    call.client = ClientKey(address);
    return call;
}

HttpResponse Answers::FromApi(ApiResponse answer, bool keepAlive, bool head, bool close) {
    http::response<http::string_body> response{static_cast<http::status>(answer.status), 11};
    response.set(http::field::server, "marovane-server");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    if (!answer.body.empty()) response.set(http::field::content_type, "application/json; charset=utf-8");
    for (const auto& [name, value] : answer.headers) response.set(name, value);
    response.body() = std::move(answer.body);
    response.keep_alive(keepAlive && !close);
    response.prepare_payload();
    if (head) response.body().clear();
    return response;
}

HttpResponse Answers::File(const HttpRequest& request) const {
    const bool keepAlive = request.keep_alive();
    const bool head = request.method() == http::verb::head;
    const std::string target(request.target());
    const auto missing = [&] { return FromApi(Fail(404, "not_found", "ページがありません。"), keepAlive, head); };
    if (site_.empty()) return missing();
    if (request.method() != http::verb::get && !head) {
        ApiResponse answer = Fail(405, "method_not_allowed", "この操作はできません（GET, HEAD のみ）。");
        answer.headers.emplace_back("Allow", "GET, HEAD");
        return FromApi(std::move(answer), keepAlive, head);
    }
    const auto decoded = link_text::PercentDecode(target.substr(0, target.find('?')));
    if (!decoded || decoded->empty() || decoded->front() != '/' ||
        decoded->find_first_of(std::string_view("\0\\", 2)) != std::string::npos) {
        return missing();
    }
    // Only plain names below the site: no "..", no hidden files.
    std::filesystem::path path = site_;
    std::size_t pos = 1;
    while (pos <= decoded->size()) {
        std::size_t end = decoded->find('/', pos);
        if (end == std::string::npos) end = decoded->size();
        const std::string part = decoded->substr(pos, end - pos);
        if (!part.empty()) {
            if (part.front() == '.') return missing();
            path /= part;
        }
        pos = end + 1;
    }
    std::error_code fault;
    if (std::filesystem::is_directory(path, fault)) path /= "index.html";
    const auto canonical = std::filesystem::weakly_canonical(path, fault);
    const std::string root = site_.string() + "/";
    if (fault || !canonical.string().starts_with(root) || !std::filesystem::is_regular_file(canonical, fault)) {
        return missing();
    }
    const auto size = std::filesystem::file_size(canonical, fault);
    const auto modified = std::filesystem::last_write_time(canonical, fault);
    if (fault) return missing();
    char tag[64];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(modified.time_since_epoch().count()));
    const bool hashed = Hashed(canonical.filename().string());
    const auto setHeaders = [&](auto& response) {
        response.set(http::field::server, "marovane-server");
        response.set(http::field::content_type, ContentType(canonical));
        response.set(http::field::etag, tag);
        response.set("X-Content-Type-Options", "nosniff");
        response.set(http::field::cache_control, hashed ? "public, max-age=31536000, immutable" : "no-cache");
        response.keep_alive(keepAlive);
    };
    if (request[http::field::if_none_match] == tag) {
        http::response<http::empty_body> response{http::status::not_modified, 11};
        setHeaders(response);
        return response;
    }
    http::file_body::value_type body;
    beast::error_code ec;
    body.open(canonical.c_str(), beast::file_mode::scan, ec);
    if (ec) return missing();
    if (head) {
        http::response<http::empty_body> response{http::status::ok, 11};
        setHeaders(response);
        response.content_length(size);
        return response;
    }
    http::response<http::file_body> response{std::piecewise_construct, std::make_tuple(std::move(body)),
                                              std::make_tuple(http::status::ok, 11)};
    setHeaders(response);
    response.prepare_payload();
    return response;
}

HttpResponse Answers::Answer(const HttpRequest& request, const net::ip::address& peer) const {
    if (auto call = ApiCall(request, peer)) {
        return FromApi(api_.Handle(*call), request.keep_alive(), request.method() == http::verb::head);
    }
    return File(request);
}

int Serve(Store& store, Api& api, const HttpOptions& options) {
    const std::size_t openFiles = RaiseOpenFilesLimit();
    std::size_t threads = options.threads > 0 ? static_cast<std::size_t>(options.threads) : std::thread::hardware_concurrency();
    if (threads == 0) threads = 2;
    std::filesystem::path site;
    if (!options.site.empty()) {
        std::error_code fault;
        site = std::filesystem::canonical(options.site, fault);
        if (fault || !std::filesystem::is_directory(site)) {
            std::cerr << "marovane-server: no site folder at " << options.site << "\n";
            return 2;
        }
    }
    Server server(store, api, options, std::move(site), threads);
    // The spare descriptors, or half of a limit too small for them.
    server.maxSessions = openFiles == SIZE_MAX ? SIZE_MAX : openFiles - std::min(kSpareDescriptors, openFiles / 2);

    beast::error_code ec;
    tcp::endpoint endpoint;
    const auto address = net::ip::make_address(options.host, ec);
    if (!ec) {
        endpoint = tcp::endpoint(address, options.port);
    } else {
        tcp::resolver resolver(server.io);
        const auto found = resolver.resolve(options.host, std::to_string(options.port), ec);
        if (ec || found.empty()) {
            std::cerr << "marovane-server: cannot find the address " << options.host << "\n";
            return 2;
        }
        endpoint = found.begin()->endpoint();
    }
    // On a strand of its own: accepting, and closing it when the server stops.
    tcp::acceptor acceptor(net::make_strand(server.io));
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        std::cerr << "marovane-server: cannot listen on " << options.host << ":" << options.port << ": " << ec.message()
                  << "\n";
        return 1;
    }
    const tcp::endpoint bound = acceptor.local_endpoint();
    const std::string host = bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
    std::cout << "listening on http://" << host << ":" << bound.port() << "/" << std::endl;

    auto listener = std::make_shared<Listener>(server, acceptor);
    listener->Accept();

    // The first SIGTERM or SIGINT stops the server gently: nothing new is
    // accepted or read, and every request begun is answered, its strength
    // test and write too, within kDrainLimit. A second one ends it at once.
    net::signal_set signals(server.io, SIGINT, SIGTERM);
    net::steady_timer drainLook(server.io);
    std::chrono::steady_clock::time_point drainEnd;
    bool drained = true;
    std::function<void(beast::error_code)> look = [&](beast::error_code ec) {
        if (ec) return;
        const std::size_t open = server.Open();
        if (open == 0 || std::chrono::steady_clock::now() >= drainEnd) {
            drained = open == 0;
            if (!drained) {
                std::cerr << "marovane-server: stopping with " << open << " connections still open after "
                          << std::chrono::duration_cast<std::chrono::seconds>(kDrainLimit).count() << " s\n";
            }
            beast::error_code ignored;
            signals.cancel(ignored);
            server.io.stop();
            return;
        }
        drainLook.expires_after(kDrainLook);
        drainLook.async_wait(look);
    };
    signals.async_wait([&](beast::error_code ec, int) {
        if (ec) return;
        drainEnd = std::chrono::steady_clock::now() + kDrainLimit;
        signals.async_wait([](beast::error_code again, int number) {
            if (again) return;
            std::cerr << "marovane-server: signal " << number << " again; stopping at once\n";
            std::_Exit(128 + number);
        });
        listener->Stop();
        look({});
    });

    // The 王座戦, run again by whichever process claims it first.
    std::mutex throneMutex;
    std::condition_variable throneWake;
    bool stopping = false;
    bool throneDone = false;
    std::thread throne([&] {
        std::unique_lock lock(throneMutex);
        while (!stopping) {
            lock.unlock();
            try {
                RefreshThrone(store, UtcNow());
            } catch (const std::exception& error) {
                std::cerr << "marovane-server: 王座戦: " << error.what() << "\n";
            }
            lock.lock();
            throneWake.wait_for(lock, kThroneCheck, [&] { return stopping; });
        }
        throneDone = true;
        throneWake.notify_all();
    });

    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < threads; ++i) pool.emplace_back([&] { server.io.run(); });
    server.io.run();
    for (auto& thread : pool) thread.join();
    if (!drained) {
        // Past the limit: the jobs left are not waited for.
        std::cout.flush();
        std::_Exit(1);
    }
    server.compute.join();
    std::unique_lock lock(throneMutex);
    stopping = true;
    throneWake.notify_all();
    // A 王座戦 being run is not waited for past the limit; its claim runs
    // out by itself and another run takes it up.
    if (!throneWake.wait_until(lock, drainEnd, [&] { return throneDone; })) {
        std::cerr << "marovane-server: stopping without finishing the 王座戦 being run\n";
        std::cout.flush();
        std::_Exit(0);
    }
    lock.unlock();
    throne.join();
    return 0;
}

}  // namespace marovane::server
