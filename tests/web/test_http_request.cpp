// http_request against the raw-recording fixture: the bytes on the wire, the outputs, the
// error texts, the event pump points and the cookie merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "fakes/fixture_server.h"
#include "platform/ui_thread.h"
#include "support/test_hosts.h"
#include "web/http_request.h"

using fixture::Action;
using fixture::FixtureServer;
using fixture::http_reply;
using namespace std::string_literals;

namespace {

// The header lines a default request sends after Host, in this order.
const Text kDefaultBlock =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
    "Accept: text/html, application/xhtml+xml, */*\r\n"
    "Accept-Encoding: gbk, GB2312\r\n"
    "Accept-Language: zh-cn\r\n"
    "Cache-Control: no-cache\r\n";

// Holds the five reply outputs; ptrs hands http_request pointers into this object, so it must
// outlive the call.
struct Outputs {
    Text new_cookies, raw_headers, location, status;
    Bytes body_bytes;
    HttpResponse ptrs() { return {&new_cookies, &raw_headers, &location, &status, &body_bytes}; }
};

using HttpRequestTest = FixtureServerTest;

}  // namespace

TEST_F(HttpRequestTest, DefaultGetAndPostOnTheWire) {
    server.on("/x", Action::reply(http_reply(200, "OK", {}, "ok")));
    EXPECT_EQ(http_request(url("/x")), "ok");
    auto get = last();
    EXPECT_EQ(get.request_line(), "GET /x HTTP/1.1");
    // Host leads the header lines and carries the fixture's port.
    EXPECT_EQ(get.header_lines().at(0), "Host: 127.0.0.1:" + std::to_string(server.port()));
    // block_without_host leaves out the Host line, which varies with the port.
    EXPECT_EQ(get.block_without_host(), kDefaultBlock);
    EXPECT_EQ(get.body, "");

    Text session = "a=1; b=2";
    LocalCookie cookie(session);
    // Method 1 is POST: the body goes out as given, Content-Type is added before Cache-Control,
    // and the cookie text goes last.
    HttpRequestOptions post;
    post.method = 1;
    post.post_data = "k=\xC4\xE3&v=1";
    post.cookie_text = &cookie;
    http_request(url("/x"), post);
    auto p = last();
    EXPECT_EQ(p.request_line(), "POST /x HTTP/1.1");
    EXPECT_EQ(p.block_without_host(),
              "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
              "Accept: text/html, application/xhtml+xml, */*\r\n"
              "Accept-Encoding: gbk, GB2312\r\n"
              "Accept-Language: zh-cn\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\n"
              "Cache-Control: no-cache\r\n"
              "Cookie: a=1; b=2\r\n");
    EXPECT_EQ(p.body, "k=\xC4\xE3&v=1");
    // Content-Length counts bytes, not characters: k= is 2, the two-byte value 2 and &v=1 4, so 8.
    EXPECT_EQ(p.header("Content-Length"), "8");
}

TEST_F(HttpRequestTest, ExtraHeadersOnTheWire) {
    struct Case {
        int method;
        Text extra;
        Text block;
    } cases[] = {
        // content-type is sought in exact case; add-or-replace keeps one line, the later one.
        {1, "content-type: text/plain",
         "Content-Type: application/x-www-form-urlencoded\r\nUser-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; "
         "Trident/5.0)\r\nAccept: text/html, application/xhtml+xml, */*\r\nAccept-Encoding: gbk, GB2312\r\n"
         "Accept-Language: zh-cn\r\nCache-Control: no-cache\r\n"},
        {0, "user-agent: X",
         "user-agent: X\r\nAccept: text/html, application/xhtml+xml, */*\r\nAccept-Encoding: gbk, GB2312\r\n"
         "Accept-Language: zh-cn\r\nCache-Control: no-cache\r\n"},
        // "Accept: " occurs inside "X-Accept: 1": no Accept line at all.
        {0, "X-Accept: 1",
         "X-Accept: 1\r\nUser-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
         "Accept-Encoding: gbk, GB2312\r\nAccept-Language: zh-cn\r\nCache-Control: no-cache\r\n"},
        // An empty value takes a header out.
        {0, "Cache-Control: \r\nX-Y: 1", "X-Y: 1\r\nUser-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; "
                                        "Trident/5.0)\r\nAccept: text/html, application/xhtml+xml, */*\r\nAccept-Encoding: gbk, "
                                        "GB2312\r\nAccept-Language: zh-cn\r\n"},
    };
    // Extra lines lead the block and each default whose name they carry is left out; in the first
    // row the later Content-Type takes the extra line's place.
    for (const Case& c : cases) {
        HttpRequestOptions o;
        o.method = c.method;
        o.extra_headers = c.extra;
        http_request(url("/h"), o);
        EXPECT_EQ(last().block_without_host(), c.block) << c.extra;
    }
}

