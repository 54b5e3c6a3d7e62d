// http_request_wininet and the URL parts: the header block it completes, the bytes on the
// wire, cookie collection and merge, and the failed-send path.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "fakes/fixture_server.h"
#include "platform/ui_thread.h"
#include "support/test_hosts.h"
#include "web/url_parts.h"
#include "web/wininet_request.h"

using fixture::Action;
using fixture::FixtureServer;
using fixture::http_reply;

// url_get_host lowercases the host. A true second argument keeps only the last two labels, a true
// third argument keeps the port, and the fourth argument drops that many leading labels first; a
// count past the labels there are leaves the host whole. url_get_port takes the explicit port, or
// else 443 or 80 by scheme.
TEST(UrlParts, Table) {
    const Text u = "https://One.Two.Three:8443/a/B?c=1";
    EXPECT_EQ(url_get_host(u), "one.two.three");
    EXPECT_EQ(url_get_host(u, false, true), "one.two.three:8443");
    EXPECT_EQ(url_get_host(u, true), "two.three");
    EXPECT_EQ(url_get_host("two.three/x"), "two.three");
    EXPECT_EQ(url_get_host("HTTP://A.B"), "a.b");
    // With no "/" after the host, the query is kept as part of the host.
    EXPECT_EQ(url_get_host("https://h?x=1"), "h?x=1");
    EXPECT_EQ(url_get_host("https://a.b.c.d:8080/x", false, false, 1), "b.c.d");
    EXPECT_EQ(url_get_host("https://a.b.c.d:8080/x", true, false, 1), "c.d");
    EXPECT_EQ(url_get_host("https://a.b.c.d:8080/x", false, true, 1), "b.c.d:8080");
    EXPECT_EQ(url_get_host("http://x.y/", false, false, 5), "x.y");
    EXPECT_EQ(url_get_port(u), 8443);
    EXPECT_EQ(url_get_port("https://two.three/"), 443);
    EXPECT_EQ(url_get_port("two.three/x"), 80);
    // A port that is not a number gives 0.
    EXPECT_EQ(url_get_port("http://h:abc/"), 0);
    // With no "://", a leading "https" still selects 443.
    EXPECT_EQ(url_get_port("httpsfoo.com/x"), 443);
    EXPECT_EQ(url_get_port("http://h/https/a.jpg"), 80);  // the scheme counts, not a path naming it
    EXPECT_EQ(url_get_port("HTTPS://h/a.jpg"), 443);
    // url_get_path returns everything from the "/" that follows the host, keeping the query and
    // fragment, and "/" when there is none.
    EXPECT_EQ(url_get_path("https://One.Two.Three:8443/a/B?c=1"), "/a/B?c=1");
    EXPECT_EQ(url_get_path("https://two.three"), "/");
    EXPECT_EQ(url_get_path("https://h/a#f"), "/a#f");
    EXPECT_EQ(url_get_path("http://h/x"), "/x");  // the host "h" is not looked for inside "http"
    // header_value_after_colon splits at the first colon and trims spaces on both sides; with no
    // colon it gives "".
    EXPECT_EQ(header_value_after_colon("Host:  x "), "x");
    EXPECT_EQ(header_value_after_colon("no colon"), "");
    EXPECT_EQ(header_value_after_colon("a: b: c"), "b: c");
    // Odd inputs give odd but safe answers.
    for (const char* odd : {"", "/", "http://", "https://", ":", "http://[::1]:80/", "u:p@h/x", "?#", "http://h:99999999999999/"}) {
        // The results are unchecked: these calls only have to return, including with a negative
        // label count.
        url_get_host(odd, true, true, -5);
        url_get_port(odd);
        url_get_path(odd);
    }
}

namespace {

using WininetTest = FixtureServerTest;

}  // namespace

// The head is compared byte for byte. Host and User-Agent lead, then the three added lines; the
// Referer has no space after its colon and equals the requested URL.
TEST_F(WininetTest, DefaultGetOnTheWire) {
    server.on("/x", Action::reply(http_reply(200, "OK", {}, "body")));
    Text extra;
    WininetRequest o;
    o.extra_headers = &extra;
    EXPECT_EQ(http_request_wininet(url("/x"), o), "body");
    const std::string p = std::to_string(server.port());
    EXPECT_EQ(last().head, "GET /x HTTP/1.1\r\nHost: 127.0.0.1:" + p +
                               "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\nAccept: */*\r\n"
                               "Referer:http://127.0.0.1:" + p + "/x\r\nAccept-Language: zh-cn\r\n\r\n");
    // extra_headers is filled with the added lines joined by CRLF, without Host, User-Agent or a
    // trailing CRLF.
    EXPECT_EQ(extra, "Accept: */*\r\nReferer:http://127.0.0.1:" + p + "/x\r\nAccept-Language: zh-cn");

    // With no "/" before the query, the request line gets "/?x=1", while the Referer keeps the URL
    // as given.
    http_request_wininet(url("?x=1"));
    EXPECT_EQ(last().request_line(), "GET /?x=1 HTTP/1.1");
    EXPECT_EQ(last().header("Referer"), "http://127.0.0.1:" + p + "?x=1");
}

