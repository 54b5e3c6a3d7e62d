// The fake gift server: a TCP listener on 127.0.0.1 that accepts the assistant's connections
// and sends them scripted announcements (one write each, no Nagle delay). The assistant never
// sends a byte: any byte it sends fails the running test. It notices when the assistant
// closes a connection.
//
//   fixture::FakeGiftServer server;
//   maker.set_file(fixture::kGiftServerFile, server.address_file());   // "127.0.0.1|<port>"
//   ... connect_gift_server() ...
//   server.wait_for_connections(2);
//   server.send("x|123|456|gift");        // to the latest connection
//   server.close_latest();                 // the assistant sees the close
//   server.reset_latest();                 // or a reset (RST) instead
//
// With {.queue_only = true} the listener takes one connection into its queue and never
// accepts: the first connect succeeds, every later one hangs (until the client's time-out).
// stop() closes the listener, so further connects are refused.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fixture {

struct FakeGiftServerOptions {
    bool queue_only = false;
};

class FakeGiftServer {
public:
    explicit FakeGiftServer(FakeGiftServerOptions options = {});
    ~FakeGiftServer();
    FakeGiftServer(const FakeGiftServer&) = delete;
    FakeGiftServer& operator=(const FakeGiftServer&) = delete;

    int port() const { return port_; }
    // The address file's content: "127.0.0.1|<port>".
    std::string address_file() const;

    // Connections accepted so far (in order) and those the assistant has closed since.
    std::size_t accepted() const;
    bool client_closed(std::size_t index) const;
    bool wait_for_connections(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool wait_for_client_close(std::size_t index,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // Sends the bytes on the latest accepted connection; false when there is none or it is gone.
    bool send(const std::string& bytes);
    // Closes the latest connection from the server's side.
    void close_latest();
    // Resets the latest connection (an RST instead of an orderly close); returns once done.
    void reset_latest();
    // Closes the listener: later connects are refused.
    void stop();

private:
    struct Peer {
        int fd = -1;
        bool client_closed = false;
        bool server_closed = false;
        bool reset_pending = false;  // the loop owns the descriptors: it resets and closes
    };
    void run();

    const FakeGiftServerOptions options_;
    int listen_fd_ = -1;
    int port_holder_fd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Peer> peers_;
    std::size_t client_bytes_ = 0;
    bool listening_ = true;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace fixture
