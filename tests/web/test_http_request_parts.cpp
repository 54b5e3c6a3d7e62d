// The network-free pieces of http_request: converters, URL cracking, the header block.
#include <gtest/gtest.h>

#include "web/http_request.h"
#include "web/http_request_parts.h"

TEST(HttpText, Converters) {
    EXPECT_EQ(text_to_utf16_bytes(""), "");
    EXPECT_EQ(text_to_utf16_bytes("a"), std::string("a\0\0\0", 4));
    EXPECT_EQ(text_to_utf16_bytes("a", true), std::string("a\0", 2));
    EXPECT_EQ(text_to_utf16_bytes("中"), std::string("\x2D\x4E\0\0", 4));

    EXPECT_EQ(utf16_bytes_to_text(std::string("a\0b", 3)), "a");
    EXPECT_EQ(utf16_bytes_to_text(std::string("a\0\0\0b\0", 6)), "a");
    EXPECT_EQ(utf16_bytes_to_text("\x5C\xD5"), "?");
    EXPECT_EQ(utf16_bytes_to_text("\x3D\xD8\x00\xDE"), "?");
    EXPECT_EQ(utf16_bytes_to_text("\xAC\x20"), "\x80");

    EXPECT_EQ(text_before("Set-Cookie: a=1", ": "), "Set-Cookie");
    EXPECT_EQ(text_before("no separator", ": "), "");
    EXPECT_EQ(text_before("a: b: c", ": ", 3), "a: b");
    EXPECT_EQ(text_before("a: b", ": ", -4), "a");
    EXPECT_EQ(text_before("XaY", "a", 1, true), "X");
    EXPECT_EQ(text_before("XAY", "a", 1, true), "X");
    // The trail byte of 亅 (81 7C) is not a "|".
    EXPECT_EQ(text_before("\x81\x7C|x", "|"), "\x81\x7C");
}

TEST(HttpRequestParts, CracksOnlyUsableHttpUrls) {
    struct Case {
        const char* url;
        bool ok;
        bool https = false;
        const char* host = "";
        int port = 0;
        const char* target = "";
    } cases[] = {
        {"http://127.0.0.1:8080", true, false, "127.0.0.1", 8080, "/"},
        {"HTTPS://Host.example/a/B?c=1#frag", true, true, "Host.example", 443, "/a/B?c=1"},
        {"http://h?x=1", true, false, "h", 80, "/?x=1"},
        {"http://h/a/../b#f", true, false, "h", 80, "/a/../b"},
        {"http://user:pw@h:81/p", true, false, "h", 81, "/p"},
        {"http://[::1]:8080/x", true, false, "[::1]", 8080, "/x"},
        {"http://h:/x", true, false, "h", 80, "/x"},
        {"", false},
        {"ftp://x/", false},
        {"http://", false},
        {"two.three/x", false},
        {"http://h:99999/", false},
        {"http://h:0/", false},
        {"http://h:8o/", false},
        {"http://bad host/", false},
        {"http://\xC4\xE3.cn/", false},
    };
    for (const Case& c : cases) {
        auto got = crack_http_url(c.url);
        ASSERT_EQ(got.has_value(), c.ok) << c.url;
        if (!c.ok) continue;
        EXPECT_EQ(got->https, c.https) << c.url;
        EXPECT_EQ(got->host, c.host) << c.url;
        EXPECT_EQ(got->port, c.port) << c.url;
        EXPECT_EQ(got->target, c.target) << c.url;
    }
}

TEST(HttpRequestParts, HeaderBlockDefaults) {
    const Text get =
        "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
        "Accept: text/html, application/xhtml+xml, */*\r\n"
        "Accept-Encoding: gbk, GB2312\r\n"
        "Accept-Language: zh-cn\r\n"
        "Cache-Control: no-cache\r\n";
    EXPECT_EQ(build_header_block("", 0, nullptr), get);
    const Text cookie = "a=1; b=2";
    EXPECT_EQ(build_header_block("", 1, &cookie),
              "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
              "Accept: text/html, application/xhtml+xml, */*\r\n"
              "Accept-Encoding: gbk, GB2312\r\n"
              "Accept-Language: zh-cn\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\n"
              "Cache-Control: no-cache\r\n"
              "Cookie: a=1; b=2\r\n");
    // Keys are sought anywhere in the block; Content-Type in exact case only.
    EXPECT_EQ(build_header_block("X-Accept: 1", 0, nullptr).find("\r\nAccept:"), Text::npos);
    EXPECT_EQ(build_header_block("user-agent: X", 0, nullptr).find("Mozilla"), Text::npos);
    EXPECT_NE(build_header_block("content-type: text/plain", 1, nullptr).find("Content-Type: application/x-www-form-urlencoded"),
              Text::npos);
    EXPECT_EQ(build_header_block("Content-Type: text/plain", 1, nullptr).find("urlencoded"), Text::npos);
    const Text empty;
    EXPECT_EQ(build_header_block("", 0, &empty), get);
    const Text evil = "a=1\r\nX-Evil: 1";
    EXPECT_NE(build_header_block("", 0, &evil).find("Cookie: a=1X-Evil: 1\r\n"), Text::npos);
    const Text only_breaks = "\r\n";
    EXPECT_EQ(build_header_block("", 0, &only_breaks), get);
}

TEST(HttpRequestParts, BlockToWireAddsOrReplaces) {
    auto wire = header_block_to_wire("A: 1\r\nB: 2\r\n\r\na: 3\r\nB:  \r\nC: 4\r\n");
    ASSERT_TRUE(wire);
    EXPECT_EQ(wire->lines, (std::vector<std::string>{"a: 3", "C: 4"}));
    EXPECT_EQ(wire->removed, (std::vector<std::string>{"B"}));
    for (const char* bad : {"A: 1\nB: 2\r\n", "A: 1\rB\r\n", "NoColon\r\n", ": x\r\n"})
        EXPECT_FALSE(header_block_to_wire(bad)) << bad;
}

TEST(HttpRequestParts, TimeoutAndVerbs) {
    EXPECT_EQ(http_timeout_ms(5), 5000);
    EXPECT_EQ(http_timeout_ms(0), 30000);
    EXPECT_EQ(http_timeout_ms(-3), 30000);
    EXPECT_EQ(http_timeout_ms(3000000), 2147483647);
    const char* verbs[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(http_verb_of(i), verbs[i]);
    EXPECT_STREQ(http_verb_of(9), "GET");
    EXPECT_STREQ(http_verb_of(-1), "GET");
}

TEST(HttpRequestParts, CharsetStep) {
    EXPECT_EQ(find_declared_charset("<meta charset=\"UTF-8\">").charset, "UTF-8");
    EXPECT_EQ(find_declared_charset("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />").charset,
              "gb2312");
    DeclaredCharset none = find_declared_charset("{\"code\":0}");
    EXPECT_TRUE(none.ran);
    EXPECT_EQ(none.charset, "");
    EXPECT_EQ(find_declared_charset(Text(1020, ' ') + "<meta charset=utf-8>").charset, "");

    EXPECT_EQ(decode_declared_charset(u8"\uFEFF你好", "utf-8"), Text("\xC4\xE3\xBA\xC3"));
    EXPECT_EQ(decode_declared_charset("\xC4\xE3\xFF", "GBK"), Text("\xC4\xE3?"));
    EXPECT_EQ(decode_declared_charset("a\xA0", "iso-8859-1"), Text("a?"));
    EXPECT_EQ(decode_declared_charset(std::string("a\0b", 3), "utf-8"), Text("a"));
    EXPECT_FALSE(decode_declared_charset("x", "x-user-defined"));
}