TEST_F(HttpRequestTest, MethodsTargetsAndBodies) {
    struct Case {
        int method;
        std::string target;
        Text post;
        std::string line;
        std::string body;
    } cases[] = {
        {9, "/m", "", "GET /m HTTP/1.1", ""},
        {-1, "/m", "", "GET /m HTTP/1.1", ""},
        {0, "/m", "q=1", "GET /m HTTP/1.1", "q=1"},
        {3, "/m", "put", "PUT /m HTTP/1.1", "put"},
        {4, "/m", "", "OPTIONS /m HTTP/1.1", ""},
        {5, "/m", "", "DELETE /m HTTP/1.1", ""},
        {2, "/m", "ignored", "HEAD /m HTTP/1.1", ""},
        {0, "", "", "GET / HTTP/1.1", ""},
        {0, "?x=1", "", "GET /?x=1 HTTP/1.1", ""},
        {0, "/a/../b#f", "", "GET /a/../b HTTP/1.1", ""},
    };
    // Method numbers: 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE, anything else GET; a GET
    // still sends post data, HEAD sends none, an empty target becomes /, and a fragment is cut
    // while dot segments stay.
    for (const Case& c : cases) {
        HttpRequestOptions o;
        o.method = c.method;
        o.post_data = c.post;
        http_request(url(c.target), o);
        EXPECT_EQ(last().request_line(), c.line) << c.method << c.target;
        EXPECT_EQ(last().body, c.body) << c.method << c.target;
    }
}