// A User-Agent line in the extra headers replaces the default whatever its case. An X-User-Agent
// line does so only in this exact case. An empty value keeps the default. Each request must send
// exactly one agent line.
TEST_F(WininetTest, UserAgentFromTheExtraHeaders) {
    const Text def = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
    struct Case {
        Text extra;
        Text agent;
    } cases[] = {
        {"", def},
        {"User-Agent: X", "X"},
        {"user-agent: X", "X"},
        {"X-User-Agent: foo", "foo"},
        {"x-user-agent: foo", def},
        {"User-Agent:", def},
        {"Accept: a\r\nuser-agent: Y", "Y"},
    };
    for (const Case& c : cases) {
        Text extra = c.extra;
        WininetRequest o;
        o.extra_headers = &extra;
        http_request_wininet(url("/ua"), o);
        int agent_lines = 0;
        Text agent;
        // Counts the lines starting with "user-agent:" in any case. The value is taken after the
        // colon with leading spaces removed, and is "" if it is all spaces.
        for (const std::string& line : last().header_lines())
            if (ascii_lower_text(line.substr(0, 11)) == "user-agent:") {
                ++agent_lines;
                agent = line.substr(line.find(':') + 1);
                agent = agent.substr(agent.find_first_not_of(' ') == Text::npos ? agent.size() : agent.find_first_not_of(' '));
            }
        EXPECT_EQ(agent_lines, 1) << c.extra;
        EXPECT_EQ(agent, c.agent) << c.extra;
    }
}

TEST_F(WininetTest, BlockCookieAndBody) {
    Text jar = "a=1; b=2";
    LocalCookie cookie(jar);
    WininetRequest o;
    o.cookie_text = &cookie;
    http_request_wininet(url("/c"), o);
    // A jar without a prefix goes out as "Cookie:" plus the value with no space, as the last
    // header line. A jar already starting with "Cookie: " is sent unchanged.
    EXPECT_EQ(last().header_lines().back(), "Cookie:a=1; b=2");
    jar = "Cookie: a=1";
    http_request_wininet(url("/c"), o);
    EXPECT_EQ(last().header_lines().back(), "Cookie: a=1");

    // With an X-Accept line in the extra headers, no Accept line is sent.
    Text x_accept = "X-Accept: 1";
    WininetRequest xa;
    xa.extra_headers = &x_accept;
    http_request_wininet(url("/c"), xa);
    EXPECT_EQ(last().header("X-Accept"), "1");
    EXPECT_FALSE(last().has_header("Accept"));

    // Method 1 is POST and 3 is PUT; 0 and the unknown 9 send a GET and ignore post_text. A POST
    // sends post_bytes when it is non-empty, embedded NUL included, and otherwise post_text.
    // Afterwards post_bytes holds the body that was sent. Content-Type is added only for a POST.
    struct Case {
        int method;
        Text post_text;
        Bytes post_bytes;
        std::string line;
        std::string body;
        Bytes bytes_after;
    } cases[] = {
        {9, "", "", "GET /b HTTP/1.1", "", ""},
        {0, "a=1", "", "GET /b HTTP/1.1", "", ""},
        {1, "a=1", "", "POST /b HTTP/1.1", "a=1", "a=1"},
        {1, "a=1", std::string("b\0=2", 4), "POST /b HTTP/1.1", std::string("b\0=2", 4), std::string("b\0=2", 4)},
        {3, "", "", "PUT /b HTTP/1.1", "", ""},
    };
    for (const Case& c : cases) {
        Bytes bytes = c.post_bytes;
        WininetRequest m;
        m.method = c.method;
        m.post_text = c.post_text;
        m.post_bytes = &bytes;
        http_request_wininet(url("/b"), m);
        EXPECT_EQ(last().request_line(), c.line) << c.method;
        EXPECT_EQ(last().body, c.body) << c.method;
        EXPECT_EQ(bytes, c.bytes_after) << c.method;
        EXPECT_EQ(last().has_header("Content-Type"), c.method == 1) << c.method;
    }
}

