// The libcurl layer against the raw-recording fixture: what goes on the wire, which reply
// block is kept, and how failures are classed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "fakes/fixture_server.h"
#include "platform/curl_request.h"
#include "platform/curl_stream.h"
#include "support/test_hosts.h"

using fixture::Action;
using fixture::FixtureServer;

namespace {

// Builds the baseline request that each test alters. The scheme comes from the fixture's URL
// prefix, and the host and port from the fixture. The suppressed list keeps libcurl's own Accept,
// Content-Type and Expect headers off the wire. The short timeouts keep a stalled case from
// holding the suite.
CurlRequest request_to(const FixtureServer& server, const std::string& target) {
    CurlRequest r;
    r.https = server.base_url().rfind("https", 0) == 0;
    r.host = server.host();
    r.port = server.port();
    r.target = target;
    r.suppressed = {"Accept", "Content-Type", "Expect"};
    r.connect_timeout_ms = 5000;
    r.idle_timeout_s = 5;
    return r;
}

class CurlLayer : public ::testing::Test {
protected:
    // Every test starts from the test host and CA settings; the HTTPS test swaps them and puts
    // them back.
    void SetUp() override { use_test_hosts(); }
    FixtureServer server;
};

}  // namespace

TEST_F(CurlLayer, SendsOnlyOurHeadersInOrderAfterHost) {
    // The route is the target as sent: the space becomes %20 and the two high bytes are
    // percent-encoded in uppercase hex, byte for byte.
    server.on("/a%20b%C4%E3?q=1", Action::reply(fixture::http_reply(200, "OK", {}, "ok")));
    CurlRequest r = request_to(server, "/a b\xC4\xE3?q=1");
    r.verb = "POST";
    r.has_body = true;
    // Five bytes with an embedded NUL, so Content-Length must come from the size (5) and not from
    // the string's C length (3).
    r.body = std::string("x=1\0y", 5);
    // The trailing spaces after "X-Empty:" are dropped, so the header still goes out, just with no
    // value.
    r.headers = {"Cookie:a=1", "X-Empty:   ", "User-Agent: U"};
    CurlReply reply = curl_perform(r);
    ASSERT_EQ(reply.outcome, CurlOutcome::kComplete);
    EXPECT_EQ(reply.body, "ok");
    auto got = server.requests().at(0);
    EXPECT_EQ(got.request_line(), "POST /a%20b%C4%E3?q=1 HTTP/1.1");
    // Host always comes first and carries the port.
    EXPECT_EQ(got.header_lines().at(0), "Host: 127.0.0.1:" + std::to_string(server.port()));
    // No Accept, Content-Type or Expect of libcurl's own; the empty header goes out empty.
    EXPECT_EQ(got.block_without_host(), "Cookie:a=1\r\nX-Empty:\r\nUser-Agent: U\r\n");
    EXPECT_EQ(got.header("Content-Length"), "5");
    EXPECT_EQ(got.body, std::string("x=1\0y", 5));
}

// user_agent is used only when no header in the block names the agent; the check ignores case, so
// "user-agent: Mine" replaces "Agent/1".
TEST_F(CurlLayer, AgentLineOnlyWhenTheBlockHasNone) {
    CurlRequest r = request_to(server, "/");
    r.user_agent = "Agent/1";
    curl_perform(r);
    r.headers = {"user-agent: Mine"};
    curl_perform(r);
    // Wait until both requests are recorded before reading them.
    ASSERT_TRUE(server.wait_for(2));
    auto got = server.requests();
    EXPECT_EQ(got[0].block_without_host(), "User-Agent: Agent/1\r\n");
    EXPECT_EQ(got[1].block_without_host(), "user-agent: Mine\r\n");
}

