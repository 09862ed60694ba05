// The board's HTTP server (see board/http_server.h): cpp-httplib's Server
// with a connection loop and a socket stream of our own, so that every
// request is bounded before it is read, and a bounded pool of threads.
//
// cpp-httplib 0.11.4 as Debian builds it (a shared library) fixes at build
// time a request line of at most 8192 bytes and a header line of at most
// 8192 bytes, but checks either only once the whole line is in memory, and
// takes any number of header lines; its payload limit applies to a body
// with a Content-Length only (a chunked body has none), and its thread
// pool queues connections without bound. Its read timeout is per read, so
// a client sending a byte every few seconds holds a thread for ever.
// Hence BoundedStream (a byte budget and a deadline for the head, a
// deadline for the body, poll before every read and write), BoardServer's
// own keep-alive loop (an address's connection cap, the budgets reset per
// request, the connection closed after a refusal that left a body unread)
// and BoundedPool (the accept loop waits when every thread is busy and the
// queue is full). The library's own settings are set as well: the payload
// limit, read and write timeouts, keep-alive count and time.
#include "board/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <httplib.h>
#include <map>
#include <mutex>
#include <thread>

#include "board/api.h"
#include "board/store.h"
#include "records/share_file.h"

namespace {
int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The most a request's body may take from the socket: a replay, and the
// framing of a chunked one in chunks of four bytes or more (past this the
// body is refused, however it is cut).
constexpr size_t kMaxBodyBytes = 2 * kShareMaxFileBytes + 65536;

// ---- The socket stream ------------------------------------------------------

class BoundedStream : public httplib::Stream {
public:
    BoundedStream(int fd, const BoardLimits& limits) : fd_(fd), limits_(limits) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) describe(peer, peerIp_, peerPort_);
        sockaddr_storage local{};
        length = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) describe(local, localIp_, localPort_);
    }

    // A new request: the head's budget and deadline.
    void beginRequest() {
        inHead_ = true;
        headUsed_ = 0;
        readDeadline_ = steadyMs() + limits_.headTimeoutMs;
        writeDeadline_ = 0;
        admitted_ = false;
        closeAfter_ = false;
    }
    // The head is in: the body (if it is read at all) has its own deadline,
    // and a byte budget with room for a chunked body's framing (a chunk-size
    // line is read whole by the library, however long).
    void beginBody() {
        if (!inHead_) return;
        inHead_ = false;
        bodyUsed_ = 0;
        readDeadline_ = steadyMs() + limits_.bodyTimeoutMs;
    }
    // Waits up to ms for the next request's first byte.
    bool waitForRequest(int ms) const { return begin_ < end_ || pollFor(POLLIN, ms) > 0; }

    bool admitted_ = false;    // the head passed admitRequestHead (Expect: 100-continue)
    bool closeAfter_ = false;  // close once this reply is written
    bool timedOut_ = false;
    bool overHead_ = false;    // the head went over its budget
    bool overBody_ = false;    // the body went over its budget
    const std::string& peerIp() const { return peerIp_; }

    bool is_readable() const override { return begin_ < end_ || pollFor(POLLIN, limits_.readTimeoutMs) > 0; }
    bool is_writable() const override { return pollFor(POLLOUT, limits_.writeTimeoutMs) > 0; }

    ssize_t read(char* ptr, size_t size) override {
        if (size == 0) return 0;
        if (begin_ == end_) {
            if (inHead_ && headUsed_ >= limits_.maxHeadBytes) return overHead_ = true, -1;
            if (!inHead_ && bodyUsed_ >= kMaxBodyBytes) return overBody_ = true, -1;
            const int64_t left = readDeadline_ - steadyMs();
            const int wait = static_cast<int>(std::min<int64_t>(left, limits_.readTimeoutMs));
            if (wait <= 0 || pollFor(POLLIN, wait) <= 0) return timedOut_ = true, -1;
            const ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
            if (n <= 0) return n;
            begin_ = 0;
            end_ = static_cast<size_t>(n);
        }
        size_t n = std::min(size, end_ - begin_);
        if (inHead_) {
            n = std::min(n, limits_.maxHeadBytes - std::min(headUsed_, limits_.maxHeadBytes));
            if (n == 0) return overHead_ = true, -1;
            headUsed_ += n;
        } else {
            n = std::min(n, kMaxBodyBytes - std::min(bodyUsed_, kMaxBodyBytes));
            if (n == 0) return overBody_ = true, -1;
            bodyUsed_ += n;
        }
        std::memcpy(ptr, buffer_ + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        const int64_t now = steadyMs();
        if (writeDeadline_ == 0) writeDeadline_ = now + limits_.bodyTimeoutMs;
        const int wait = static_cast<int>(std::min<int64_t>(writeDeadline_ - now, limits_.writeTimeoutMs));
        if (wait <= 0 || pollFor(POLLOUT, wait) <= 0) return timedOut_ = true, -1;
        return ::send(fd_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = peerIp_;
        port = peerPort_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = localIp_;
        port = localPort_;
    }
    socket_t socket() const override { return fd_; }

private:
    int pollFor(short events, int ms) const {
        pollfd p{fd_, events, 0};
        int r;
        do r = ::poll(&p, 1, ms);
        while (r < 0 && errno == EINTR);
        return r > 0 && (p.revents & (events | POLLHUP | POLLERR)) ? 1 : r < 0 ? -1 : 0;
    }
    static void describe(const sockaddr_storage& a, std::string& ip, int& port) {
        char text[INET6_ADDRSTRLEN] = {};
        if (a.ss_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
            inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            port = ntohs(v4->sin_port);
        } else if (a.ss_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
            inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            port = ntohs(v6->sin6_port);
        }
        ip = text;
    }

    int fd_;
    const BoardLimits& limits_;
    char buffer_[16384];
    size_t begin_ = 0, end_ = 0;
    bool inHead_ = true;
    size_t headUsed_ = 0, bodyUsed_ = 0;
    int64_t readDeadline_ = 0, writeDeadline_ = 0;
    std::string peerIp_, localIp_;
    int peerPort_ = 0, localPort_ = 0;
};

// The stream of the request this thread is serving (the library's handlers
// see only the request).
thread_local BoundedStream* currentStream = nullptr;

// ---- The pool of threads ------------------------------------------------------

class BoundedPool : public httplib::TaskQueue {
public:
    BoundedPool(int threads, int queued) : maxQueued_(static_cast<size_t>(std::max(1, queued))) {
        for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { run(); });
    }
    // Waits while the queue is full: the accept loop stops accepting, and
    // the kernel's backlog holds (then refuses) new connections.
    void enqueue(std::function<void()> fn) override {
        std::unique_lock<std::mutex> hold(lock_);
        roomy_.wait(hold, [this] { return jobs_.size() < maxQueued_ || stopping_; });
        jobs_.push_back(std::move(fn));
        ready_.notify_one();
    }
    void shutdown() override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        ready_.notify_all();
        roomy_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> hold(lock_);
                ready_.wait(hold, [this] { return !jobs_.empty() || stopping_; });
                if (jobs_.empty()) return;  // stopping, and nothing left
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            roomy_.notify_one();
            job();
        }
    }
    size_t maxQueued_;
    std::vector<std::thread> threads_;
    std::deque<std::function<void()>> jobs_;
    std::mutex lock_;
    std::condition_variable ready_, roomy_;
    bool stopping_ = false;
};

