// The plain file reader used for pictures named inside site replies.
#include <gtest/gtest.h>

#include "fakes/fixture_server.h"
#include "support/test_hosts.h"
#include "web/http_file_reader.h"

using fixture::Action;
using fixture::FixtureServer;
using fixture::http_reply;

namespace {
// Each test gets one plain and one TLS fixture server.
class HttpFileReader : public ::testing::Test {
protected:
    void SetUp() override { use_test_hosts(); }
    FixtureServer plain;
    FixtureServer tls{fixture::ServerOptions{true}};
};
}  // namespace

// The body comes back whatever the status, a redirect is followed, and every request is a GET
// carrying neither Cookie nor Referer.
TEST_F(HttpFileReader, TakesTheBodyWhateverTheStatusWithoutCookieOrSiteHeaders) {
    plain.on("/face.png", Action::reply(http_reply(200, "OK", {"Content-Type: image/png"}, std::string("\x89PNG\0x", 6))));
    plain.on("/gone", Action::reply(http_reply(404, "Not Found", {}, "not here")));
    plain.on("/?x=1", Action::reply(http_reply(200, "OK", {}, "query")));
    plain.on("/moved", Action::reply(fixture::redirect_reply(302, "/face.png")));
    tls.on("/s.jpg", Action::reply(http_reply(200, "OK", {}, "secure")));

    EXPECT_EQ(read_http_file(plain.base_url() + "/face.png"), std::string("\x89PNG\0x", 6));
    EXPECT_EQ(read_http_file(plain.base_url() + "/gone"), "not here");
    // A query with no path still reaches the handler for /?x=1.
    EXPECT_EQ(read_http_file(plain.base_url() + "?x=1"), "query");
    EXPECT_EQ(read_http_file(plain.base_url() + "/moved"), std::string("\x89PNG\0x", 6));
    EXPECT_EQ(read_http_file(tls.base_url() + "/s.jpg"), "secure");  // verified against the test CA
    for (const auto& r : plain.requests()) {
        EXPECT_EQ(r.method(), "GET");
        EXPECT_FALSE(r.has_header("Cookie"));
        EXPECT_FALSE(r.has_header("Referer"));
    }
}

TEST_F(HttpFileReader, AnyFailureGivesNoBytes) {
    plain.on("/huge", Action::reply(http_reply(200, "OK", {}, std::string(kHttpFileMaxBytes + 1, 'x'))));
    plain.on("/limit", Action::reply(http_reply(200, "OK", {}, std::string(kHttpFileMaxBytes, 'x'))));
    plain.on("/cut", Action::reply(http_reply(200, "OK", {"Content-Length: 100"}, "short")));
    tls.on("/down", Action::reply(fixture::redirect_reply(302, plain.base_url() + "/limit")));
    // A body of exactly kHttpFileMaxBytes is accepted; one byte more is refused below.
    EXPECT_EQ(read_http_file(plain.base_url() + "/limit").size(), kHttpFileMaxBytes);

    // The port of a server already destroyed, so connecting to it is refused.
    int closed_port = 0;
    {
        FixtureServer gone;
        closed_port = gone.port();
    }
    // Each of these gives an empty result: other schemes, an empty URL, a URL with user info, a
    // bracketed IPv6 host, a refused connection, an oversized or truncated body, and a redirect
    // from https down to http.
    const std::string cases[] = {
        "file:///etc/passwd",
        "ftp://127.0.0.1/x",
        "",
        "http://user@127.0.0.1:" + std::to_string(plain.port()) + "/limit",
        "http://127.0.0.1:" + std::to_string(closed_port) + "/face.png",  // refused
        plain.base_url() + "/huge",                                        // over the limit
        plain.base_url() + "/cut",                                         // body broken off
        tls.base_url() + "/down",                                          // https to http
        "http://[::1]:" + std::to_string(plain.port()) + "/limit",
    };
    // The result is the only signal here, so an empty body and a failure look alike.
    for (const std::string& url : cases) EXPECT_TRUE(read_http_file(url).empty()) << url;
}