TEST_F(HttpRequestTest, Outputs) {
    // Only lines starting exactly with Set-Cookie and a space are collected, each cut at its first
    // semicolon; location is matched in any case and a lone CR ends it, while Content-Location is
    // ignored.
    server.on("/c", Action::reply("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\nset-cookie: x=1\r\n"
                                  "Set-Cookie:n=1\r\nContent-Location: /y\r\nlocation: /x\rX: 1\r\nContent-Length: 5\r\n\r\nab\0cd"s));
    Outputs out;
    // The returned text ends at the first NUL byte, while body_bytes keeps all five bytes.
    EXPECT_EQ(http_request(url("/c"), {}, out.ptrs()), "ab");
    EXPECT_EQ(out.new_cookies, "a=1; b=2");
    EXPECT_EQ(out.location, "/x");
    EXPECT_EQ(out.status, "200 OK");
    EXPECT_EQ(out.body_bytes, "ab\0cd"s);
    EXPECT_EQ(out.raw_headers.compare(0, 17, "HTTP/1.1 200 OK\r\n"), 0);
    EXPECT_EQ(out.raw_headers.substr(out.raw_headers.size() - 21), "Content-Length: 5\r\n\r\n");

    server.on("/404", Action::reply("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nLocation: /a\r\nLocation: /b\r\n"
                                    "Content-Length: 29\r\n\r\n<html><body>404</body></html>"));
    Outputs nf;
    nf.new_cookies = "old=1";  // collected values are appended; with none, the cut still takes two bytes
    EXPECT_EQ(http_request(url("/404"), {}, nf.ptrs()), "<html><body>404</body></html>");
    EXPECT_EQ(nf.status, "404 Not Found");
    // With two Location lines the last one wins.
    EXPECT_EQ(nf.location, "/b");
    EXPECT_EQ(nf.new_cookies, "old");

    server.on("/head", Action::reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"));
    HttpRequestOptions head;
    head.method = 2;
    Outputs h;
    // HEAD returns no body although Content-Length announces 10, and the raw headers are kept
    // exactly.
    EXPECT_EQ(http_request(url("/head"), head, h.ptrs()), "");
    EXPECT_EQ(h.status, "200 OK");
    EXPECT_EQ(h.raw_headers, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");

    // No header size limit: a cookie after 6,000 bytes of headers is still collected.
    server.on("/big", Action::reply("HTTP/1.1 200 OK\r\nX-Pad: " + std::string(6000, 'x') +
                                    "\r\nSet-Cookie: big=1\r\nContent-Length: 2\r\n\r\nok"));
    Outputs big;
    EXPECT_EQ(http_request(url("/big"), {}, big.ptrs()), "ok");
    EXPECT_EQ(big.new_cookies, "big=1");
}

TEST_F(HttpRequestTest, ReplyFramingVariants) {
    struct Case {
        std::string raw;
        Text body;
        Text cookies;
        Text raw_start;
        Text status = "200 OK";
    } cases[] = {
        {"HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 200 OK\r\nSet-Cookie: x=1\r\nContent-Length: 2\r\n\r\nok", "ok",
         "x=1", "HTTP/1.1 200 OK\r\n"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-T\r\n\r\n3\r\nabc\r\n0\r\nX-T: 1\r\n\r\n", "abc", "",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-T\r\n\r\n"},
        {"HTTP/1.1 200 OK\nSet-Cookie: a=1\nContent-Length: 2\n\nok", "ok", "a=1",
         "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nContent-Length: 2\r\n\r\n"},
        // A lone CR inside a line is no line end, and no part of the cookie either.
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1\rX: 2\r\nContent-Length: 2\r\n\r\nok", "ok", "a=1X: 2",
         "HTTP/1.1 200 OK\r\n"},
        {"HTTP/1.1 200 OK\rX: 1\r\nContent-Length: 2\r\n\r\nok", "ok", "", "HTTP/1.1 200 OK\r", "200 OK"},
    };
    // Row by row: a 103 interim reply is dropped with its headers; a chunked trailer stays out of
    // the raw headers; bare LF line ends are written as CR LF; and a lone CR stays in the raw
    // status line while status stops before it.
    for (const Case& c : cases) {
        server.on("/f", Action::reply(c.raw));
        Outputs out;
        EXPECT_EQ(http_request(url("/f"), {}, out.ptrs()), c.body) << c.raw;
        EXPECT_EQ(out.new_cookies, c.cookies) << c.raw;
        EXPECT_EQ(out.raw_headers.compare(0, c.raw_start.size(), c.raw_start), 0) << out.raw_headers;
        EXPECT_EQ(out.status, c.status) << c.raw;
    }
    server.on("/l", Action::reply("HTTP/1.1 302 Found\r\nLocation: /a\rX: 1\r\nContent-Length: 0\r\n\r\n"));
    HttpRequestOptions stay;
    stay.no_redirect = true;
    Outputs out;
    http_request(url("/l"), stay, out.ptrs());
    EXPECT_EQ(out.location, "/a");  // a lone CR ends the value: no other header joins it
}

TEST_F(HttpRequestTest, CookieGivenEmptyStillMerges) {
    server.on("/s", Action::reply(http_reply(200, "OK", {"Set-Cookie: a=1"}, "")));
    Text jar;
    LocalCookie cookie(jar);
    HttpRequestOptions o;
    o.cookie_text = &cookie;
    http_request(url("/s"), o);
    // An empty cookie text sends no Cookie header, yet the collected a=1 is still merged into it.
    EXPECT_FALSE(last().has_header("Cookie"));
    EXPECT_EQ(jar, "a=1");

    server.on("/m", Action::reply(http_reply(200, "OK", {"Set-Cookie: x=1; Path=/", "Set-Cookie: y=2"}, "")));
    SessionCookie session;
    session.replace("y=0; z=3");
    Outputs out;
    o.cookie_text = &session;
    http_request(url("/m"), o, out.ptrs());
    // The session goes out as stored; the reply's y=2 then replaces y=0 and x=1 leads.
    EXPECT_EQ(last().header("Cookie"), "y=0; z=3");
    EXPECT_EQ(session.value(), "x=1; y=2; z=3");
    // While merging, new_cookies receives the merged session text, not only the collected items.
    EXPECT_EQ(out.new_cookies, "x=1; y=2; z=3");

    // Merging off: the variable stays, the output holds only the collected items.
    Text kept = "k=1";
    LocalCookie keep(kept);
    o.cookie_text = &keep;
    o.merge_into_cookie = false;
    Outputs off;
    http_request(url("/m"), o, off.ptrs());
    EXPECT_EQ(kept, "k=1");
    EXPECT_EQ(off.new_cookies, "x=1; y=2");
}

TEST_F(HttpRequestTest, CookieTextCannotInjectHeaders) {
    Text jar = "a=1\r\nX-Evil: 1";
    LocalCookie cookie(jar);
    HttpRequestOptions o;
    o.cookie_text = &cookie;
    http_request(url("/e"), o);
    // CR and LF are removed from the cookie text, so the would-be header stays inside the Cookie
    // value.
    EXPECT_EQ(last().header("Cookie"), "a=1X-Evil: 1");
    EXPECT_FALSE(last().has_header("X-Evil"));
}

TEST_F(HttpRequestTest, ErrorTexts) {
    // Each bad URL gives the 701 status, an empty result and no raw headers.
    for (const char* bad : {"", "ftp://x/", "http://", "two.three/x", "http://h:99999/"}) {
        Outputs out;
        EXPECT_EQ(http_request(bad, {}, out.ptrs()), "") << bad;
        EXPECT_EQ(out.status, "701 解析URL地址失败!") << bad;
        EXPECT_EQ(out.raw_headers, "") << bad;
    }
    // Pins the exact bytes of the 713 text, so the status comparisons here match byte for byte.
    EXPECT_EQ(Text("713 读取数据失败!"), "\x37\x31\x33\x20\xB6\xC1\xC8\xA1\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC\x21");

    HttpRequestOptions lone_lf;
    // Lines joined by a bare LF are refused with 710.
    lone_lf.extra_headers = "X-A: 1\nX-B: 2";
    Outputs h;
    EXPECT_EQ(http_request(url("/"), lone_lf, h.ptrs()), "");
    EXPECT_EQ(h.status, "710 设置协议头失败!");

    server.on("/close", Action::close_without_reply());
    server.on("/hang", Action::hang(10000));
    server.on("/loop", Action::reply(fixture::redirect_reply(302, "/loop")));
    // The reply announces 100 body bytes but sends 3.
    server.on("/short", Action::reply("HTTP/1.1 200 OK\r\nSet-Cookie: p=1\r\nContent-Length: 100\r\n\r\nabc"));
    // A port whose server is already gone, so the connection is refused.
    int closed_port;
    {
        FixtureServer gone;
        closed_port = gone.port();
    }
    Text jar = "j=1";
    LocalCookie cookie(jar);
    struct Case {
        std::string url;
        int timeout;
        Text status;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(closed_port) + "/", 0, "711 发送请求失败!"},
        {url("/close"), 0, "712 服务器未响应!"},
        {url("/hang"), 1, "712 服务器未响应!"},
        {url("/loop"), 0, "712 服务器未响应!"},
    };
    // Every failure here returns within 5 seconds, leaves new_cookies and the jar as they were and
    // gives no raw headers; the 1-second timeout ends the hanging request.
    for (const Case& c : cases) {
        Outputs out;
        out.new_cookies = "untouched";
        HttpRequestOptions o;
        o.cookie_text = &cookie;
        o.timeout_seconds = c.timeout;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(http_request(c.url, o, out.ptrs()), "") << c.url;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.url;
        EXPECT_EQ(out.status, c.status) << c.url;
        EXPECT_EQ(out.new_cookies, "untouched") << c.url;
        EXPECT_EQ(out.raw_headers, "") << c.url;
        EXPECT_EQ(jar, "j=1") << c.url;
    }

    Outputs shorty;
    HttpRequestOptions o;
    o.cookie_text = &cookie;
    // A body cut short is still returned as far as it arrived, with status 713, and its Set-Cookie
    // is merged: p=1 goes in front of j=1.
    EXPECT_EQ(http_request(url("/short"), o, shorty.ptrs()), "abc");
    EXPECT_EQ(shorty.status, "713 读取数据失败!");
    EXPECT_EQ(shorty.body_bytes, "abc");
    EXPECT_EQ(jar, "p=1; j=1");
}