// ---- Conversions ------------------------------------------------------------------

HttpRequest requestFrom(const httplib::Request& req, const BoundedStream& stream) {
    HttpRequest r;
    r.method = req.method;
    const size_t q = req.target.find('?');
    r.path = req.target.substr(0, q);
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The library adds the peer's address as headers; ours comes from the socket.
        if (lower == "remote_addr" || lower == "remote_port" || lower == "local_addr" || lower == "local_port")
            continue;
        r.headers.emplace_back(std::move(lower), value);
    }
    r.clientAddress = stream.peerIp();
    r.nowMs = boardNowMs();
    r.steadyMs = steadyMs();
    return r;
}

void replyInto(const HttpReply& reply, httplib::Response& res, BoundedStream* stream) {
    res.status = reply.status;
    std::string type;
    for (const auto& [name, value] : reply.headers) {
        if (name == "Content-Type")
            type = value;
        else
            res.set_header(name.c_str(), value);
    }
    if (!type.empty())
        res.set_content(reply.body, type.c_str());
    else
        res.body = reply.body;
    if (reply.close) {
        res.set_header("Connection", "close");
        if (stream) stream->closeAfter_ = true;
    }
}

volatile sig_atomic_t stopRequested = 0;
int stopPipe[2] = {-1, -1};

void onStopSignal(int) { stopBoardServer(); }