TEST_F(CurlLayer, RefusesHeaderLinesItCannotSendAsGiven) {
    // The lines tried are an embedded LF, an embedded CR, a line with no colon, and one with an
    // empty name. Each is refused while the headers are set up, before any connection, so the
    // server sees nothing.
    for (const char* line : {"X: a\nInjected: 1", "X: a\rb", "NoColon", ": novalue"}) {
        CurlRequest r = request_to(server, "/");
        r.headers = {line};
        CurlReply reply = curl_perform(r);
        EXPECT_EQ(reply.outcome, CurlOutcome::kSetupFailed) << line;
        EXPECT_EQ(reply.failed_step, CurlSetupStep::kHeaders) << line;
    }
    EXPECT_EQ(server.request_count(), 0u);
}

// header_block is the final reply's header, rewritten with CRLF line ends. Interim 1xx blocks and
// chunked trailers are left out, and a compressed body is kept as it came.
TEST_F(CurlLayer, KeepsOnlyTheFinalReplyBlock) {
    struct Case {
        const char* name;
        std::string raw;
        std::string block;
        std::string body;
    } cases[] = {
        {"interim 103", "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 200 OK\r\nSet-Cookie: x=1\r\nContent-Length: 2\r\n\r\nok",
         "HTTP/1.1 200 OK\r\nSet-Cookie: x=1\r\nContent-Length: 2\r\n\r\n", "ok"},
        {"chunked trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-T\r\n\r\n3\r\nabc\r\n0\r\nX-T: 1\r\n\r\n",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-T\r\n\r\n", "abc"},
        {"bare LF", "HTTP/1.1 200 OK\nSet-Cookie: a=1\nContent-Length: 2\n\nok",
         "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nContent-Length: 2\r\n\r\n", "ok"},
        {"gzip left alone", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 3\r\n\r\nxyz",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 3\r\n\r\n", "xyz"},
    };
    for (const Case& c : cases) {
        // The same path is given each case's raw reply in turn.
        server.on("/r", Action::reply(c.raw));
        CurlReply reply = curl_perform(request_to(server, "/r"));
        EXPECT_EQ(reply.outcome, CurlOutcome::kComplete) << c.name;
        EXPECT_EQ(reply.header_block, c.block) << c.name;
        EXPECT_EQ(reply.body, c.body) << c.name;
    }
}

TEST_F(CurlLayer, ClassesFailures) {
    server.on("/short", Action::reply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"));
    server.on("/close", Action::close_without_reply());
    server.on("/hang", Action::hang(10000));
    server.on("/loop", Action::reply(fixture::redirect_reply(302, "/loop")));

    // The server promises 100 bytes but sends 3 and closes, which counts as a read failure; the
    // partial body "abc" is still returned.
    CurlReply shorty = curl_perform(request_to(server, "/short"));
    EXPECT_EQ(shorty.outcome, CurlOutcome::kReadFailed);
    EXPECT_EQ(shorty.body, "abc");
    // A connection closed before any reply byte counts as no reply.
    EXPECT_EQ(curl_perform(request_to(server, "/close")).outcome, CurlOutcome::kNoReply);

    CurlRequest hang = request_to(server, "/hang");
    // The server waits 10 s, but the 1 s idle limit ends the wait, so the call returns well inside
    // 4 s and is classed as no reply.
    hang.idle_timeout_s = 1;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(curl_perform(hang).outcome, CurlOutcome::kNoReply);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));

    server.clear_requests();
    CurlReply loop = curl_perform(request_to(server, "/loop"));
    EXPECT_EQ(loop.outcome, CurlOutcome::kRedirectFailed) << loop.curl_code;
    // A redirect that points at itself: the first request plus 10 followed hops is 11 requests,
    // and then the request fails as a redirect failure.
    EXPECT_EQ(server.request_count(), 11u);

    CurlRequest closed = request_to(server, "/");
    {
        FixtureServer gone;
        // Once the fixture's scope ends nothing listens on its port, so the connection fails and
        // the request counts as never sent.
        closed.port = gone.port();
    }
    EXPECT_EQ(curl_perform(closed).outcome, CurlOutcome::kNotSent);
}

