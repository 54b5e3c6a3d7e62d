// A followed redirect's body is read and thrown away by the transfer: each request routine
// (the two of the web layer, the plain file reader and the update's streamed download) counts
// it toward the request's ceiling and idle limit, and fails as it fails on any broken read,
// promptly and without taking the redirect's headers or cookies.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>

#include "fakes/fixture_server.h"
#include "support/temp_dir.h"
#include "support/test_hosts.h"
#include "update/update_download.h"
#include "web/http_file_reader.h"
#include "web/http_request.h"
#include "web/wininet_request.h"

using fixture::Action;
using fixture::http_reply;

namespace {

using RedirectHops = FixtureServerTest;

// What one routine made of the reply; written only where the routine writes it.
struct Seen {
    // Fields start as "unset" so a check can tell a field the routine never wrote from one it
    // cleared. The cookie starts as "s=1", so any cookie taken from the redirect would show as a
    // change.
    Text body = "unset", status = "unset", raw_headers = "unset", cookie = "s=1";
};

Seen by_main_routine(const std::string& url, int timeout_seconds) {
    Seen seen;
    LocalCookie cookie(seen.cookie);
    HttpRequestOptions o;
    o.cookie_text = &cookie;
    o.timeout_seconds = timeout_seconds;
    // Only the second and fourth out-pointers are given, raw headers and status; the rest stay
    // null.
    seen.body = http_request(url, o, {nullptr, &seen.raw_headers, nullptr, &seen.status, nullptr});
    return seen;
}

// WininetRequest reports no status here, so seen.status stays "unset".
Seen by_second_routine(const std::string& url) {
    Seen seen;
    LocalCookie cookie(seen.cookie);
    WininetRequest o;
    o.cookie_text = &cookie;
    o.raw_headers = &seen.raw_headers;
    seen.body = http_request_wininet(url, o);
    return seen;
}

// Records a failure when fn takes limit or longer, but still returns its result so the caller's
// checks on it run.
template <typename Fn>
auto timed(Fn fn, std::chrono::seconds limit) {
    const auto start = std::chrono::steady_clock::now();
    auto result = fn();
    EXPECT_LT(std::chrono::steady_clock::now() - start, limit);
    return result;
}

}  // namespace

TEST_F(RedirectHops, EndlessRedirectBodiesEndAtTheCeilingOfEveryRoutine) {
    auto sent = std::make_shared<std::atomic<std::size_t>>(0);
    server.on("/final", Action::reply(http_reply(200, "OK", {}, "final")));
    // 16 << 20 is 16,777,216 bytes.
    const std::size_t slack = std::size_t{16} << 20;  // what socket buffers hold beyond the ceiling
    for (const fixture::NamedAction& endless : fixture::endless_redirects("/final", sent)) {
        SCOPED_TRACE(endless.what);
        server.on("/r", endless.action);
        const auto limit = std::chrono::seconds(20);

        *sent = 0;
        // sent counts the bytes the server wrote. It is reset before each routine so each bound
        // covers that routine alone.
        Seen main = timed([&] { return by_main_routine(url("/r"), 0); }, limit);
        EXPECT_EQ(main.body, "");
        EXPECT_EQ(main.status, "713 读取数据失败!");
        EXPECT_EQ(main.raw_headers, "unset");  // no final reply's headers were read
        EXPECT_EQ(main.cookie, "s=1");          // a redirect's cookie is never collected
        EXPECT_LT(sent->load(), kSiteReplyMaxBytes + slack);

        *sent = 0;
        Seen second = timed([&] { return by_second_routine(url("/r")); }, limit);
        EXPECT_EQ(second.body, "");
        // On a failed read the second routine leaves raw_headers as 5000 spaces, as it does on a
        // failed send in its own tests.
        EXPECT_EQ(second.raw_headers, Text(5000, ' '));
        EXPECT_EQ(second.cookie, "s=1");
        EXPECT_LT(sent->load(), kSiteReplyMaxBytes + slack);

        *sent = 0;
        EXPECT_EQ(timed([&] { return read_http_file(url("/r")); }, limit), "");
        EXPECT_LT(sent->load(), kHttpFileMaxBytes + slack);

        *sent = 0;
        TempDir dir;
        // 1 << 20 is 1,048,576 bytes, passed as the download's own ceiling.
        const std::size_t download_ceiling = 1 << 20;
        EXPECT_EQ(timed([&] { return download_file_resumable(url("/r"), dir.file("d"), {}, std::nullopt, nullptr,
                                                             download_ceiling); },
                        limit),
                  kDownloadReadFailed);
        // A failed download leaves no file at the target path.
        EXPECT_FALSE(std::filesystem::exists(dir.file("d")));
        EXPECT_EQ(timed([&] { return fetch_update_signature(url("/r")); }, limit), "");
        // sent is not reset between the download and the signature fetch, so this bound adds both
        // ceilings and two slacks.
        EXPECT_LT(sent->load(), download_ceiling + kSignatureMaxBytes + 2 * slack);
    }
}

