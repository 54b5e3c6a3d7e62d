/*
 * Runs a small loopback HTTP/1.1 test server: the constructor binds a port the system picks and
 * starts an accept thread, which gives each connection its own thread running serve(). serve()
 * does a TLS handshake when enabled, reads one request head and its Content-Length body, and picks
 * an Action from the exact-target handler, else the default handler, else a 404. It then records
 * the request, carries the action out and closes, so each connection carries a single request.
 * mutex_ guards the handlers, the records, the open sockets and the thread bookkeeping, and
 * recorded_ wakes waiters on new records and on closes.
 */
#include "fakes/fixture_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "fakes/test_ca.h"

namespace fixture {
namespace {

// Shared by every server in the process, so sequences order requests across listeners, and each
// server gets its own listener id for its records.
std::atomic<std::uint64_t> g_sequence{0};
std::atomic<int> g_next_id{1};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII case-insensitive comparison, e.g. "content-length" matches "Content-Length".
bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Strips spaces and tabs only; an all-blank string gives "".
std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// A connection, plain or TLS, with a stop flag checked between short waits.
class Connection {
public:
    // Owns only the SSL object; the socket stays owned by serve(), which closes it.
    Connection(int fd, SSL_CTX* ctx, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {
        if (ctx) {
            ssl_ = SSL_new(ctx);
            SSL_set_fd(ssl_, fd);
        }
    }
    ~Connection() {
        if (ssl_) SSL_free(ssl_);
    }
    bool handshake() {
        if (!ssl_) return true;
        while (true) {
            int r = SSL_accept(ssl_);
            if (r == 1) return true;
            int err = SSL_get_error(ssl_, r);
            // WANT_READ and WANT_WRITE mean the handshake needs more traffic, so it waits for
            // input and retries; any other error or a stop ends it.
            if ((err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) || !wait_readable()) return false;
        }
    }
    bool resumed() const { return ssl_ && SSL_session_reused(ssl_) == 1; }
    // Appends what arrives; false at the end of the stream, an error or a stop.
    bool read_some(std::string& out) {
        char buf[16384];
        while (true) {
            // Bytes TLS has already decrypted sit in the SSL buffer and never make the socket
            // readable, so the poll is skipped while any are pending.
            if (!ssl_ || SSL_pending(ssl_) == 0)
                if (!wait_readable()) return false;
            long n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : ::recv(fd_, buf, sizeof buf, 0);
            if (n > 0) {
                out.append(buf, static_cast<std::size_t>(n));
                return true;
            }
            // A TLS record that has arrived only in part reports WANT_READ and is retried; 0 from
            // recv is the end of the stream.
            if (ssl_ && SSL_get_error(ssl_, static_cast<int>(n)) == SSL_ERROR_WANT_READ) continue;
            return false;
        }
    }
    bool write_all(const std::string& data) {
        std::size_t done = 0;
        while (done < data.size()) {
            // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising
            // SIGPIPE; short writes carry on from where they stopped.
            long n = ssl_ ? SSL_write(ssl_, data.data() + done, static_cast<int>(data.size() - done))
                          : ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Ends the reply with a FIN and reads what the client still sends, so that a request it
    // wrote onto this connection meanwhile meets an orderly close, not a reset.
    void finish() {
        if (ssl_) SSL_shutdown(ssl_);
        ::shutdown(fd_, SHUT_WR);
        // The drain lasts at most 500 ms in 20 ms polls and ends early on the client's end of
        // stream, an error or a stop.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        char buf[4096];
        while (!stopping_ && std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            int r = ::poll(&p, 1, 20);
            if (r < 0 && errno != EINTR) break;
            if (r > 0 && ::recv(fd_, buf, sizeof buf, 0) <= 0) break;
        }
    }
    // Sleeps up to ms, ending early when the server stops.
    void pause(int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Sleeping in 5 ms steps bounds how long a stop waits on a delayed reply.
        while (!stopping_ && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    bool wait_readable() {
        // Polls of 20 ms keep stopping_ checked; EINTR is retried, and any other poll error ends
        // the wait.
        while (!stopping_) {
            pollfd p{fd_, POLLIN, 0};
            int r = ::poll(&p, 1, 20);
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) return false;
        }
        return false;
    }

    int fd_;
    const std::atomic<bool>& stopping_;
    SSL* ssl_ = nullptr;
};

// Reads leading digits only: an absent header gives 0 and "12abc" gives 12. Reading stops once
// past 64 MiB, so "99999999999" yields 99999999, its first prefix above 67108864, with no
// overflow.
std::size_t content_length_of(const RecordedRequest& r) {
    if (!r.has_header("Content-Length")) return 0;
    std::string v = r.header("Content-Length");
    std::size_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') break;
        n = n * 10 + static_cast<std::size_t>(c - '0');
        if (n > (64u << 20)) break;
    }
    return n;
}

}  // namespace

// Everything before the first CRLF, or the whole head if it has none.
std::string RecordedRequest::request_line() const { return head.substr(0, head.find("\r\n")); }

std::string RecordedRequest::method() const {
    std::string line = request_line();
    return line.substr(0, line.find(' '));
}

// The text between the first two spaces, e.g. "/a?b=1" from "GET /a?b=1 HTTP/1.1"; "" with no
// space, and the rest of the line when there is only one.
std::string RecordedRequest::target() const {
    std::string line = request_line();
    std::size_t a = line.find(' ');
    if (a == std::string::npos) return "";
    std::size_t b = line.find(' ', a + 1);
    return line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}

// Starts after the request line and stops at the empty line that ends the head (next == pos + 2),
// or at a line with no CRLF after it.
std::vector<std::string> RecordedRequest::header_lines() const {
    std::vector<std::string> lines;
    std::size_t pos = head.find("\r\n");
    while (pos != std::string::npos) {
        std::size_t next = head.find("\r\n", pos + 2);
        if (next == std::string::npos || next == pos + 2) break;
        lines.push_back(head.substr(pos + 2, next - pos - 2));
        pos = next;
    }
    return lines;
}

bool RecordedRequest::has_header(const std::string& name) const {
    for (const std::string& line : header_lines()) {
        std::size_t colon = line.find(':');
        if (colon != std::string::npos && same_name(trim(line.substr(0, colon)), name)) return true;
    }
    return false;
}

// The first matching header wins and its value is trimmed; a missing header gives "", which
// has_header() tells apart from an empty value.
std::string RecordedRequest::header(const std::string& name) const {
    for (const std::string& line : header_lines()) {
        std::size_t colon = line.find(':');
        if (colon != std::string::npos && same_name(trim(line.substr(0, colon)), name))
            return trim(line.substr(colon + 1));
    }
    return "";
}

// Drops Host and Content-Length in any case and keeps every other line, each ending in CRLF;
// unlike header(), names are not trimmed here.
std::string RecordedRequest::block_without_host() const {
    std::string out;
    for (const std::string& line : header_lines()) {
        std::size_t colon = line.find(':');
        std::string name = colon == std::string::npos ? line : line.substr(0, colon);
        if (same_name(name, "Host") || same_name(name, "Content-Length")) continue;
        out += line + "\r\n";
    }
    return out;
}

Action Action::reply(std::string raw, int delay_ms) {
    Action a;
    a.kind = kReply;
    a.chunks.push_back(std::move(raw));
    a.delay_ms = delay_ms;
    return a;
}

Action Action::close_without_reply() {
    Action a;
    a.kind = kCloseWithoutReply;
    return a;
}

Action Action::hang(int ms) {
    Action a;
    a.kind = kHang;
    a.delay_ms = ms;
    return a;
}

Action Action::endless(std::string head, std::string repeat, std::shared_ptr<std::atomic<std::size_t>> sent) {
    Action a;
    a.kind = kEndless;
    // An empty repeat becomes "x" because serve() advances its byte count by the repeat's size,
    // and a size of zero would never reach the limit.
    a.chunks = {std::move(head), repeat.empty() ? std::string(1, 'x') : std::move(repeat)};
    a.sent = std::move(sent);
    return a;
}

Action Action::held(std::string first, std::shared_ptr<std::atomic<bool>> gate, std::string rest) {
    Action a;
    a.kind = kHeld;
    a.chunks = {std::move(first), std::move(rest)};
    a.gate = std::move(gate);
    return a;
}

Action Action::trickle(std::vector<std::string> chunks, int delay_ms) {
    Action a;
    a.kind = kTrickle;
    a.chunks = std::move(chunks);
    a.delay_ms = delay_ms;
    return a;
}


// Adds Content-Length from the body unless the caller gave Content-Length or Transfer-Encoding;
// e.g. body "abc" with no headers gives "Content-Length: 3".
std::string http_reply(int code, const std::string& reason, const std::vector<std::string>& headers,
                       const std::string& body) {
    std::string out = "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\n";
    bool has_length = false;
    for (const std::string& h : headers) {
        out += h + "\r\n";
        std::size_t colon = h.find(':');
        std::string name = colon == std::string::npos ? h : h.substr(0, colon);
        if (same_name(name, "Content-Length") || same_name(name, "Transfer-Encoding")) has_length = true;
    }
    if (!has_length) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

std::string redirect_reply(int code, const std::string& location, const std::vector<std::string>& headers) {
    std::vector<std::string> all{"Location: " + location};
    all.insert(all.end(), headers.begin(), headers.end());
    // Location comes first; 301 and 303 get their own reasons, and any other code is sent as
    // "Found".
    return http_reply(code, code == 301 ? "Moved Permanently" : code == 303 ? "See Other" : "Found", all, "");
}

// Two 302 replies whose bodies never complete: one declares a Content-Length far beyond what is
// sent, and one is chunked with 16384-byte chunks whose size line "4000" is that length in hex.
// Both add to the same sent counter.
std::vector<NamedAction> endless_redirects(const std::string& location,
                                           std::shared_ptr<std::atomic<std::size_t>> sent) {
    const std::string head = "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nSet-Cookie: r=1\r\n";
    return {
        {"endless redirect body with a length",
         Action::endless(head + "Content-Length: 99999999999\r\n\r\n", std::string(65536, 'x'), sent)},
        {"endless chunked redirect body",
         Action::endless(head + "Transfer-Encoding: chunked\r\n\r\n", "4000\r\n" + std::string(0x4000, 'y') + "\r\n",
                         sent)},
    };
}

FixtureServer::FixtureServer(ServerOptions options) : options_(std::move(options)) {
    // Ignored for the whole process, so a peer closing during SSL_write cannot end the test
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    id_ = g_next_id++;
    if (options_.tls) test_server_ssl_ctx();  // make the CA before the first client asks for it
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("fixture: socket");
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 lets the system pick a free port, which getsockname() then reads back into port_.
    addr.sin_port = 0;
    if (::inet_pton(AF_INET, options_.bind_address.c_str(), &addr.sin_addr) != 1)
        throw std::runtime_error("fixture: bad bind address");
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 128) != 0)
        throw std::runtime_error("fixture: bind");
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, once port_ and the listening socket are ready.
    accept_thread_ = std::thread([this] { accept_loop(); });
}

FixtureServer::~FixtureServer() {
    // Order matters: the flag stops every loop, the accept thread is joined before the listening
    // socket closes so no connection starts afterwards, and open sockets are shut down to wake
    // threads waiting on them.
    stopping_ = true;
    accept_thread_.join();
    ::close(listen_fd_);
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
        for (auto& entry : connections_) threads.push_back(std::move(entry.second));
        connections_.clear();
    }
    // Joined outside the lock, since each serve() takes mutex_ as it ends and would deadlock
    // otherwise.
    for (std::thread& t : threads) t.join();
}

std::string FixtureServer::base_url() const {
    return std::string(options_.tls ? "https://" : "http://") + options_.bind_address + ":" + std::to_string(port_);
}

void FixtureServer::on(const std::string& target, Action action) {
    // The Action is copied into the handler and handed out afresh for each request.
    on(target, Handler([action](const RecordedRequest&) { return action; }));
}

void FixtureServer::on(const std::string& target, Handler handler) {
    std::lock_guard lock(mutex_);
    // One handler per exact target; a later call replaces it.
    handlers_[target] = std::move(handler);
}

void FixtureServer::set_default(Handler handler) {
    std::lock_guard lock(mutex_);
    default_handler_ = std::move(handler);
}

std::vector<RecordedRequest> FixtureServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t FixtureServer::request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool FixtureServer::wait_for(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return recorded_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

bool FixtureServer::wait_for_closed(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return recorded_.wait_for(lock, timeout, [&] { return closed_count_ >= n; });
}

void FixtureServer::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void FixtureServer::accept_loop() {
    while (!stopping_) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Turning off Nagle's delay sends small writes, such as trickled chunks, at once.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::vector<std::thread> done;
        {
            std::lock_guard lock(mutex_);
            // Threads that already recorded their end are moved out here and joined after the lock
            // is released, because serve() takes this lock to finish.
            for (std::thread::id tid : finished_) {
                auto it = connections_.find(tid);
                if (it == connections_.end()) continue;
                done.push_back(std::move(it->second));
                connections_.erase(it);
            }
            finished_.clear();
            open_fds_.push_back(fd);
            // The thread records its end under this lock, so it is in the map before it can.
            std::thread t([this, fd] { serve(fd); });
            std::thread::id tid = t.get_id();
            connections_.emplace(tid, std::move(t));
        }
        for (std::thread& t : done) t.join();
    }
}

// The handler is copied under the lock and called outside it, so a handler that blocks, such as a
// held route, stalls neither other connections nor on().
Action FixtureServer::action_for(const RecordedRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        auto it = handlers_.find(request.target());
        if (it != handlers_.end()) handler = it->second;
        else handler = default_handler_;
    }
    if (handler) return handler(request);
    return Action::reply(http_reply(404, "Not Found", {}, ""));
}

void FixtureServer::serve(int fd) {
    {
        Connection conn(fd, options_.tls ? test_server_ssl_ctx() : nullptr, stopping_);
        std::string data;
        std::size_t head_end = std::string::npos;
        // Reads until the blank line that ends the head; bytes past it already begin the body.
        bool ok = conn.handshake();
        while (ok && (head_end = data.find("\r\n\r\n")) == std::string::npos) ok = conn.read_some(data);
        if (ok) {
            RecordedRequest request;
            request.listener = id_;
            request.tls_resumed = conn.resumed();
            request.head = data.substr(0, head_end + 4);
            request.body = data.substr(head_end + 4);
            std::size_t want = content_length_of(request);
            while (request.body.size() < want && conn.read_some(request.body)) {
            }
            // Bytes past Content-Length are dropped, so the body is exactly the declared size when
            // that much arrived.
            if (request.body.size() > want) request.body.resize(want);
            // The request is recorded only after the handler returns, so a handler that blocks
            // delays both the record and its sequence number.
            Action action = action_for(request);
            {
                std::lock_guard lock(mutex_);
                request.sequence = ++g_sequence;
                requests_.push_back(request);
            }
            recorded_.notify_all();
            switch (action.kind) {
            case Action::kReply:
                conn.pause(action.delay_ms);
                conn.write_all(action.chunks.empty() ? std::string() : action.chunks[0]);
                break;
            case Action::kCloseWithoutReply:
                // Nothing is written; finish() then closes the connection.
                break;
            case Action::kHang:
                conn.pause(action.delay_ms);
                break;
            case Action::kEndless:
                if (conn.write_all(action.chunks.at(0))) {
                    if (action.sent) *action.sent += action.chunks[0].size();
                    // Repeats until 1 << 30 repeat bytes (1 GiB) have gone out, a write fails or
                    // the server stops, adding each write to sent.
                    for (std::size_t total = 0; total < (std::size_t{1} << 30) && !stopping_;
                         total += action.chunks[1].size()) {
                        if (!conn.write_all(action.chunks[1])) break;
                        if (action.sent) *action.sent += action.chunks[1].size();
                    }
                }
                break;
            case Action::kHeld:
                // Writes the first part, then checks the gate every 5 ms; a stop also ends the
                // wait, and the rest is still attempted after it.
                if (!conn.write_all(action.chunks.at(0))) break;
                while (!stopping_ && !action.gate->load()) conn.pause(5);
                conn.write_all(action.chunks.at(1));
                break;
            case Action::kTrickle:
                for (std::size_t i = 0; i < action.chunks.size(); ++i) {
                    // The delay falls between chunks, not before the first, so n chunks take about
                    // n - 1 delays.
                    if (i > 0) conn.pause(action.delay_ms);
                    if (!conn.write_all(action.chunks[i])) break;
                }
                break;
            }
            conn.finish();
        }
    }
    // Reached after the Connection's scope ends, so the SSL object is freed before its socket is
    // closed; a failed handshake or head read also gets here and counts a close without recording
    // a request.
    std::lock_guard lock(mutex_);
    // The fd is removed before it is closed, so the destructor never shuts down a number the
    // system may already have reused.
    for (auto it = open_fds_.begin(); it != open_fds_.end(); ++it)
        if (*it == fd) {
            open_fds_.erase(it);
            break;
        }
    ::close(fd);
    // Lets the accept loop reap this thread, and wakes wait_for_closed().
    finished_.push_back(std::this_thread::get_id());
    ++closed_count_;
    recorded_.notify_all();
}

}  // namespace fixture
