/*
 * Tests TcpClient against FakeGiftServer with the client on the UI thread. SetUp installs handlers
 * that collect data batches, count close events and count any event that arrives off the UI
 * thread. Events are delivered through the Qt event loop, so each test waits with QTest::qWaitFor
 * or qWait instead of sleeping. Some tests replace the handlers and, inside a handler, run the
 * loop again to check how events read in the meantime are queued, dropped or delivered later.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_gift_server.h"
#include "platform/tcp_client.h"
#include "platform/ui_thread.h"

using fixture::FakeGiftServer;

namespace {

class TcpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        client.on_data([this](const Bytes& batch) {
            batches.push_back(batch);
            // Every test that uses these handlers expects this count to stay zero.
            if (!is_ui_thread()) off_ui_events++;
        });
        client.on_closed([this] {
            ++closes;
            if (!is_ui_thread()) off_ui_events++;
        });
    }
    // Batch boundaries depend on how reads split the stream, so tests compare the joined bytes.
    std::string received() const {
        std::string all;
        for (const Bytes& b : batches) all += b;
        return all;
    }
    // Lets events run for a while, so an event that should not come has had its chance.
    static void settle() { QTest::qWait(150); }

    // The server is declared before the client, so the client is destroyed first.
    FakeGiftServer server;
    TcpClient client;
    std::vector<Bytes> batches;
    int closes = 0;
    int off_ui_events = 0;
};

}  // namespace

TEST_F(TcpClientTest, ConnectedOnAWorkerItsDataAndCloseArriveOnTheUiThread) {
    // The worker's connect waits for the UI thread to take the connection over.
    std::atomic<int> result{-1};
    // The result starts at -1 for "not finished". The main thread keeps the event loop running in
    // qWaitFor so the connect on the worker can complete.
    std::thread worker([&] { result = client.connect("127.0.0.1", server.port()) ? 1 : 0; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.load() >= 0; }, 15000));
    worker.join();
    ASSERT_EQ(result.load(), 1);
    EXPECT_TRUE(client.connected());
    ASSERT_TRUE(server.wait_for_connections(1));

    ASSERT_TRUE(server.send("a|1|2|gift"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received() == "a|1|2|gift"; }, 5000));
    // A small send arrives as a single batch.
    EXPECT_EQ(batches.size(), 1u);

    server.close_latest();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closes == 1; }, 5000));
    settle();
    // settle gives a second close event time to show up; only one may come.
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(client.connected());
    EXPECT_EQ(off_ui_events, 0);
}

TEST_F(TcpClientTest, ANewConnectAndADisconnectCloseWithoutACloseEvent) {
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()));
    // The second connect replaces the first. The server sees client 0 closed while client 1 stays
    // open.
    ASSERT_TRUE(client.connect("localhost", server.port()));  // looked up by name
    ASSERT_TRUE(server.wait_for_connections(2));
    EXPECT_TRUE(server.wait_for_client_close(0));
    EXPECT_FALSE(server.client_closed(1));

    client.disconnect();
    EXPECT_TRUE(server.wait_for_client_close(1));
    EXPECT_FALSE(client.connected());
    settle();
    // Closing by the client's own disconnect, or by replacing a connection, fires no close event.
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(batches.empty());
}

TEST_F(TcpClientTest, FailedConnectsLeaveTheClientUnconnected) {
    FakeGiftServer stopped;
    stopped.stop();
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()));
    const struct {
        const char* name;
        Text host;
        int port;
    } cases[] = {
        {"empty host", "", server.port()},
        {"refused", "127.0.0.1", stopped.port()},
        {"port beyond the range", "127.0.0.1", 65536 + server.port()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(client.connect(c.host, c.port));
        EXPECT_FALSE(client.connected());
    }
    // The connection it had went with the first failed attempt.
    EXPECT_TRUE(server.wait_for_client_close(0));
    settle();
    EXPECT_EQ(closes, 0);
}

TEST_F(TcpClientTest, AConnectThatIsNeverAnsweredGivesUpAtTheTimeOut) {
    // A queue_only server never accepts. The first connect only fills the listener's queue, so the
    // second one gets no answer.
    FakeGiftServer full({/*queue_only=*/true});
    client.set_connect_timeout_ms(300);
    ASSERT_TRUE(client.connect("127.0.0.1", full.port()));  // fills the listener's queue
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.connect("127.0.0.1", full.port()));
    const auto waited = std::chrono::steady_clock::now() - start;
    // With a 300 ms time-out, the bounds of 250 ms to 5 s leave room for timer and scheduler
    // slack.
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST_F(TcpClientTest, AFloodComesInBoundedBatchesWithNothingLost) {
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()));
    ASSERT_TRUE(server.wait_for_connections(1));
    std::string flood;
    // About 300 KiB of numbered pieces, so a lost or reordered byte changes the joined text.
    for (int i = 0; flood.size() < 300 * 1024; ++i) flood += std::to_string(i) + "|";
    ASSERT_TRUE(server.send(flood));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received().size() == flood.size(); }, 10000));
    EXPECT_EQ(received(), flood);
    for (const Bytes& b : batches) EXPECT_LE(b.size(), TcpClient::kMaxBatch);
    EXPECT_TRUE(client.connected());
}

