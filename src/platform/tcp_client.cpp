#include "platform/tcp_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/ui_thread.h"

// The socket is opened by whichever thread connects, but its notifier lives on the UI thread
// and only the UI thread closes the descriptor, after the notifier has let go of it; a number
// closed elsewhere could be reused by the next socket while the old notifier still watches it.
// Whoever turns `live` off owns the ending: a shutdown at once (the peer sees the close), the
// descriptor closed on the UI thread.
struct TcpClient::Connection {
    explicit Connection(int socket) : fd(socket) {}
    ~Connection() {
        if (!closed && !notifier) ::close(fd);
    }
    const int fd;
    std::atomic<bool> live{true};
    // UI thread only.
    QSocketNotifier* notifier = nullptr;
    bool closed = false;
    bool ended = false;  // the peer's close was read; its event waits in the queue
};

namespace {
using Clock = std::chrono::steady_clock;

int wait_connected(int fd, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return ETIMEDOUT;
        pollfd p{fd, POLLOUT, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(left));
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return errno;
        if (rc == 0) return ETIMEDOUT;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
        return error;
    }
}

// A connected non-blocking socket, or -1.
int connect_address(const sockaddr* address, socklen_t size, Clock::time_point deadline) {
    const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int error = 0;
    if (::connect(fd, address, size) != 0) error = errno == EINPROGRESS ? wait_connected(fd, deadline) : errno;
    if (error == 0) return fd;
    ::close(fd);
    return -1;
}

int open_connected_socket(const Text& host, int port, int timeout_ms) {
    if (host.empty() || host.find('\0') != Text::npos || port > 65535) return -1;
    if (port <= 0) port = 1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);

    sockaddr_in dotted{};
    if (::inet_pton(AF_INET, host.c_str(), &dotted.sin_addr) == 1) {
        dotted.sin_family = AF_INET;
        dotted.sin_port = htons(static_cast<std::uint16_t>(port));
        return connect_address(reinterpret_cast<const sockaddr*>(&dotted), sizeof dotted, deadline);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0 && Clock::now() < deadline; a = a->ai_next)
        fd = connect_address(a->ai_addr, a->ai_addrlen, deadline);
    ::freeaddrinfo(found);
    return fd;
}

// UI thread. Reading stops (it is level-triggered: an unread socket would wake every pass).
void stop_reading(TcpClient::Connection& c) {
    if (c.notifier) c.notifier->setEnabled(false);
}

// UI thread.
void close_connection(TcpClient::Connection& c) {
    if (c.closed) return;
    c.closed = true;
    if (c.notifier) {
        c.notifier->setEnabled(false);  // lets go of the descriptor before it is closed
        c.notifier->deleteLater();      // we may be inside its own signal
        c.notifier = nullptr;
    }
    ::close(c.fd);
}
}  // namespace

TcpClient::~TcpClient() { disconnect(); }

void TcpClient::on_data(std::function<void(const Bytes&)> handler) {
    std::lock_guard lock(mutex_);
    on_data_ = std::move(handler);
}

void TcpClient::on_closed(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    on_closed_ = std::move(handler);
}

bool TcpClient::connect(const Text& host, int port, Adopt adopt) {
    disconnect();
    const int fd = open_connected_socket(host, port, timeout_ms_.load());
    if (fd < 0) return false;
    auto connection = std::make_shared<Connection>(fd);
    return call_on_ui_and_wait<bool>([this, connection, adopt] { return take_over(connection, adopt); });
}

void TcpClient::disconnect() {
    std::shared_ptr<Connection> old;
    {
        std::lock_guard lock(mutex_);
        old = std::move(current_);
    }
    if (old) retire(old);
}

bool TcpClient::connected() const {
    std::lock_guard lock(mutex_);
    return current_ && current_->live.load();
}

bool TcpClient::take_over(const std::shared_ptr<Connection>& connection, const Adopt& adopt) {
    if (adopt && !adopt()) {
        ::shutdown(connection->fd, SHUT_RDWR);  // never watched: its owner closes the descriptor
        return false;
    }
    std::shared_ptr<Connection> old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(current_, connection);
    }
    if (old) retire(old);
    watch(connection);
    return true;
}

void TcpClient::retire(const std::shared_ptr<Connection>& connection) {
    if (!connection->live.exchange(false)) return;
    ::shutdown(connection->fd, SHUT_RDWR);
    run_on_ui([connection] { close_connection(*connection); });
}

void TcpClient::watch(const std::shared_ptr<Connection>& connection) {
    if (!connection->live.load() || connection->closed) return;
    auto* notifier = new QSocketNotifier(connection->fd, QSocketNotifier::Read);
    connection->notifier = notifier;
    std::weak_ptr<Connection> weak = connection;
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, weak] {
        if (auto c = weak.lock()) readable(c);
    });
}

void TcpClient::readable(const std::shared_ptr<Connection>& connection) {
    if (connection->closed || connection->ended) return;
    if (!connection->live.load()) {
        // Retired from another thread; its close is on the way. Stop the wake-ups meanwhile.
        stop_reading(*connection);
        return;
    }
    Bytes batch;
    bool ended = false;
    char buffer[4096];
    while (batch.size() < kMaxBatch) {
        const std::size_t want = std::min(sizeof buffer, kMaxBatch - batch.size());
        const ssize_t n = ::recv(connection->fd, buffer, want, MSG_DONTWAIT);
        if (n > 0) {
            batch.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // Nothing pending, or the peer is gone (its close, or a reset).
            ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
    }
    if (!batch.empty()) {
        queued_bytes_ += batch.size();
        queue_.push_back(Event{connection, std::move(batch)});
    }
    if (ended) {
        connection->ended = true;
        stop_reading(*connection);
        queue_.push_back(Event{connection, Bytes()});
    }
    if (queued_bytes_ >= kMaxQueued) stop_reading(*connection);
    deliver();
}

void TcpClient::deliver() {
    // Inside a handler (a request let events run) the batch just waits: the loop below, one
    // level up, takes it once the handler returns.
    if (delivering_) return;
    struct Delivering {
        bool& flag;
        explicit Delivering(bool& f) : flag(f) { flag = true; }
        ~Delivering() { flag = false; }
    } delivering(delivering_);
    while (!queue_.empty()) {
        const Event event = std::move(queue_.front());
        queue_.pop_front();
        queued_bytes_ -= event.batch.size();
        resume_reading();
        std::function<void(const Bytes&)> on_data;
        std::function<void()> on_closed;
        {
            std::lock_guard lock(mutex_);
            on_data = on_data_;
            on_closed = on_closed_;
        }
        Connection& c = *event.connection;
        // A connection replaced or disconnected since its bytes were read says nothing more.
        if (!event.batch.empty()) {
            if (c.live.load() && on_data) on_data(event.batch);
            continue;
        }
        if (!c.live.exchange(false)) continue;
        {
            std::lock_guard lock(mutex_);
            if (current_ == event.connection) current_.reset();
        }
        close_connection(c);
        if (on_closed) on_closed();
    }
}

void TcpClient::resume_reading() {
    if (queued_bytes_ >= kMaxQueued) return;
    std::shared_ptr<Connection> c;
    {
        std::lock_guard lock(mutex_);
        c = current_;
    }
    if (c && c->notifier && !c->closed && !c->ended && c->live.load()) c->notifier->setEnabled(true);
}