TEST_F(HttpRequestTest, RedirectsFollowedOrHandedBack) {
    FixtureServer other;
    FixtureServer tls({true});
    other.on("/final", Action::reply(http_reply(200, "OK", {}, "final")));
    server.on("/go", Action::reply(fixture::http_reply(302, "Found", {"Location: " + other.base_url() + "/final", "Set-Cookie: r=1"},
                                                       "redir")));
    tls.on("/down", Action::reply(fixture::redirect_reply(302, other.base_url() + "/final")));

    Text jar = "s=1";
    LocalCookie cookie(jar);
    HttpRequestOptions o;
    o.cookie_text = &cookie;
    Outputs out;
    // The redirect is followed to another server; the cookie is not sent to the redirect target,
    // and the redirect reply's r=1 is not collected.
    EXPECT_EQ(http_request(url("/go"), o, out.ptrs()), "final");
    EXPECT_EQ(server.requests().at(0).header("Cookie"), "s=1");
    ASSERT_EQ(other.request_count(), 1u);
    EXPECT_FALSE(other.requests()[0].has_header("Cookie"));
    EXPECT_EQ(out.status, "200 OK");
    EXPECT_EQ(jar, "s=1");  // r=1 came with the intermediate reply: not collected

    o.no_redirect = true;
    Outputs stay;
    // With no_redirect the 302 body comes back, the redirect reply's cookie is merged, and the
    // other server is not contacted.
    EXPECT_EQ(http_request(url("/go"), o, stay.ptrs()), "redir");
    EXPECT_EQ(stay.status, "302 Found");
    // Location keeps the absolute URL as the server sent it.
    EXPECT_EQ(stay.location, other.base_url() + "/final");
    EXPECT_EQ(jar, "r=1; s=1");
    EXPECT_EQ(other.request_count(), 1u);

    Outputs down;
    // A redirect from https down to http ends as 712, and its target is never asked.
    EXPECT_EQ(http_request(tls.base_url() + "/down", {}, down.ptrs()), "");
    EXPECT_EQ(down.status, "712 服务器未响应!");
    EXPECT_EQ(other.request_count(), 1u);
}

