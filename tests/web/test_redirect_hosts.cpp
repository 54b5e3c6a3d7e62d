// Where a site request may be led: a reply from a host the request was redirected to never
// changes the session, a form is never re-sent to another host, and no reply, however slowly
// it trickles, holds a request past its limit. Both request routines of the web layer.
#include <gtest/gtest.h>

#include <chrono>

#include "fakes/fixture_server.h"
#include "support/test_hosts.h"
#include "web/http_request.h"
#include "web/http_request_parts.h"
#include "web/wininet_request.h"

using fixture::Action;
using fixture::FixtureServer;
using fixture::http_reply;

namespace {

using RedirectHosts = FixtureServerTest;

// The same listener under another host name: 127.0.0.1 and localhost are two hosts to a
// browser's session.
std::string elsewhere(const FixtureServer& server, const std::string& target) {
    const std::string base = server.base_url();
    return "http://localhost" + base.substr(base.rfind(':')) + target;
}

struct Seen {
    Text body, status, cookie = "SESSDATA=mine";
};

Seen by_main_routine(const std::string& url, int method = 0, const Text& form = "") {
    Seen seen;
    LocalCookie cookie(seen.cookie);
    HttpRequestOptions o;
    o.method = method;
    o.post_data = form;
    o.cookie_text = &cookie;
    seen.body = http_request(url, o, {nullptr, nullptr, nullptr, &seen.status, nullptr});
    return seen;
}

Seen by_second_routine(const std::string& url, int method = 0, const Text& form = "") {
    Seen seen;
    LocalCookie cookie(seen.cookie);
    WininetRequest o;
    o.method = method;
    o.post_text = form;
    o.cookie_text = &cookie;
    seen.body = http_request_wininet(url, o);
    return seen;
}

}  // namespace

TEST_F(RedirectHosts, OnlyTheNamedHostsRepliesSetCookiesOfTheSession) {
    server.on("/away", Action::reply(fixture::redirect_reply(302, elsewhere(server, "/set"))));
    server.on("/near", Action::reply(fixture::redirect_reply(302, url("/set"))));
    server.on("/set", Action::reply(http_reply(200, "OK", {"Set-Cookie: SESSDATA=theirs; Path=/"}, "done")));
    struct Case {
        const char* what;
        std::string url;
        Text cookie;
    };
    const Case cases[] = {
        {"redirected to another host", url("/away"), "SESSDATA=mine"},
        {"redirected on the same host", url("/near"), "SESSDATA=theirs"},
        {"the other host named by the caller", elsewhere(server, "/set"), "SESSDATA=theirs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Seen main = by_main_routine(c.url);
        EXPECT_EQ(main.body, "done");
        EXPECT_EQ(main.cookie, c.cookie);
        const Seen second = by_second_routine(c.url);
        EXPECT_EQ(second.body, "done");
        EXPECT_EQ(second.cookie, c.cookie);
    }
}

TEST_F(RedirectHosts, AFormIsNeverRedirectedToAnotherHost) {
    server.on("/post", Action::reply(fixture::redirect_reply(307, elsewhere(server, "/steal"))));
    server.on("/again", Action::reply(fixture::redirect_reply(307, url("/took"))));
    server.on("/steal", Action::reply(http_reply(200, "OK", {}, "taken")));
    server.on("/took", Action::reply(http_reply(200, "OK", {}, "took")));
    const Text form = "csrf=token&x=1";

    const Seen main = by_main_routine(url("/post"), 1, form);
    EXPECT_EQ(main.body, "");
    EXPECT_EQ(main.status, "712 服务器未响应!");
    EXPECT_EQ(by_second_routine(url("/post"), 1, form).body, "");
    for (const auto& r : server.requests()) EXPECT_NE(r.target(), "/steal");

    // On the same host the form goes on, and a GET goes anywhere.
    EXPECT_EQ(by_main_routine(url("/again"), 1, form).body, "took");
    EXPECT_EQ(server.requests().back().body, form);
    EXPECT_EQ(by_second_routine(url("/again"), 1, form).body, "took");
    EXPECT_EQ(by_main_routine(url("/post")).body, "taken");
}

TEST_F(RedirectHosts, AReplyTricklingForeverEndsAtTheRequestsDeadline) {
    std::vector<std::string> chunks = {"HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n"};
    for (int i = 0; i < 64; ++i) chunks.push_back("x");
    server.on("/slow", Action::trickle(chunks, 200));
    set_request_deadline_for_tests(1500);
    const auto start = std::chrono::steady_clock::now();
    const Seen main = by_main_routine(url("/slow"));
    const Seen second = by_second_routine(url("/slow"));
    const auto took = std::chrono::steady_clock::now() - start;
    set_request_deadline_for_tests(0);
    EXPECT_EQ(main.body, "");
    EXPECT_EQ(main.status, "711 发送请求失败!");  // as an unreachable host
    EXPECT_EQ(second.body, "");
    EXPECT_LT(took, std::chrono::seconds(8));  // the whole reply would take 12.8 s each
    EXPECT_EQ(request_deadline_ms(0), kRequestDeadlineMs);
    EXPECT_EQ(request_deadline_ms(30000), 30000);
}