TEST_F(WininetTest, CookiesCollectedAndMerged) {
    // Only the "Set-Cookie:" spelling is collected, so q=1 is absent. Attributes after ";" are
    // dropped, and the stale value of new_cookies is replaced.
    server.on("/s", Action::reply(http_reply(200, "OK", {"Set-Cookie: x=1; Path=/", "Set-Cookie: y=2", "set-cookie: q=1"}, "ok")));
    Text news = "stale";
    WininetRequest o;
    o.new_cookies = &news;
    EXPECT_EQ(http_request_wininet(url("/s"), o), "ok");
    EXPECT_EQ(news, "x=1; y=2");

    SessionCookie session;
    // Merging "x=1; y=2" into "y=0; z=3" updates y, adds x and keeps z, giving "x=1; y=2; z=3".
    // new_cookies then receives the merged value.
    session.replace("y=0; z=3");
    o.cookie_text = &session;
    http_request_wininet(url("/s"), o);
    EXPECT_EQ(session.value(), "x=1; y=2; z=3");
    EXPECT_EQ(news, "x=1; y=2; z=3");

    // A "Set-Cookie:" inside the value is removed too, so "a=Set-Cookie:b" becomes "a=b".
    server.on("/odd", Action::reply(http_reply(200, "OK", {"Set-Cookie: a=Set-Cookie:b"}, "")));
    WininetRequest odd;
    odd.new_cookies = &news;
    http_request_wininet(url("/odd"), odd);
    EXPECT_EQ(news, "a=b");

    // A bare CR is removed from the value rather than ending the line, giving "c=1X: 2".
    server.on("/cr", Action::reply(http_reply(200, "OK", {"Set-Cookie: c=1\rX: 2"}, "")));
    http_request_wininet(url("/cr"), odd);
    EXPECT_EQ(news, "c=1X: 2");

    // A 6000-byte header ahead of Set-Cookie does not stop collection, and raw_headers receives
    // more than 6000 bytes.
    server.on("/big", Action::reply("HTTP/1.1 200 OK\r\nX-Pad: " + std::string(6000, 'x') +
                                    "\r\nSet-Cookie: big=1\r\nContent-Length: 2\r\n\r\nok"));
    Text raw;
    Text jar;
    LocalCookie local(jar);
    WininetRequest big;
    big.raw_headers = &raw;
    big.cookie_text = &local;
    EXPECT_EQ(http_request_wininet(url("/big"), big), "ok");
    EXPECT_GT(raw.size(), 6000u);
    EXPECT_EQ(jar, "big=1");

    // A 404 reply still returns its body.
    server.on("/404", Action::reply(http_reply(404, "Not Found", {"Content-Type: text/html"}, "<html><body>404</body></html>")));
    EXPECT_EQ(http_request_wininet(url("/404")), "<html><body>404</body></html>");
}