TEST_F(HttpRequestTest, HttpsWithTheTestCa) {
    FixtureServer tls({true});
    tls.on("/s", Action::reply(http_reply(200, "OK", {"Set-Cookie: t=1"}, "secure")));
    Outputs out;
    EXPECT_EQ(http_request(tls.base_url() + "/s", {}, out.ptrs()), "secure");
    EXPECT_EQ(out.new_cookies, "t=1");
    // Over TLS the same default header block is sent.
    EXPECT_EQ(tls.requests().at(0).block_without_host(), kDefaultBlock);

    // Threads share the TLS session cache: every request succeeds, later ones resume.
    std::vector<std::thread> workers;
    std::atomic<int> ok{0};
    for (int w = 0; w < 8; ++w)
        workers.emplace_back([&] {
            // 8 threads times 5 requests must give 40 successes, and at least one recorded request
            // must show a resumed TLS session.
            for (int k = 0; k < 5; ++k) ok += http_request(tls.base_url() + "/s") == "secure";
        });
    for (auto& t : workers) t.join();
    EXPECT_EQ(ok, 40);
    auto all = tls.requests();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const fixture::RecordedRequest& r) { return r.tls_resumed; }));
}

TEST_F(HttpRequestTest, CharsetStepOnEveryReply) {
    server.on("/u", Action::reply("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" +
                                  std::string(u8"<html><head><meta charset=\"utf-8\"></head><body>你好</body></html>")));
    // A body declaring utf-8 in a meta tag is converted to GBK.
    EXPECT_EQ(http_request(url("/u")), "<html><head><meta charset=\"utf-8\"></head><body>\xC4\xE3\xBA\xC3</body></html>");
    const std::string gb = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"><p>\xD6\xD0\xFF</p>";
    server.on("/g", Action::reply(http_reply(200, "OK", {}, gb)));
    // This gb2312 page comes back byte for byte, 0xFF included, whereas the page declaring GBK
    // below has its 0xFF replaced by ?.
    EXPECT_EQ(http_request(url("/g")), gb);
    server.on("/G", Action::reply(http_reply(200, "OK", {}, "<meta charset=GBK><p>\xD6\xD0\xFF</p>")));
    EXPECT_EQ(http_request(url("/G")), "<meta charset=GBK><p>\xD6\xD0?</p>");
    const std::string late = std::string(1100, ' ') + u8"<meta charset=\"utf-8\">你";
    server.on("/late", Action::reply(http_reply(200, "OK", {}, late)));
    // A declaration placed after 1,100 bytes is not seen, so the body stays as sent; an unknown
    // charset name also leaves it alone.
    EXPECT_EQ(http_request(url("/late")), late);
    server.on("/x", Action::reply(http_reply(200, "OK", {}, "<meta charset=x-user-defined>\xC4\xE3")));
    EXPECT_EQ(http_request(url("/x")), "<meta charset=x-user-defined>\xC4\xE3");
    // A last character cut short: the decoder ends at the body's end.
    server.on("/uhc", Action::reply(http_reply(200, "OK", {}, "<meta charset=UHC>\xA2\xE8")));
    EXPECT_EQ(http_request(url("/uhc")), "<meta charset=UHC>?");
}

