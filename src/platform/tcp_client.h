// A listening TCP client: connected from any thread (the connect blocks its caller, with a
// time-out), its data and close events delivered on the UI thread. It never sends.
//
// connect() first closes any connection the client has, without a close event. On success
// the socket is watched from the UI thread: each batch of bytes read there (everything then
// pending, up to a bound) raises the data event once with that batch; the peer's close (or a
// reset) raises the close event once. disconnect() closes without an event.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "common/text.h"

class TcpClient {
public:
    static constexpr int kDefaultConnectTimeoutMs = 10000;
    // The most bytes one data event carries; more waiting bytes come in the next event.
    static constexpr std::size_t kMaxBatch = 64 * 1024;

    TcpClient() = default;
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Handlers run on the UI thread. Set them before the first connect.
    void on_data(std::function<void(const Bytes&)> handler);
    void on_closed(std::function<void()> handler);

    // A dotted IPv4 address is used as it is, any other host is looked up by name; an empty
    // host fails, a port of 0 or less is taken as 1, one above 65535 fails.
    bool connect(const Text& host, int port);
    void disconnect();
    bool connected() const;

    void set_connect_timeout_ms(int ms) { timeout_ms_.store(ms > 0 ? ms : kDefaultConnectTimeoutMs); }

    struct Connection;

private:
    void install(const std::shared_ptr<Connection>& connection);
    void retire(const std::shared_ptr<Connection>& connection);
    void watch(const std::shared_ptr<Connection>& connection);
    void readable(const std::shared_ptr<Connection>& connection);

    mutable std::mutex mutex_;
    std::shared_ptr<Connection> current_;
    std::function<void(const Bytes&)> on_data_;
    std::function<void()> on_closed_;
    std::atomic<int> timeout_ms_{kDefaultConnectTimeoutMs};
};