// Proxy variables in the environment point at a live fixture, yet the request must go direct; they
// are unset again before the checks, so later tests don't see them.
TEST_F(CurlLayer, IgnoresProxiesFromTheEnvironment) {
    FixtureServer dead_proxy;
    std::string proxy = "http://127.0.0.1:" + std::to_string(dead_proxy.port());
    setenv("http_proxy", proxy.c_str(), 1);
    setenv("https_proxy", proxy.c_str(), 1);
    setenv("ALL_PROXY", proxy.c_str(), 1);
    CurlReply reply = curl_perform(request_to(server, "/"));
    unsetenv("http_proxy");
    unsetenv("https_proxy");
    unsetenv("ALL_PROXY");
    EXPECT_EQ(reply.outcome, CurlOutcome::kComplete);
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_EQ(dead_proxy.request_count(), 0u);
}

TEST_F(CurlLayer, GivenProxyCarriesTheRequest) {
    FixtureServer proxy;
    proxy.set_default([](const fixture::RecordedRequest&) {
        return Action::reply(fixture::http_reply(200, "OK", {}, "via proxy"));
    });
    CurlRequest r = request_to(server, "/p");
    r.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    CurlReply reply = curl_perform(r);
    EXPECT_EQ(reply.body, "via proxy");
    ASSERT_EQ(proxy.request_count(), 1u);
    // An explicit proxy is used, and it receives the absolute form of the target: base URL plus
    // "/p".
    EXPECT_EQ(proxy.requests()[0].target(), server.base_url() + "/p");
}

TEST_F(CurlLayer, HttpsVerifiesAgainstTheConfiguredCa) {
    FixtureServer tls({/*tls=*/true});
    tls.on("/s", Action::reply(fixture::http_reply(200, "OK", {}, "secure")));
    CurlReply ok = curl_perform(request_to(tls, "/s"));
    EXPECT_EQ(ok.outcome, CurlOutcome::kComplete);
    EXPECT_EQ(ok.body, "secure");
    EXPECT_EQ(tls.requests().at(0).request_line(), "GET /s HTTP/1.1");
    // The next request resumes the TLS session on a new connection.
    EXPECT_EQ(curl_perform(request_to(tls, "/s")).outcome, CurlOutcome::kComplete);
    ASSERT_EQ(tls.request_count(), 2u);
    EXPECT_FALSE(tls.requests()[0].tls_resumed);
    EXPECT_TRUE(tls.requests()[1].tls_resumed);

    // Without the test CA the same server is refused: verification is never off, and no
    // session verified under the earlier CAs is resumed.
    use_test_hosts("[tls]\nca_file=/nonexistent-but-named.pem\n");
    EXPECT_EQ(curl_perform(request_to(tls, "/s")).outcome, CurlOutcome::kNotSent);
    use_test_hosts("[tls]\nca_file=/etc/ssl/certs/ca-certificates.crt\n");
    // The system bundle doesn't know the test CA either, so this is refused too, and no request
    // reaches the server: the count stays at 2.
    EXPECT_EQ(curl_perform(request_to(tls, "/s")).outcome, CurlOutcome::kNotSent);
    EXPECT_EQ(tls.request_count(), 2u);
    use_test_hosts();
    EXPECT_EQ(curl_perform(request_to(tls, "/s")).outcome, CurlOutcome::kComplete);
    // Back on the test CA, the third request completes, with a full handshake.
    EXPECT_FALSE(tls.requests().at(2).tls_resumed);
}