// A handler may let events run (the program's requests do): batches read meanwhile wait and
// come one by one, in order, after it returns.
TEST_F(TcpClientTest, EventsReadDuringAHandlerWaitForItAndNeverNest) {
    // The handler runs the event loop inside itself. A deepest depth of 1 shows the client never
    // re-enters it.
    int depth = 0, deepest = 0;
    std::vector<std::string> seen;
    client.on_data([&](const Bytes& batch) {
        ++depth;
        deepest = std::max(deepest, depth);
        seen.push_back(batch);
        if (batch == "first") {
            for (std::size_t i = 1; i <= 3; ++i) {
                ASSERT_TRUE(server.send("m" + std::to_string(i)));
                // The loop waits until the i-th batch is queued, not delivered, so each of m1 to
                // m3 stays a separate queued event.
                ASSERT_TRUE(QTest::qWaitFor([&] { return client.queued_events() == i; }, 10000));
            }
        }
        --depth;
    });
    client.on_closed([&] { seen.push_back("closed"); });

    ASSERT_TRUE(client.connect("127.0.0.1", server.port()));
    ASSERT_TRUE(server.wait_for_connections(1));
    ASSERT_TRUE(server.send("first"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 4; }, 10000));
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "m1", "m2", "m3"}));
    EXPECT_EQ(deepest, 1);

    // The peer's close waits its turn behind the batches, too.
    seen.clear();
    client.on_data([&](const Bytes& batch) {
        seen.push_back(batch);
        if (batch != "a") return;
        ASSERT_TRUE(server.send("b"));
        // The close is sent only after "b" is queued, so it is queued second. The client still
        // counts as connected until that close is handled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.queued_events() == 1; }, 10000));
        server.close_latest();
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.queued_events() == 2; }, 10000));
        EXPECT_TRUE(client.connected());
    });
    ASSERT_TRUE(server.send("a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 3; }, 10000));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "closed"}));
    EXPECT_FALSE(client.connected());
}

TEST_F(TcpClientTest, EventsOfAConnectionReplacedWhileTheyWaitedAreDropped) {
    FakeGiftServer other;
    std::vector<std::string> seen;
    client.on_data([&](const Bytes& batch) {
        seen.push_back(batch);
        if (batch != "first") return;
        ASSERT_TRUE(server.send("stale"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.queued_events() == 1; }, 10000));
        server.close_latest();
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.queued_events() == 2; }, 10000));
        ASSERT_TRUE(client.connect("127.0.0.1", other.port()));
    });
    client.on_closed([&] { seen.push_back("closed"); });
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()));
    ASSERT_TRUE(server.wait_for_connections(1));
    ASSERT_TRUE(server.send("first"));
    // Queued events for the replaced connection are dropped: neither "stale" nor "closed" ever
    // reaches the handlers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.queued_events() == 0 && !seen.empty(); }, 10000));
    ASSERT_TRUE(other.wait_for_connections(1));
    ASSERT_TRUE(other.send("fresh"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 2; }, 10000));
    settle();
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "fresh"}));
    EXPECT_TRUE(client.connected());
}

// A server that floods a slow handler is held back by TCP: the client stops reading while the
// queue is full, and takes the rest once the handler returns.
TEST_F(TcpClientTest, WhileAHandlerRunsTheQueueStaysBoundedAndNothingIsLost) {
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()));
    ASSERT_TRUE(server.wait_for_connections(1));
    // Three times the queue bound, so the flood cannot fit in the queue.
    const std::string flood(3 * TcpClient::kMaxQueued, 'x');
    std::size_t received_bytes = 0, most_queued = 0;
    std::thread sender;
    client.on_data([&](const Bytes& batch) {
        received_bytes += batch.size();
        if (batch != "slow") return;
        // Sent from another thread because, with the client no longer reading, the send may not
        // finish until this handler returns.
        sender = std::thread([&] { EXPECT_TRUE(server.send(flood)); });
        // The number of full batches that make up the queue bound.
        const std::size_t full = TcpClient::kMaxQueued / TcpClient::kMaxBatch;
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.queued_events() >= full; }, 15000));
        QTest::qWait(200);  // the flood goes on; the queue must not
        most_queued = client.queued_events();
    });
    ASSERT_TRUE(server.send("slow"));
    // The 4 is the length of "slow".
    ASSERT_TRUE(QTest::qWaitFor([&] { return received_bytes == 4 + flood.size(); }, 30000));
    sender.join();
    // The queue may go at most one batch over its bound.
    EXPECT_LE(most_queued, TcpClient::kMaxQueued / TcpClient::kMaxBatch + 1);
}