// ---- The server -----------------------------------------------------------------

class BoardServer : public httplib::Server {
public:
    BoardServer(BoardService& service, bool accessLog) : service_(service), accessLog_(accessLog) {
        const BoardLimits& l = service.limits;
        set_payload_max_length(kShareMaxFileBytes);
        set_read_timeout(l.readTimeoutMs / 1000, l.readTimeoutMs % 1000 * 1000);
        set_write_timeout(l.writeTimeoutMs / 1000, l.writeTimeoutMs % 1000 * 1000);
        set_keep_alive_max_count(static_cast<size_t>(l.keepAliveRequests));
        set_keep_alive_timeout(std::max(1, l.keepAliveMs / 1000));
        new_task_queue = [threads = l.threads, queued = l.queuedConnections] {
            return new BoundedPool(threads, queued);
        };
        set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
            return expectContinue(req, res);
        });
        set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            return preRouting(req, res);
        });
        Post("/api/replays", [this](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) { upload(req, res, reader); });
        set_logger([this](const httplib::Request& req, const httplib::Response& res) { logged(req, res); });
    }

private:
    // A connection, from accept to close: up to keepAliveRequests requests.
    bool process_and_close_socket(socket_t sock) override {
        BoundedStream stream(sock, service_.limits);
        const std::string address = addressKey(stream.peerIp());
        bool ok = false;
        if (!enter(address)) {
            ++service_.metrics.refusedConnections;
            const std::string body = "{\"reason\":\"too many connections from this address\",\"status\":429}\n";
            const std::string refusal = "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 5\r\n"
                                        "Content-Type: application/json\r\nContent-Length: " +
                                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            stream.write(refusal.data(), refusal.size());
        } else {
            currentStream = &stream;
            int left = service_.limits.keepAliveRequests;
            int wait = service_.limits.readTimeoutMs;  // the first request comes at once
            while (left-- > 0 && svr_sock_ != INVALID_SOCKET) {
                if (!stream.waitForRequest(wait)) break;
                stream.beginRequest();
                bool closed = false;
                ok = process_request(stream, left == 0, closed, nullptr);
                if (stream.timedOut_) ++service_.metrics.timedOut;
                if (!ok || closed || stream.closeAfter_ || stream.timedOut_ || stream.overHead_ || stream.overBody_)
                    break;
                wait = service_.limits.keepAliveMs;
            }
            currentStream = nullptr;
            leave(address);
        }
        lingeringClose(sock);
        return ok;
    }

    // A reply written while the client may still be sending (a refused
    // upload): stop writing, take what is in flight for a moment (bounded
    // in time and bytes), so that the client reads the reply rather than
    // a reset.
    static void lingeringClose(int sock) {
        ::shutdown(sock, SHUT_WR);
        char sink[16384];
        const int64_t until = steadyMs() + 500;
        size_t drained = 0;
        while (drained < (1u << 20)) {
            const int64_t left = until - steadyMs();
            if (left <= 0) break;
            pollfd p{sock, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            const ssize_t n = ::recv(sock, sink, sizeof sink, 0);
            if (n <= 0) break;
            drained += static_cast<size_t>(n);
        }
        ::close(sock);
    }

    bool enter(const std::string& address) {
        std::lock_guard<std::mutex> hold(connectionsLock_);
        int& n = connections_[address];
        if (n >= service_.limits.connectionsPerAddress) {
            if (n == 0) connections_.erase(address);
            return false;
        }
        ++n;
        return true;
    }
    void leave(const std::string& address) {
        std::lock_guard<std::mutex> hold(connectionsLock_);
        auto it = connections_.find(address);
        if (it != connections_.end() && --it->second <= 0) connections_.erase(it);
    }

    int expectContinue(const httplib::Request& req, httplib::Response& res) {
        BoundedStream* stream = currentStream;
        HttpReply refusal;
        if (!admitRequestHead(service_, requestFrom(req, *stream), refusal)) {
            replyInto(refusal, res, stream);
            return refusal.status;
        }
        stream->admitted_ = true;
        return 100;
    }

    HandlerResponse preRouting(const httplib::Request& req, httplib::Response& res) {
        BoundedStream* stream = currentStream;
        HttpRequest request = requestFrom(req, *stream);
        if (!stream->admitted_) {
            HttpReply refusal;
            if (!admitRequestHead(service_, request, refusal)) {
                replyInto(refusal, res, stream);
                return HandlerResponse::Handled;
            }
            stream->admitted_ = true;
        }
        stream->beginBody();
        if (request.method == "POST" && isUploadPath(request.path)) return HandlerResponse::Unhandled;
        replyInto(handleBoardRequest(service_, request), res, stream);
        return HandlerResponse::Handled;
    }

    void upload(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        BoundedStream* stream = currentStream;
        HttpRequest request = requestFrom(req, *stream);
        bool tooLarge = false;
        const bool whole = reader([&](const char* data, size_t n) {
            if (request.body.size() + n > kShareMaxFileBytes) return tooLarge = true, false;
            request.body.append(data, n);
            return true;
        });
        HttpReply reply;
        if (tooLarge || stream->overBody_) {
            reply = jsonError(413, "too large for a replay (at most " + std::to_string(kShareMaxFileBytes) + " bytes)");
            reply.close = true;
        } else if (!whole) {
            reply = jsonError(stream->timedOut_ ? 408 : 400, stream->timedOut_ ? "the body came too slowly"
                                                                                : "the body did not arrive whole");
            reply.close = true;
        } else {
            reply = handleBoardRequest(service_, request);
        }
        replyInto(reply, res, stream);
    }

    void logged(const httplib::Request& req, const httplib::Response& res) {
        if (res.status >= 100 && res.status < 600) ++service_.metrics.byStatus[res.status];
        if (!accessLog_) return;
        // The address, the request line's method and path, the status: never
        // a header (the player key travels in one) and never a body.
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
        std::string target = req.target.substr(0, 200);
        for (char& c : target)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
        std::fprintf(stderr, "%s %s %s %s %d %zu\n", when, currentStream ? currentStream->peerIp().c_str() : "-",
                     req.method.substr(0, 16).c_str(), target.c_str(), res.status, res.body.size());
    }

    BoardService& service_;
    bool accessLog_;
    std::mutex connectionsLock_;
    std::map<std::string, int> connections_;
};