TEST_F(CurlLayer, RedirectsKeepCookiesOnTheirOrigin) {
    FixtureServer other;
    FixtureServer tls_site({true});
    other.on("/final", Action::reply(fixture::http_reply(200, "OK", {}, "final")));
    server.on("/same", Action::reply(fixture::redirect_reply(302, "/final")));
    server.on("/final", Action::reply(fixture::http_reply(200, "OK", {}, "same")));
    server.on("/away", Action::reply(fixture::redirect_reply(302, other.base_url() + "/final", {"Set-Cookie: r=1"})));
    tls_site.on("/down", Action::reply(fixture::redirect_reply(302, other.base_url() + "/final")));

    CurlRequest same = request_to(server, "/same");
    same.headers = {"Cookie: s=1"};
    EXPECT_EQ(curl_perform(same).body, "same");
    // Same-origin hop: the second request the server saw, the one for /final, carries the caller's
    // cookie.
    EXPECT_EQ(server.requests().at(1).header("Cookie"), "s=1");

    CurlRequest away = request_to(server, "/away");
    away.headers = {"Cookie: s=1"};
    CurlReply reply = curl_perform(away);
    EXPECT_EQ(reply.body, "final");
    // Cross-origin hop: the caller's cookie is not sent to the other server, and the Set-Cookie
    // from the redirect reply doesn't show up in the final header block.
    EXPECT_EQ(reply.header_block.find("r=1"), std::string::npos);
    ASSERT_EQ(other.request_count(), 1u);
    EXPECT_FALSE(other.requests()[0].has_header("Cookie"));

    // Never from https down to http.
    EXPECT_EQ(curl_perform(request_to(tls_site, "/down")).outcome, CurlOutcome::kRedirectFailed);
    EXPECT_EQ(other.request_count(), 1u);

    // Up from http to https: the hop verifies against the same store as any https request.
    tls_site.on("/secure", Action::reply(fixture::http_reply(200, "OK", {}, "secure")));
    server.on("/up", Action::reply(fixture::redirect_reply(302, tls_site.base_url() + "/secure")));
    // A redirect from http up to https is followed.
    EXPECT_EQ(curl_perform(request_to(server, "/up")).body, "secure");
    use_test_hosts("[tls]\nca_file=/nonexistent-but-named.pem\n");
    // With an unknown CA that same hop fails.
    EXPECT_NE(curl_perform(request_to(server, "/up")).outcome, CurlOutcome::kComplete);
    use_test_hosts();

    CurlRequest stay = request_to(server, "/away");
    stay.follow_redirects = false;
    // Without following redirects, the 302 itself is the complete reply.
    CurlReply first = curl_perform(stay);
    EXPECT_EQ(first.outcome, CurlOutcome::kComplete);
    EXPECT_EQ(first.header_block.compare(0, 12, "HTTP/1.1 302"), 0);
}