TEST_F(HttpRequestTest, EndlessRepliesEndAtTheirCeiling) {
    const std::string head = "HTTP/1.1 200 OK\r\nSet-Cookie: e=1\r\nContent-Type: text/html\r\n\r\n";
    server.on("/endless", Action::endless(head, std::string(64 * 1024, 'x')));
    server.on("/chunked", Action::endless("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                                          "4000\r\n" + std::string(0x4000, 'y') + "\r\n"));
    // This head keeps adding header lines and never sends the blank line that ends it.
    server.on("/headers", Action::endless("HTTP/1.1 200 OK\r\n", "X-Pad: " + std::string(1000, 'h') + "\r\n"));
    server.on("/exact", Action::reply(http_reply(200, "OK", {}, std::string(1000, 'z'))));
    struct Case {
        const char* target;
        std::size_t ceiling;
        Text body;
        const char* status;
        Text cookie;
    } cases[] = {
        {"/endless", 1 << 20, "", "713 读取数据失败!", "e=1"},
        {"/endless", 0, "", "713 读取数据失败!", "e=1"},  // the default ceiling
        {"/chunked", 1 << 20, "", "713 读取数据失败!", ""},
        {"/exact", 1000, std::string(1000, 'z'), "200 OK", ""},
        {"/exact", 999, "", "713 读取数据失败!", ""},
        {"/headers", 0, "", "712 服务器未响应!", ""},
    };
    // A body over max_body_bytes gives an empty result and 713, yet the Set-Cookie in its headers
    // is still merged; exactly 1000 bytes fit a ceiling of 1000, and a head that never ends gives
    // 712.
    for (const Case& c : cases) {
        Text jar;
        LocalCookie cookie(jar);
        HttpRequestOptions o;
        o.cookie_text = &cookie;
        o.max_body_bytes = c.ceiling;
        Outputs out;
        EXPECT_EQ(http_request(url(c.target), o, out.ptrs()), c.body) << c.target << c.ceiling;
        EXPECT_EQ(out.status, c.status) << c.target << c.ceiling;
        // body_bytes equals the returned body in every row, empty whenever the ceiling is
        // exceeded.
        EXPECT_EQ(out.body_bytes, c.body) << c.target << c.ceiling;
        EXPECT_EQ(jar, c.cookie) << c.target << c.ceiling;
    }
}

TEST_F(HttpRequestTest, LongSetCookieLinesOfFullWidthSpaces) {
    std::vector<std::string> headers;
    Text expected;
    for (int i = 0; i < 3; ++i) {  // 300 KB of headers: about what libcurl takes
        Text spaces;
        // 49,000 two-byte full-width spaces follow each value, about 98 KB per line; they are
        // trimmed, leaving c0=1; c1=1; c2=1.
        for (int k = 0; k < 49000; ++k) spaces += "\xA1\xA1";
        headers.push_back("Set-Cookie: c" + std::to_string(i) + "=1" + spaces);
        expected += (i ? "; c" : "c") + std::to_string(i) + "=1";
    }
    server.on("/wide", Action::reply(http_reply(200, "OK", headers, "ok")));
    Outputs out;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http_request(url("/wide"), {}, out.ptrs()), "ok");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(out.new_cookies, expected);
}

TEST_F(HttpRequestTest, CredentialsAndProxyOnTheWire) {
    // Builds a Basic credential: every three bytes become four base64 digits, and a last group of
    // one or two bytes is padded with == or =.
    auto basic = [](const std::string& s) {
        static const char* const b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (std::size_t i = 0; i < s.size(); i += 3) {
            unsigned v = static_cast<unsigned char>(s[i]) << 16;
            if (i + 1 < s.size()) v |= static_cast<unsigned char>(s[i + 1]) << 8;
            if (i + 2 < s.size()) v |= static_cast<unsigned char>(s[i + 2]);
            out += b64[v >> 18 & 63];
            out += b64[v >> 12 & 63];
            out += i + 1 < s.size() ? b64[v >> 6 & 63] : '=';
            out += i + 2 < s.size() ? b64[v & 63] : '=';
        }
        return "Basic " + out;
    };
    server.on("/a", Action::reply(http_reply(200, "OK", {}, "direct")));
    HttpRequestOptions o;
    o.server_user = "user";
    o.server_password = "pa:ss";
    EXPECT_EQ(http_request(url("/a"), o), "direct");
    // The password's colon goes out as is: the credential is simply user, colon, password.
    EXPECT_EQ(last().header("Authorization"), basic("user:pa:ss"));
    o.server_password.clear();  // both or neither
    http_request(url("/a"), o);
    EXPECT_FALSE(last().has_header("Authorization"));

    FixtureServer proxy;
    // Every request the proxy receives gets the same 200 reply.
    proxy.set_default([](const fixture::RecordedRequest&) { return Action::reply(http_reply(200, "OK", {}, "proxied")); });
    HttpRequestOptions p;
    p.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    p.proxy_user = "pu";
    p.proxy_password = "pp";
    // Cleared so the count below shows the target server got nothing.
    server.clear_requests();
    EXPECT_EQ(http_request(url("/a"), p), "proxied");
    ASSERT_EQ(proxy.request_count(), 1u);
    // Through the proxy the request line carries the full URL, and the default headers travel with
    // it.
    EXPECT_EQ(proxy.requests()[0].request_line(), "GET " + url("/a") + " HTTP/1.1");
    EXPECT_EQ(proxy.requests()[0].header("Proxy-Authorization"), basic("pu:pp"));
    EXPECT_EQ(proxy.requests()[0].header("Accept-Language"), "zh-cn");
    // An https URL goes through the proxy as a tunnel.
    FixtureServer tls({true});
    Outputs out;
    // The https request opens a CONNECT tunnel with the same credentials; the result is empty and
    // neither server is reached.
    EXPECT_EQ(http_request(tls.base_url() + "/a", p, out.ptrs()), "");
    ASSERT_EQ(proxy.request_count(), 2u);
    EXPECT_EQ(proxy.requests()[1].request_line(), "CONNECT 127.0.0.1:" + std::to_string(tls.port()) + " HTTP/1.1");
    EXPECT_EQ(proxy.requests()[1].header("Proxy-Authorization"), basic("pu:pp"));
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_EQ(tls.request_count(), 0u);
}

// Credentials libcurl refuses to take fail their step: the request never goes out and the
// routine returns at once, without letting events run.
TEST_F(HttpRequestTest, CredentialsThatCannotBeSet) {
    // The hook counts pumps, which must stay at 0 for both failed steps.
    int pumps = 0;
    set_pump_hook([&] { ++pumps; });
    // A user of 8,000,001 bytes is refused by the credential step: 706 for the server, 707 for the
    // proxy.
    const Text huge(8000001, 'u');
    FixtureServer proxy;
    struct Case {
        bool server;
        const char* status;
    } cases[] = {{true, "706 设置服务器凭证失败!"}, {false, "707 设置代理凭证失败!"}};
    // Each row gives the huge user to one side only, while the proxy address is set in both rows.
    for (const Case& c : cases) {
        HttpRequestOptions o;
        o.proxy = "127.0.0.1:" + std::to_string(proxy.port());
        (c.server ? o.server_user : o.proxy_user) = huge;
        (c.server ? o.server_password : o.proxy_password) = "p";
        Outputs out;
        EXPECT_EQ(http_request(url("/a"), o, out.ptrs()), "");
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.raw_headers, "");
    }
    EXPECT_EQ(pumps, 0);
    EXPECT_EQ(proxy.request_count() + server.request_count(), 0u);
}