bool splitListen(const std::string& listen, std::string& host, int& port) {
    size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = listen.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    int64_t p = 0;
    if (!parseWholeNumber(listen.substr(colon + 1), 0, 65535, p)) return false;
    port = static_cast<int>(p);
    return !host.empty();
}

bool numberOption(const char* text, double low, double high, double& out) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (!text[0] || *end || !(v >= low && v <= high)) return false;
    out = v;
    return true;
}
}  // namespace

bool takeServeOption(int argc, char** argv, int& i, ServeOptions& options, std::string& error) {
    const std::string name = argv[i];
    BoardLimits& l = options.limits;
    struct Numeric {
        const char* name;
        double low, high;
        double* d;
        int* n;
        int64_t* n64;
    };
    const Numeric numerics[] = {
        {"--rate", 0.001, 1e6, &l.ratePerSecond, nullptr, nullptr},
        {"--burst", 1, 1e6, &l.burst, nullptr, nullptr},
        {"--upload-rate", 0.001, 1e6, &l.uploadRatePerSecond, nullptr, nullptr},
        {"--upload-burst", 1, 1e6, &l.uploadBurst, nullptr, nullptr},
        {"--max-queued-per-address", 0, 1e6, nullptr, &l.maxQueuedPerAddress, nullptr},
        {"--max-queued", 0, 1e9, nullptr, nullptr, &l.maxQueued},
        {"--head-timeout-ms", 100, 600000, nullptr, &l.headTimeoutMs, nullptr},
        {"--body-timeout-ms", 100, 3600000, nullptr, &l.bodyTimeoutMs, nullptr},
        {"--read-timeout-ms", 100, 600000, nullptr, &l.readTimeoutMs, nullptr},
        {"--http-threads", 1, 256, nullptr, &l.threads, nullptr},
        {"--connections-per-address", 1, 100000, nullptr, &l.connectionsPerAddress, nullptr},
    };
    for (const Numeric& n : numerics) {
        if (name != n.name) continue;
        double v = 0;
        if (i + 1 >= argc || !numberOption(argv[i + 1], n.low, n.high, v))
            return error = name + " takes a number from " + std::to_string(n.low) + " to " + std::to_string(n.high),
                   false;
        ++i;
        if (n.d) *n.d = v;
        if (n.n) *n.n = static_cast<int>(v);
        if (n.n64) *n.n64 = static_cast<int64_t>(v);
        return true;
    }
    if (name == "--listen" || name == "--play" || name == "--port-file") {
        if (i + 1 >= argc) return error = name + " takes a value", false;
        const std::string value = argv[++i];
        if (name == "--listen") {
            std::string host;
            int port = 0;
            if (!splitListen(value, host, port)) return error = "--listen takes HOST:PORT", false;
            options.listen = value;
        } else if (name == "--play") {
            options.playDir = value;
        } else {
            options.portFile = value;
        }
        return true;
    }
    if (name == "--no-access-log") {
        options.accessLog = false;
        return true;
    }
    if (name == "--rank-without-sessions") {
        options.rankWithoutSessions = true;
        return true;
    }
    return false;
}