TEST_F(WininetTest, FailedSendPath) {
    // The server is destroyed at the end of the block, so the request to its port below returns
    // "".
    int closed_port;
    {
        FixtureServer gone;
        closed_port = gone.port();
    }
    Text jar = "a = 1; a = 1";
    LocalCookie cookie(jar);
    Text raw = "x", news = "x";
    WininetRequest o;
    o.cookie_text = &cookie;
    o.raw_headers = &raw;
    o.new_cookies = &news;
    EXPECT_EQ(http_request_wininet("http://127.0.0.1:" + std::to_string(closed_port) + "/", o), "");
    // On the failed send raw_headers becomes 5000 spaces. The jar "a = 1; a = 1" comes back as
    // "a=1" in both new_cookies and the jar, with the spaces around "=" dropped and the duplicate
    // merged.
    EXPECT_EQ(raw, Text(5000, ' '));
    EXPECT_EQ(news, "a=1");
    EXPECT_EQ(jar, "a=1");

    // No usable host or port: nothing is written, nothing is sent.
    for (const char* bad : {"", "http://127.0.0.1:99999/", "http://bad host/"}) {
        // These are an empty URL, a port above 65535 and a space in the host. The call returns
        // before writing either out-string.
        Text extra = "keep", r = "keep";
        WininetRequest b;
        b.extra_headers = &extra;
        b.raw_headers = &r;
        EXPECT_EQ(http_request_wininet(bad, b), "") << bad;
        EXPECT_EQ(extra, "keep") << bad;
        EXPECT_EQ(r, "keep") << bad;
    }

    // With header lines split by a lone LF, the call returns "" with raw_headers as 5000 spaces,
    // and the fixture server has received no request in this test.
    Text lone = "X-A: 1\nX-B: 2";
    WininetRequest l;
    l.extra_headers = &lone;
    l.raw_headers = &raw;
    EXPECT_EQ(http_request_wininet(url("/"), l), "");
    EXPECT_EQ(raw, Text(5000, ' '));
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(WininetTest, RedirectsAndNoPump) {
    // The hook counts each pump; the count must stay 0 across all the requests below.
    int pumps = 0;
    set_pump_hook([&] { ++pumps; });
    FixtureServer other;
    FixtureServer tls({true});
    other.on("/final", Action::reply(http_reply(200, "OK", {}, "final")));
    server.on("/go", Action::reply(fixture::redirect_reply(302, other.base_url() + "/final")));
    tls.on("/down", Action::reply(fixture::redirect_reply(302, other.base_url() + "/final")));
    tls.on("/s", Action::reply(http_reply(200, "OK", {}, "secure")));

    Text jar = "s=1";
    LocalCookie cookie(jar);
    WininetRequest o;
    o.cookie_text = &cookie;
    // The redirect to the other server is followed, but the Cookie sent to the first host is not
    // carried to the second.
    EXPECT_EQ(http_request_wininet(url("/go"), o), "final");
    EXPECT_EQ(server.requests().at(0).header("Cookie"), "s=1");
    EXPECT_FALSE(other.requests().at(0).has_header("Cookie"));

    // With no_redirect the 302 ends the call with "", and the other server sees no new request.
    o.no_redirect = true;
    EXPECT_EQ(http_request_wininet(url("/go"), o), "");
    EXPECT_EQ(other.request_count(), 1u);

    Text raw;
    WininetRequest d;
    d.raw_headers = &raw;
    // A redirect from the TLS server to a plain http URL is not followed. The call gives "" with
    // raw_headers at 5000 spaces, and the other server gets no new request.
    EXPECT_EQ(http_request_wininet(tls.base_url() + "/down", d), "");
    EXPECT_EQ(raw, Text(5000, ' '));
    EXPECT_EQ(other.request_count(), 1u);
    EXPECT_EQ(http_request_wininet(tls.base_url() + "/s"), "secure");
    EXPECT_EQ(pumps, 0);
}

TEST_F(WininetTest, EnvironmentProxyIgnored) {
    FixtureServer dead;
    std::string proxy = "http://127.0.0.1:" + std::to_string(dead.port());
    // The proxy variable names a live server that must receive nothing. It is removed right after
    // the call so later tests run without it.
    setenv("http_proxy", proxy.c_str(), 1);
    server.on("/e", Action::reply(http_reply(200, "OK", {}, "direct")));
    Bytes got = http_request_wininet(url("/e"));
    unsetenv("http_proxy");
    EXPECT_EQ(got, "direct");
    EXPECT_EQ(dead.request_count(), 0u);
}

TEST_F(WininetTest, EndlessRepliesEndAtTheirCeiling) {
    // "/endless" sends a head with Set-Cookie and then a body without end. "/headers" sends header
    // lines without end and never reaches a body.
    server.on("/endless", Action::endless("HTTP/1.1 200 OK\r\nSet-Cookie: e=1\r\n\r\n", std::string(64 * 1024, 'x')));
    server.on("/headers", Action::endless("HTTP/1.1 200 OK\r\n", "X-Pad: " + std::string(1000, 'h') + "\r\n"));
    server.on("/exact", Action::reply(http_reply(200, "OK", {}, std::string(1000, 'z'))));
    struct Case {
        const char* target;
        std::size_t ceiling;
        Bytes body;
        Text cookie;
    } cases[] = {
        {"/endless", 1 << 20, "", "e=1"},
        {"/endless", 0, "", "e=1"},  // the default ceiling
        {"/exact", 1000, std::string(1000, 'z'), ""},
        {"/exact", 999, "", ""},
        {"/headers", 0, "", ""},
    };
    // The cookie from the endless head is collected even though the body fails at its ceiling.
    // 1000 bytes pass a ceiling of 1000 and fail one of 999. Endless headers give neither body nor
    // cookie.
    for (const Case& c : cases) {
        Text jar;
        LocalCookie cookie(jar);
        WininetRequest o;
        o.cookie_text = &cookie;
        o.max_body_bytes = c.ceiling;
        EXPECT_EQ(http_request_wininet(url(c.target), o), c.body) << c.target << c.ceiling;
        EXPECT_EQ(jar, c.cookie) << c.target << c.ceiling;
    }
}

TEST_F(WininetTest, LongSetCookieLinesOfFullWidthSpaces) {
    std::vector<std::string> headers;
    Text expected;
    // Each of the two lines carries 49000 two-byte characters, 98,000 bytes. The repeated line
    // adds 8000 × 11 = 88,000 bytes, about 284,000 bytes of headers together.
    for (int i = 0; i < 2; ++i) {  // with the line below, 280 KB of headers: about what libcurl takes
        Text spaces;
        for (int k = 0; k < 49000; ++k) spaces += "\xA1\xA1";
        // Without ";" the item is the line with each "Set-Cookie:" taken out.
        headers.push_back("Set-Cookie: c" + std::to_string(i) + "=1" + spaces + (i == 1 ? "" : "; Path=/"));
        // In expected, the run of those characters is dropped from both values, and every
        // lowercase "set-cookie:" inside r's value is removed, leaving "r=".
        expected += (i ? "; c" : "c") + std::to_string(i) + "=1";
    }
    std::string repeated = "Set-Cookie: r=";
    for (int k = 0; k < 8000; ++k) repeated += "set-cookie:";
    headers.push_back(repeated);
    expected += "; r=";
    server.on("/wide", Action::reply(http_reply(200, "OK", headers, "ok")));
    Text news;
    WininetRequest o;
    o.new_cookies = &news;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http_request_wininet(url("/wide"), o), "ok");
    // The 5 s bound checks that the work on these long lines stays short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(news, expected);
}