TEST_F(HttpRequestTest, PumpsAtTheNamedPointsOnly) {
    int pumps = 0;
    set_pump_hook([&] { ++pumps; });
    server.on("/p", Action::reply("HTTP/1.1 200 OK\r\nA: b\r\n\r\n"));
    // Five pumps for this reply: one per header line counting the status line and the blank line,
    // one after the charset step and one at the end.
    http_request(url("/p"));
    EXPECT_EQ(pumps, 5);  // three header lines, the charset step, the end

    pumps = 0;
    server.on("/close", Action::close_without_reply());
    // A connection closed without a reply pumps once.
    http_request(url("/close"));
    EXPECT_EQ(pumps, 1);

    pumps = 0;
    // A request made on another thread never pumps.
    std::thread worker([&] { http_request(url("/p")); });
    worker.join();
    EXPECT_EQ(pumps, 0);
}

TEST_F(HttpRequestTest, NestedRequestFromAPump) {
    server.on("/outer", Action::reply(http_reply(200, "OK", {"Set-Cookie: o=1"}, "outer")));
    server.on("/inner", Action::reply(http_reply(200, "OK", {"Set-Cookie: i=1"}, "inner")));
    SessionCookie session;
    Text inner_body;
    bool nested = false;
    // The hook fires the inner request once, during the outer one.
    set_pump_hook([&] {
        if (nested) return;
        nested = true;
        HttpRequestOptions o;
        o.cookie_text = &session;
        // The inner request shares the session while the outer one waits inside its pump.
        inner_body = http_request(url("/inner"), o);
    });
    HttpRequestOptions o;
    o.cookie_text = &session;
    EXPECT_EQ(http_request(url("/outer"), o), "outer");
    EXPECT_EQ(inner_body, "inner");
    // The outer merge ran after the inner one and kept its cookie.
    EXPECT_EQ(session.value(), "o=1; i=1");
}