TEST_F(CurlLayer, EveryHopCountsTowardTheCeilingAndTheIdleLimit) {
    auto sent = std::make_shared<std::atomic<std::size_t>>(0);
    // Two actions that redirect without end, served at /len and /chunked; both add what they write
    // to the shared sent counter.
    const std::vector<fixture::NamedAction> endless = fixture::endless_redirects("/final", sent);
    server.on("/final", Action::reply(fixture::http_reply(200, "OK", {}, "final")));
    server.on("/len", endless[0].action);
    server.on("/chunked", endless[1].action);
    // The 302's body stops after 3 of its 100 bytes, so only the 1 s idle limit can end this case.
    server.on("/stall", Action::trickle({"HTTP/1.1 302 Found\r\nLocation: /final\r\nContent-Length: 100\r\n\r\nabc", "x"},
                                        60000));
    // A 600-byte redirect body followed by a 600-byte final body makes 1200 bytes, which is over a
    // ceiling of 1000 because every hop counts.
    server.on("/hops", Action::reply("HTTP/1.1 302 Found\r\nLocation: /half\r\nContent-Length: 600\r\n\r\n" +
                                     std::string(600, 'a')));
    server.on("/half", Action::reply(fixture::http_reply(200, "OK", {}, std::string(600, 'b'))));
    struct Case {
        const char* what;
        const char* target;
        std::size_t ceiling;
        bool over_limit;
        const char* block;  // the final reply's, when one came
    } cases[] = {
        {endless[0].what, "/len", 1 << 20, true, ""},
        {endless[1].what, "/chunked", 1 << 20, true, ""},
        {"redirect body that stalls", "/stall", 1 << 20, false, ""},
        {"two hops of 600 bytes under a ceiling of 1000", "/hops", 1000, true,
         "HTTP/1.1 200 OK\r\nContent-Length: 600\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurlRequest r = request_to(server, c.target);
        r.max_body_bytes = c.ceiling;
        r.idle_timeout_s = 1;
        const auto start = std::chrono::steady_clock::now();
        CurlReply reply = curl_perform(r);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(reply.outcome, CurlOutcome::kReadFailed) << reply.curl_code;
        EXPECT_EQ(reply.body_over_limit, c.over_limit);
        // A redirect is no final reply: neither its headers nor its cookie come back.
        EXPECT_EQ(reply.header_block, c.block);
        // No case returns a body, not even the partial final body of the /hops case.
        EXPECT_EQ(reply.body, "");
    }
    // Under 16 MiB left the servers in all, which shows the client stopped reading early instead
    // of draining the endless replies.
    EXPECT_LT(sent->load(), std::size_t{16} << 20);  // what the sockets took before the client left

    CurlRequest room = request_to(server, "/hops");
    // 1300 covers both 600-byte bodies, so this completes with only the final body returned.
    room.max_body_bytes = 1300;
    CurlReply whole = curl_perform(room);
    EXPECT_EQ(whole.outcome, CurlOutcome::kComplete);
    EXPECT_EQ(whole.body, std::string(600, 'b'));
}

TEST_F(CurlLayer, AStreamCountsEveryHopTowardItsLimit) {
    auto sent = std::make_shared<std::atomic<std::size_t>>(0);
    server.on("/final", Action::reply(fixture::http_reply(200, "OK", {}, "final")));
    server.on("/hops", Action::reply("HTTP/1.1 302 Found\r\nLocation: /half\r\nContent-Length: 600\r\n\r\n" +
                                     std::string(600, 'a')));
    server.on("/half", Action::reply(fixture::http_reply(200, "OK", {}, std::string(600, 'b'))));
    std::vector<std::pair<std::string, std::int64_t>> cases;
    for (const fixture::NamedAction& e : fixture::endless_redirects("/final", sent)) {
        // The endless actions are served at "/0" and "/1", each with a limit of 1 MiB.
        server.on(std::string("/") + std::to_string(cases.size()), e.action);
        cases.push_back({"/" + std::to_string(cases.size()), 1 << 20});
    }
    auto stream = [this](const std::string& target, std::int64_t limit, std::string& got) {
        StreamHandlers handlers;
        handlers.max_bytes = limit;
        handlers.on_block = [&got](const char* data, std::size_t size) {
            got.append(data, size);
            return true;
        };
        return curl_stream_get(server.base_url() + target, {}, handlers);
    };
    for (const auto& [target, limit] : cases) {
        SCOPED_TRACE(target);
        std::string got;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(stream(target, limit, got), StreamOutcome::kReadFailed);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(got, "");
    }
    EXPECT_LT(sent->load(), std::size_t{16} << 20);
    std::string got;
    EXPECT_EQ(stream("/hops", 1000, got), StreamOutcome::kReadFailed);
    // The 600 redirect bytes count first, so 400 bytes of the final body fit before the limit of
    // 1000 is reached: 600 + 400.
    EXPECT_EQ(got, std::string(400, 'b'));  // blocks reach the handler up to the limit
    got.clear();
    // 1300 covers the 1200 bytes of both hops, so the stream completes.
    EXPECT_EQ(stream("/hops", 1300, got), StreamOutcome::kComplete);
    EXPECT_EQ(got, std::string(600, 'b'));
}
