// What the cookies a reply sets may do to the session over the wire: never become header
// lines of a later request, never grow it past what a request can carry.
#include <gtest/gtest.h>

#include "fakes/fixture_server.h"
#include "support/test_hosts.h"
#include "web/http_request.h"
#include "web/wininet_request.h"

using fixture::Action;
using fixture::http_reply;

namespace {
using ReplyCookies = FixtureServerTest;
}  // namespace

TEST_F(ReplyCookies, NeverBecomeHeaderLinesOfALaterRequest) {
    server.on("/set", Action::reply(http_reply(200, "OK",
                                               {"Set-Cookie: Host:evil.example", "Set-Cookie: z=Cookie:",
                                                "Set-Cookie: ok=1; Path=/"},
                                               "set")));
    server.on("/next", Action::reply(http_reply(200, "OK", {}, "next")));
    for (bool by_main_routine : {true, false}) {
        SCOPED_TRACE(by_main_routine ? "set through the main routine" : "set through the second routine");
        Text jar = "SESSDATA=abc";
        LocalCookie cookie(jar);
        if (by_main_routine) {
            HttpRequestOptions o;
            o.cookie_text = &cookie;
            EXPECT_EQ(http_request(url("/set"), o), "set");
        } else {
            WininetRequest o;
            o.cookie_text = &cookie;
            EXPECT_EQ(http_request_wininet(url("/set"), o), "set");
        }
        EXPECT_EQ(jar, "ok=1; SESSDATA=abc");
        // The second routine sends a session holding "Cookie:" as it is: none may reach it.
        WininetRequest next;
        next.cookie_text = &cookie;
        EXPECT_EQ(http_request_wininet(url("/next"), next), "next");
        const fixture::RecordedRequest sent = last();
        EXPECT_EQ(sent.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
        EXPECT_EQ(sent.header("Cookie"), "ok=1; SESSDATA=abc");
        EXPECT_EQ(sent.head.find("evil"), std::string::npos);
    }
}

TEST_F(ReplyCookies, ManyRepliesOfManyCookiesNeverOutgrowTheSession) {
    SessionCookie session;
    session.replace("SESSDATA=abc");
    const std::string value(200, 'v');
    for (int round = 0; round < 6; ++round) {
        std::vector<std::string> lines;
        for (int i = 0; i < 1000; ++i)
            lines.push_back("Set-Cookie: c" + std::to_string(round) + "_" + std::to_string(i) + "=" + value + "; Path=/");
        lines.push_back("Set-Cookie: SESSDATA=round" + std::to_string(round));
        const std::string target = "/r" + std::to_string(round);
        server.on(target, Action::reply(http_reply(200, "OK", lines, "ok")));
        HttpRequestOptions o;
        o.cookie_text = &session;
        Text status;
        EXPECT_EQ(http_request(url(target), o, {nullptr, nullptr, nullptr, &status, nullptr}), "ok") << status;
    }
    const Text held = session.value();
    EXPECT_EQ(split_text(held, "; ").size(), kSessionCookiesMax);
    EXPECT_NE(find_text(held, "SESSDATA=round5"), 0u);  // a cookie held is still updated when full
    EXPECT_EQ(find_text(held, "c1_"), 0u);                // the first reply filled every place

    server.on("/after", Action::reply(http_reply(200, "OK", {}, "after")));
    HttpRequestOptions o;
    o.cookie_text = &session;
    Text status;
    EXPECT_EQ(http_request(url("/after"), o, {nullptr, nullptr, nullptr, &status, nullptr}), "after");
    EXPECT_EQ(status, "200 OK");
    EXPECT_EQ(last().header("Cookie"), held);
}
