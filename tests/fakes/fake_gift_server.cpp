/*
 * A loopback TCP server with a thread of its own. The constructor binds a kernel-chosen port,
 * starts listening and launches run(), which polls a wake pipe, the listener and every open peer
 * in rounds of at most 50 ms. All peer state is kept under mutex_: run() accepts connections,
 * counts the bytes clients send and marks peers the client has closed, then signals changed_ after
 * each round. The test thread's calls act on the latest peer or on the listener under the same
 * lock, and reset_latest hands its abortive close to run() through the pipe. The destructor ends
 * the loop, joins it, then closes every descriptor.
 */
#include "fakes/fake_gift_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include <gtest/gtest.h>

namespace fixture {

FakeGiftServer::FakeGiftServer(FakeGiftServerOptions options) : options_(options) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("gift server: socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The zeroed port lets the kernel choose one, and getsockname reads it back. With queue_only
    // the backlog is 0, so connections wait in the queue and are never accepted.
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listen_fd_, options_.queue_only ? 0 : 16) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("gift server: listen");
    port_ = ntohs(address.sin_port);
    // Writing to the pipe cuts a poll short, so other threads need not wait out the 50 ms timeout.
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("gift server: pipe");
    // The thread starts only once every descriptor it uses exists.
    thread_ = std::thread([this] { run(); });
}

FakeGiftServer::~FakeGiftServer() {
    {
        std::lock_guard lock(mutex_);
        // ending_ is set under the lock before the wake byte is written, so the loop sees it at
        // the start of its next round.
        ending_ = true;
    }
    const char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
    thread_.join();
    // Peers are closed only after the join, because until then the loop may still be polling them.
    for (Peer& p : peers_)
        if (p.fd >= 0) ::close(p.fd);
    // Any byte received from any connection fails the running test here.
    EXPECT_EQ(client_bytes_, 0u) << "the assistant sent bytes to the gift server";
    if (listen_fd_ >= 0) ::close(listen_fd_);
    if (port_holder_fd_ >= 0) ::close(port_holder_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::string FakeGiftServer::address_file() const { return "127.0.0.1|" + std::to_string(port_); }

void FakeGiftServer::run() {
    for (;;) {
        std::vector<pollfd> polled{{wake_[0], POLLIN, 0}};
        std::vector<std::size_t> index;
        bool polls_listener = false;  // as built: stop() may turn listening off during the poll
        {
            std::lock_guard lock(mutex_);
            if (ending_) return;
            for (Peer& p : peers_) {
                if (!p.reset_pending) continue;
                // A linger of zero seconds makes close() send an RST instead of an orderly close.
                // Setting fd to -1 and notifying lets reset_latest return.
                const linger abort{1, 0};
                ::setsockopt(p.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                ::close(p.fd);
                p.fd = -1;
                p.reset_pending = false;
                changed_.notify_all();
            }
            // With queue_only the listener is never polled, so nothing is ever accepted.
            polls_listener = listening_ && !options_.queue_only;
            if (polls_listener) polled.push_back({listen_fd_, POLLIN, 0});
            for (std::size_t i = 0; i < peers_.size(); ++i) {
                // Closed peers are left out of the poll, as they would otherwise report readable
                // again each round.
                if (peers_[i].client_closed || peers_[i].server_closed) continue;
                polled.push_back({peers_[i].fd, POLLIN, 0});
                index.push_back(i);
            }
        }
        // On a timeout or an error the round starts again, so ending_ and pending resets are
        // checked at least every 50 ms.
        if (::poll(polled.data(), polled.size(), 50) <= 0) continue;
        if (polled[0].revents) {
            char drain[16];
            (void)!::read(wake_[0], drain, sizeof drain);
        }
        std::lock_guard lock(mutex_);
        // Slot 0 is the pipe and slot 1 is the listener when it was polled; the remaining slots
        // match index in order.
        std::size_t first_peer = 1;
        if (polls_listener) {
            first_peer = 2;
            // listening_ is checked again because stop() may have cleared it while the poll ran.
            if (listening_ && (polled[1].revents & POLLIN)) {
                const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    const int on = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    // A new peer is polled from the next round, since this round's index only
                    // covers the peers that existed before.
                    peers_.push_back(Peer{fd});
                }
            }
        }
        for (std::size_t k = first_peer; k < polled.size(); ++k) {
            if (!polled[k].revents) continue;
            Peer& peer = peers_[index[k - first_peer]];
            // close_latest may have marked this peer while the poll ran; from then on it is no
            // longer read.
            if (peer.server_closed) continue;
            char buffer[256];
            const ssize_t n = ::recv(peer.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) client_bytes_ += static_cast<std::size_t>(n);
            // recv returning 0 is an orderly close. EAGAIN and EINTR only mean there is nothing to
            // read yet, so they leave the peer open.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) peer.client_closed = true;
        }
        changed_.notify_all();
    }
}

// Counts every connection ever accepted, including closed and reset ones.
std::size_t FakeGiftServer::accepted() const {
    std::lock_guard lock(mutex_);
    return peers_.size();
}

bool FakeGiftServer::client_closed(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return index < peers_.size() && peers_[index].client_closed;
}

bool FakeGiftServer::wait_for_connections(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return peers_.size() >= n; });
}

bool FakeGiftServer::wait_for_client_close(std::size_t index, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return index < peers_.size() && peers_[index].client_closed; });
}

// Writes only to the newest peer. MSG_NOSIGNAL avoids SIGPIPE, and the call succeeds only when one
// send takes every byte.
bool FakeGiftServer::send(const std::string& bytes) {
    std::lock_guard lock(mutex_);
    if (peers_.empty() || peers_.back().server_closed || peers_.back().client_closed) return false;
    return ::send(peers_.back().fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

void FakeGiftServer::close_latest() {
    std::lock_guard lock(mutex_);
    if (peers_.empty()) return;
    // The descriptor stays open until the destructor; shutdown alone ends the connection.
    peers_.back().server_closed = true;
    ::shutdown(peers_.back().fd, SHUT_RDWR);  // closed for good with the server
}

void FakeGiftServer::reset_latest() {
    std::unique_lock lock(mutex_);
    // A peer whose fd is already -1 has been reset before.
    if (peers_.empty() || peers_.back().fd < 0) return;
    peers_.back().server_closed = true;
    peers_.back().reset_pending = true;
    const char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
    // Returns once the loop has closed the peer, or once the server is ending.
    changed_.wait(lock, [this] { return !peers_.back().reset_pending || ending_; });
}

void FakeGiftServer::stop() {
    std::lock_guard lock(mutex_);
    // A second call does nothing, so no second port holder is created.
    if (!listening_) return;
    listening_ = false;
    // The loop may be polling it: only the loop's next round, or the end, may close it.
    ::shutdown(listen_fd_, SHUT_RDWR);
    // The shut listener gives its port back; a socket bound there and never listening keeps
    // connects refused, where another test's connection could otherwise take the port.
    port_holder_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // When no socket can be made, nothing holds the port.
    if (port_holder_fd_ < 0) return;
    const int on = 1;
    ::setsockopt(port_holder_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    (void)::bind(port_holder_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

}  // namespace fixture