TEST_F(RedirectHops, ARedirectBodyThatStallsEndsAtTheIdleLimit) {
    server.on("/final", Action::reply(http_reply(200, "OK", {}, "final")));
    // The first chunk sends the 302 head with Content-Length 100 and three body bytes. The second
    // chunk comes 120 s later, so the redirect body stalls after "abc" and only a limit on waiting
    // can end it.
    server.on("/r", Action::trickle({"HTTP/1.1 302 Found\r\nLocation: /final\r\nSet-Cookie: r=1\r\n"
                                     "Content-Length: 100\r\n\r\nabc",
                                     "x"},
                                    120000));
    const auto limit = std::chrono::seconds(20);
    // timeout_seconds of 1 lets the stall end the request in about a second, far inside the 20 s
    // bound.
    Seen main = timed([&] { return by_main_routine(url("/r"), 1); }, limit);
    EXPECT_EQ(main.body, "");
    EXPECT_EQ(main.status, "713 读取数据失败!");
    EXPECT_EQ(main.raw_headers, "unset");
    EXPECT_EQ(main.cookie, "s=1");

    // Sets a 15000 ms connect limit and a 1 s idle limit for the second routine. {} restores the
    // defaults right after, so later tests keep them.
    set_wininet_time_limits({15000, 1});
    Seen second = timed([&] { return by_second_routine(url("/r")); }, limit);
    set_wininet_time_limits({});
    EXPECT_EQ(second.body, "");
    EXPECT_EQ(second.raw_headers, Text(5000, ' '));
    EXPECT_EQ(second.cookie, "s=1");
    // There is one request to "/r" per routine; taking the redirect would have added requests for
    // "/final".
    EXPECT_EQ(server.request_count(), 2u);  // the redirect was never taken
}

TEST_F(RedirectHops, TheBodiesOfAllHopsShareTheCeiling) {
    server.on("/r", Action::reply("HTTP/1.1 302 Found\r\nLocation: /final\r\nContent-Length: 600\r\n\r\n" +
                                  std::string(600, 'a')));
    server.on("/final", Action::reply(http_reply(200, "OK", {}, std::string(600, 'b'))));
    // The two bodies total 1200 bytes. A ceiling of 1000 fails partway into the final body, while
    // 1300 holds both and returns the final 600 'b's.
    for (std::size_t ceiling : {std::size_t{1000}, std::size_t{1300}}) {
        SCOPED_TRACE(ceiling);
        const Text whole = ceiling > 1200 ? std::string(600, 'b') : "";
        Text status;
        HttpRequestOptions o;
        o.max_body_bytes = ceiling;
        EXPECT_EQ(http_request(url("/r"), o, {nullptr, nullptr, nullptr, &status, nullptr}), whole);
        // The main routine reports the 713 status when the ceiling ends the read.
        EXPECT_EQ(status, whole.empty() ? "713 读取数据失败!" : "200 OK");
        WininetRequest w;
        w.max_body_bytes = ceiling;
        EXPECT_EQ(http_request_wininet(url("/r"), w), whole);
    }
}