TEST_F(WininetTest, ProxyCarriesTheRequest) {
    FixtureServer proxy;
    proxy.set_default([](const fixture::RecordedRequest&) { return Action::reply(http_reply(200, "OK", {}, "proxied")); });
    WininetRequest o;
    // The proxy is given as host:port without a scheme. The request line then carries the absolute
    // URL, and the target server gets nothing.
    o.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    EXPECT_EQ(http_request_wininet(url("/p"), o), "proxied");
    ASSERT_EQ(proxy.request_count(), 1u);
    EXPECT_EQ(proxy.requests()[0].request_line(), "GET " + url("/p") + " HTTP/1.1");
    EXPECT_EQ(proxy.requests()[0].header("Accept-Language"), "zh-cn");
    EXPECT_EQ(server.request_count(), 0u);
}

namespace {
// Shortened limits for one test, the defaults again afterwards.
struct ShortLimits {
    // Sets the limits on construction and restores the defaults with {} on destruction.
    explicit ShortLimits(WininetTimeLimits limits) { set_wininet_time_limits(limits); }
    ~ShortLimits() { set_wininet_time_limits({}); }
};

// Returns the wall time of fn in seconds, measured on the steady clock.
double seconds_of(const std::function<void()>& fn) {
    auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

TEST_F(WininetTest, ConnectAndIdleLimits) {
    // The defaults are 15000 ms to connect and 30 s idle.
    EXPECT_EQ(wininet_time_limits().connect_ms, 15000);
    EXPECT_EQ(wininet_time_limits().idle_s, 30);

    // A listener nobody accepts from: the connection is made, the TLS handshake never answered.
    int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Binding port 0 lets the kernel choose a free port, which getsockname reads back. The
    // listener never accepts, so the TLS handshake gets no answer.
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string silent_url = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    {
        // A connect limit of 1000 ms ends the unanswered handshake in about a second. The 0.9 s
        // floor allows timer slack, and the 60 s cap is half the 120 s idle limit.
        ShortLimits limits({1000, 120});
        double took = seconds_of([&] { EXPECT_EQ(http_request_wininet(silent_url), ""); });
        EXPECT_GE(took, 0.9);
        EXPECT_LT(took, 60);
    }
    ::close(silent);

    // "/hang" sends nothing for 120 s; "/stall" sends 3 of its 10 body bytes and then waits 120 s.
    // With a 1 s idle limit and a 120 s connect limit both end in about a second, and the stall
    // keeps the "abc" already read.
    server.on("/hang", Action::hang(120000));
    server.on("/stall", Action::trickle({"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", "defghij"}, 120000));
    ShortLimits limits({120000, 1});
    for (const char* target : {"/hang", "/stall"}) {
        Bytes body;
        double took = seconds_of([&] { body = http_request_wininet(url(target)); });
        EXPECT_EQ(body, target == std::string("/hang") ? "" : "abc") << target;
        EXPECT_GE(took, 0.9) << target;
        EXPECT_LT(took, 60) << target;
    }
}