const char* serveOptionsUsage() {
    return "  --listen HOST:PORT        address to serve on (default 127.0.0.1:8080; port 0: any)\n"
           "  --play DIR                serve the browser build (scripts/web.sh's build-web/) at /play/\n"
           "  --port-file FILE          write the port served on into FILE\n"
           "  --no-access-log           no line per request on standard error\n"
           "  --rank-without-sessions   rank verified whole games at full speed sent without a board\n"
           "                            session too (a board among friends that trusts its players'\n"
           "                            timing; off: they go on the open list, never ranked)\n"
           "  --rate N --burst N        requests per second and burst per client address (20, 100)\n"
           "  --upload-rate N --upload-burst N   uploads per second and burst per address (0.5, 20)\n"
           "  --max-queued-per-address N  replays waiting from one address (20; 0: no cap)\n"
           "  --max-queued N            replays waiting in all (10000; 0: no cap)\n"
           "  --head-timeout-ms N --body-timeout-ms N --read-timeout-ms N   (10000, 60000, 5000)\n"
           "  --http-threads N          threads serving connections (32)\n"
           "  --connections-per-address N  open connections from one address (8)\n";
}

void stopBoardServer() {
    stopRequested = 1;
    if (stopPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &byte, 1);
    }
}

int runBoardServer(Store* store, const ServeOptions& options) {
    std::string host;
    int port = 0;
    if (!splitListen(options.listen, host, port)) {
        std::fprintf(stderr, "torvane-board: --listen %s: not HOST:PORT\n", options.listen.c_str());
        return 1;
    }
    BoardService service;
    initBoardService(service, store, options.limits, options.playDir, boardNowMs());
    service.rankWithoutSessions = options.rankWithoutSessions;
    int status = 0;
    {
        BoardServer server(service, options.accessLog);
        const int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
        if (bound <= 0) {
            std::fprintf(stderr, "torvane-board: cannot listen on %s\n", options.listen.c_str());
            finishBoardService(service);
            return 1;
        }
        if (!options.portFile.empty()) {
            FILE* f = std::fopen(options.portFile.c_str(), "w");
            if (!f || std::fprintf(f, "%d\n", bound) < 0 || std::fclose(f) != 0) {
                std::fprintf(stderr, "torvane-board: cannot write %s\n", options.portFile.c_str());
                finishBoardService(service);
                return 1;
            }
        }
        std::fprintf(stderr, "torvane-board: serving on http://%s:%d/%s\n",
                     host.find(':') != std::string::npos ? ("[" + host + "]").c_str() : host.c_str(), bound,
                     options.playDir.empty() ? "" : " (the game at /play/)");
        if (pipe(stopPipe) != 0) {
            finishBoardService(service);
            return 1;
        }
        stopRequested = 0;
        struct sigaction stop{}, oldTerm{}, oldInt{};
        stop.sa_handler = onStopSignal;
        sigemptyset(&stop.sa_mask);
        stop.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &stop, &oldTerm);
        sigaction(SIGINT, &stop, &oldInt);
        std::thread watcher([&server] {
            char byte;
            while (::read(stopPipe[0], &byte, 1) < 0 && errno == EINTR) {
            }
            server.stop();
        });
        if (!stopRequested && !server.listen_after_bind() && !stopRequested) status = 1;
        stopBoardServer();  // wakes the watcher when the server ended by itself
        watcher.join();
        sigaction(SIGTERM, &oldTerm, nullptr);
        sigaction(SIGINT, &oldInt, nullptr);
        ::close(stopPipe[0]);
        ::close(stopPipe[1]);
        stopPipe[0] = stopPipe[1] = -1;
        std::fprintf(stderr, "torvane-board: the server stopped\n");
    }
    finishBoardService(service);
    return status;
}