TEST_F(HttpRequestTest, ConcurrentMergesLoseNoCookie) {
    server.set_default([](const fixture::RecordedRequest& r) {
        // The cookie is named by the path without its slash, so /w3k4 sets w3k4=1 and each of the
        // 40 requests adds a distinct name.
        std::string name = r.target().substr(1);
        return Action::reply(http_reply(200, "OK", {"Set-Cookie: " + name + "=1; Path=/"}, "ok"), 20);
    });
    SessionCookie session;
    session.replace("base=1");
    std::vector<std::thread> workers;
    std::atomic<bool> reading{true};
    // Throughout the merges this reader checks that base=1 is never missing from the session.
    std::thread reader([&] {
        while (reading) {
            ASSERT_NE(session.value().find("base=1"), Text::npos);
            std::this_thread::yield();
        }
    });
    for (int w = 0; w < 8; ++w)
        workers.emplace_back([&, w] {
            for (int k = 0; k < 5; ++k) {
                HttpRequestOptions o;
                o.cookie_text = &session;
                http_request(url("/w" + std::to_string(w) + "k" + std::to_string(k)), o);
            }
        });
    for (auto& t : workers) t.join();
    reading = false;
    reader.join();
    Text all = session.value();
    // All 40 distinct cookies must remain: concurrent merges lose none.
    for (int w = 0; w < 8; ++w)
        for (int k = 0; k < 5; ++k)
            EXPECT_NE(all.find("w" + std::to_string(w) + "k" + std::to_string(k) + "=1"), Text::npos) << all;
}

TEST_F(HttpRequestTest, MergeSkippedWhenSessionReplacedMeanwhile) {
    server.on("/slow", Action::reply(http_reply(200, "OK", {"Set-Cookie: late=1"}, "ok"), 300));
    SessionCookie session;
    session.replace("old=1");
    Outputs out;
    std::thread worker([&] {
        HttpRequestOptions o;
        o.cookie_text = &session;
        http_request(url("/slow"), o, out.ptrs());
    });
    // Once the slow request has reached the server the session is replaced; the late merge is
    // dropped, yet new_cookies still holds what was collected.
    ASSERT_TRUE(server.wait_for(1));
    session.replace("fresh=1");
    worker.join();
    EXPECT_EQ(session.value(), "fresh=1");
    EXPECT_EQ(out.new_cookies, "late=1");
}
