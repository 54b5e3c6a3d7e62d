// A scripted HTTP(S) server on 127.0.0.1 for tests and the benchmark. It records each
// request's raw bytes (request line and header block exactly as sent, then the body), so
// header order, spelling and a missing blank after a colon can be checked. One request per
// connection: the server always closes after its action.
//
//   fixture::FixtureServer site;                       // plain http, ephemeral port
//   site.on("/x", fixture::Action::reply(fixture::http_reply(200, "OK", {"Set-Cookie: a=1"}, "ok")));
//   ... request site.base_url() + "/x" ...
//   site.wait_for(1); auto r = site.requests()[0]; r.request_line(); r.header_lines(); r.body;
//
// TLS: FixtureServer({/*tls=*/true}) serves with a certificate for IP 127.0.0.1 and "localhost"
// signed by a test CA made at first use; test_ca_file() is that CA as a PEM file, for the
// address settings' ca_file.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fixture {

struct RecordedRequest {
    int listener = 0;            // FixtureServer::id() of the server that took it
    std::uint64_t sequence = 0;  // order across every server of the process
    std::string head;            // request line and header lines, each with CR LF, then CR LF
    std::string body;            // Content-Length bytes (none without Content-Length)
    bool tls_resumed = false;    // TLS: the client resumed an earlier session (no certificate sent)

    std::string request_line() const;               // without its CR LF
    std::string method() const;
    std::string target() const;                     // path and query as sent
    std::vector<std::string> header_lines() const;  // in order, without CR LF
    // The first header value whose name matches (ASCII case ignored), or "" (has_header tells).
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
    // Header lines without the client-added Host and Content-Length, joined by CR LF with a
    // CR LF after each: what the program's own header block should be.
    std::string block_without_host() const;
};

// What the server does with a request.
struct Action {
    enum Kind { kReply, kCloseWithoutReply, kHang, kTrickle, kEndless, kHeld };
    Kind kind = kReply;
    std::vector<std::string> chunks;  // kReply: one chunk; kTrickle: several; kEndless: head, repeat
    int delay_ms = 0;                 // before the reply (kReply), between chunks (kTrickle), length (kHang)

    // Sends exactly these bytes, then closes. A Content-Length larger than the body sent
    // gives a short body ("partial then close").
    static Action reply(std::string raw, int delay_ms = 0);
    static Action close_without_reply();
    // Reads the request and sends nothing for ms milliseconds (or until the server stops).
    static Action hang(int ms);
    static Action trickle(std::vector<std::string> chunks, int delay_ms);
    // Sends first, then waits until *gate is set (or the server stops) and sends rest.
    static Action held(std::string first, std::shared_ptr<std::atomic<bool>> gate, std::string rest);
    // Sends head, then repeat again and again until the client goes away, the server stops or
    // 1 GiB was sent; sent, when given, counts the bytes the socket took.
    static Action endless(std::string head, std::string repeat,
                          std::shared_ptr<std::atomic<std::size_t>> sent = nullptr);

    std::shared_ptr<std::atomic<std::size_t>> sent;  // kEndless
    std::shared_ptr<std::atomic<bool>> gate;         // kHeld
};

// "HTTP/1.1 <code> <reason>", the header lines, Content-Length (unless a header names it or
// Transfer-Encoding), the empty line, the body.
std::string http_reply(int code, const std::string& reason, const std::vector<std::string>& headers,
                       const std::string& body);
std::string redirect_reply(int code, const std::string& location, const std::vector<std::string>& headers = {});

// Redirects to location (setting the cookie r=1) whose bodies never end: one under a
// Content-Length no body fills, one chunked. sent counts what the sockets took.
struct NamedAction {
    const char* what;
    Action action;
};
std::vector<NamedAction> endless_redirects(const std::string& location,
                                           std::shared_ptr<std::atomic<std::size_t>> sent = nullptr);

using Handler = std::function<Action(const RecordedRequest&)>;

struct ServerOptions {
    bool tls = false;
    std::string bind_address = "127.0.0.1";  // any 127/8 address; "another host" for redirects
};

class FixtureServer {
public:
    explicit FixtureServer(ServerOptions options = {});
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    int port() const { return port_; }
    int id() const { return id_; }
    const std::string& host() const { return options_.bind_address; }
    // "http://127.0.0.1:<port>" or "https://...", no trailing "/".
    std::string base_url() const;

    // Replies keyed by the exact request target (path plus query as sent). Unknown targets
    // get the default: 404 with an empty body.
    void on(const std::string& target, Action action);
    void on(const std::string& target, Handler handler);
    void set_default(Handler handler);

    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;
    // Waits until at least n requests were recorded; false on time-out.
    bool wait_for(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until at least n connections were served to their end and closed.
    bool wait_for_closed(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void clear_requests();

private:
    void accept_loop();
    void serve(int fd);
    Action action_for(const RecordedRequest& request);

    ServerOptions options_;
    int id_ = 0;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread accept_thread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    std::vector<RecordedRequest> requests_;
    std::map<std::string, Handler> handlers_;
    Handler default_handler_;
    std::map<std::thread::id, std::thread> connections_;
    std::vector<std::thread::id> finished_;
    std::size_t closed_count_ = 0;
    std::vector<int> open_fds_;
};

// Path of the test CA's certificate (PEM), made with its key and the server certificate at
// first use. Stable for the life of the process.
const std::string& test_ca_file();

}  // namespace fixture
