// A listening TCP client: connected from any thread (the connect blocks its caller, with a
// time-out), its data and close events delivered on the UI thread. It never sends.
//
// connect() first closes any connection the client has, without a close event. On success
// the socket is watched from the UI thread: each batch of bytes read there (everything then
// pending, up to a bound) raises the data event once with that batch; the peer's close (or a
// reset) raises the close event once. disconnect() closes without an event.
//
// Events never nest: a handler may let events run (a request pumps them), and batches read
// meanwhile wait in a queue, in order, until it returns. Queued events of a connection that
// was replaced or disconnected since are dropped. While the queue holds kMaxQueued bytes the
// socket is not read, so a server that floods a slow handler is held back by TCP itself.
#pragma once
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "common/text.h"

class TcpClient {
public:
    static constexpr int kDefaultConnectTimeoutMs = 10000;
    // The most bytes one data event carries; more waiting bytes come in the next event.
    static constexpr std::size_t kMaxBatch = 64 * 1024;
    // The most bytes waiting for a running handler before reading pauses.
    static constexpr std::size_t kMaxQueued = 16 * kMaxBatch;

    TcpClient() = default;
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Handlers run on the UI thread. Set them before the first connect.
    void on_data(std::function<void(const Bytes&)> handler);
    void on_closed(std::function<void()> handler);

    // Runs on the UI thread once the socket is connected, before any event of it can come;
    // false closes it at once, silently, and connect() returns false.
    using Adopt = std::function<bool()>;

    // A dotted IPv4 address is used as it is, any other host is looked up by name; an empty
    // host fails, a port of 0 or less is taken as 1, one above 65535 fails. Off the UI thread
    // it returns once the UI thread has taken the connection over (it waits for that thread).
    bool connect(const Text& host, int port, Adopt adopt = {});
    void disconnect();
    bool connected() const;
    // Events read while a handler runs, waiting for it to return (UI thread).
    std::size_t queued_events() const { return queue_.size(); }

    void set_connect_timeout_ms(int ms) { timeout_ms_.store(ms > 0 ? ms : kDefaultConnectTimeoutMs); }

    struct Connection;

private:
    struct Event {
        std::shared_ptr<Connection> connection;
        Bytes batch;  // empty: the peer closed
    };
    bool take_over(const std::shared_ptr<Connection>& connection, const Adopt& adopt);
    void retire(const std::shared_ptr<Connection>& connection);
    void watch(const std::shared_ptr<Connection>& connection);
    void readable(const std::shared_ptr<Connection>& connection);
    void deliver();
    void resume_reading();

    mutable std::mutex mutex_;
    std::shared_ptr<Connection> current_;
    std::function<void(const Bytes&)> on_data_;
    std::function<void()> on_closed_;
    std::atomic<int> timeout_ms_{kDefaultConnectTimeoutMs};
    // UI thread only.
    std::deque<Event> queue_;
    std::size_t queued_bytes_ = 0;
    bool delivering_ = false;
};
