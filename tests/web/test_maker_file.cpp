/*
 * Runs fetch_maker_file through each MakerRoutine against a fixture server. A body of exactly
 * max_bytes comes back whole, while one byte more gives an empty string. A reply that trickles
 * steadily ends empty at the shortened test deadline. TearDown puts the deadline back to 0 so the
 * 1000 ms one test sets does not reach the others.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "fakes/fixture_server.h"
#include "web/maker_file.h"

using fixture::Action;
using fixture::FixtureServer;

namespace {
const MakerRoutine kRoutines[] = {MakerRoutine::kRequest, MakerRoutine::kWininet, MakerRoutine::kDownload};

class MakerFileTest : public ::testing::Test {
protected:
    void TearDown() override { set_maker_file_deadline_for_tests(0); }
    FixtureServer server;
};
}  // namespace

TEST_F(MakerFileTest, ABodyComesBackWholeUpToItsCeilingAndNotAtAllPastIt) {
    for (MakerRoutine routine : kRoutines) {
        // For each ceiling, "/whole" serves exactly ceiling bytes and "/over" serves ceiling + 1,
        // so both sides of the limit are checked.
        for (const std::size_t ceiling : {kMakerTextMaxBytes, kSignatureMaxBytes}) {
            SCOPED_TRACE(static_cast<int>(routine));
            SCOPED_TRACE(ceiling);
            MakerFileOptions options;
            options.max_bytes = ceiling;
            const std::string whole(ceiling, 'w');
            server.on("/whole", Action::reply(fixture::http_reply(200, "OK", {}, whole)));
            server.on("/over", Action::reply(fixture::http_reply(200, "OK", {}, whole + "x")));
            // Compared with == rather than EXPECT_EQ, so a failure does not print the whole body.
            EXPECT_TRUE(fetch_maker_file(routine, server.base_url() + "/whole", options) == whole);
            EXPECT_EQ(fetch_maker_file(routine, server.base_url() + "/over", options), "");
        }
    }
}

TEST_F(MakerFileTest, ATrickleThatNeverIdlesEndsAtTheDeadlineWithNothing) {
    set_maker_file_deadline_for_tests(1000);
    // A byte every 100 ms for 20 s, and the head in time.
    std::vector<std::string> chunks = {"HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n"};
    // One head plus 200 one-byte chunks matches Content-Length 200. At 100 ms apart the whole
    // reply takes about 20 s, and no gap is long enough to count as idle.
    chunks.resize(201, "t");
    server.on("/slow", Action::trickle(chunks, 100));
    for (MakerRoutine routine : kRoutines) {
        SCOPED_TRACE(static_cast<int>(routine));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(fetch_maker_file(routine, server.base_url() + "/slow"), "");
        const auto took = std::chrono::steady_clock::now() - start;
        // The 900 ms floor allows for timer slack around the 1000 ms deadline. The 10 s cap shows
        // the read stopped well before the 20 s reply would have ended.
        EXPECT_GE(took, std::chrono::milliseconds(900));
        EXPECT_LT(took, std::chrono::seconds(10));
    }
}
