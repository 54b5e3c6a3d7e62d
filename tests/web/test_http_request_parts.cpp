// The network-free pieces of http_request: converters, URL cracking, the header block.
#include <gtest/gtest.h>
#include <iconv.h>

#include "web/http_request.h"
#include "web/http_request_parts.h"

// Each converter is checked on short inputs whose expected bytes are written out in full.
TEST(HttpText, Converters) {
    // Empty input gives no bytes at all, not even a terminator.
    EXPECT_EQ(text_to_utf16_bytes(""), "");
    // By default a zero code unit is appended, so one character gives its two bytes plus two zero
    // bytes.
    EXPECT_EQ(text_to_utf16_bytes("a"), std::string("a\0\0\0", 4));
    // Passing true leaves the terminating zero unit off.
    EXPECT_EQ(text_to_utf16_bytes("a", true), std::string("a\0", 2));
    // Code units are written low byte first: U+4E2D comes out as 2D 4E.
    EXPECT_EQ(text_to_utf16_bytes("中"), std::string("\x2D\x4E\0\0", 4));

    // A trailing odd byte is not half a code unit to keep; it is dropped.
    EXPECT_EQ(utf16_bytes_to_text(std::string("a\0b", 3)), "a");
    // Decoding ends at the first zero code unit, so the b after it is lost.
    EXPECT_EQ(utf16_bytes_to_text(std::string("a\0\0\0b\0", 6)), "a");
    // A code unit with no form in the output charset comes out as one "?".
    EXPECT_EQ(utf16_bytes_to_text("\x5C\xD5"), "?");
    // A surrogate pair is one character, so it gives a single "?", not two.
    EXPECT_EQ(utf16_bytes_to_text("\x3D\xD8\x00\xDE"), "?");
    // A character the output charset does hold maps to its bytes there: 0x20AC gives the single
    // byte 0x80.
    EXPECT_EQ(utf16_bytes_to_text("\xAC\x20"), "\x80");

    // text_before returns everything ahead of the first match of the separator.
    EXPECT_EQ(text_before("Set-Cookie: a=1", ": "), "Set-Cookie");
    // With no match the result is empty, not the whole input.
    EXPECT_EQ(text_before("no separator", ": "), "");
    // The search starts at index 3, past the first ": " at 1, finds the one at 4 and still returns
    // from the start of the text.
    EXPECT_EQ(text_before("a: b: c", ": ", 3), "a: b");
    // With -4 on this four-byte text the search still reaches the separator at index 1.
    EXPECT_EQ(text_before("a: b", ": ", -4), "a");
    // With true as the fourth argument, matching ignores case, as the next line shows with an
    // upper-case A.
    EXPECT_EQ(text_before("XaY", "a", 1, true), "X");
    EXPECT_EQ(text_before("XAY", "a", 1, true), "X");
    // The trail byte of 亅 (81 7C) is not a "|".
    EXPECT_EQ(text_before("\x81\x7C|x", "|"), "\x81\x7C");
}

// Accepted URLs keep the host's case and fold the scheme's. A missing port takes 80 or 443, the
// fragment and user info are dropped, an empty path becomes "/" and dot segments stay. A port
// outside 1 to 65535 or not all digits, a blank or non-ASCII byte in the host, or a missing or
// non-HTTP scheme gives no value.
TEST(HttpRequestParts, CracksOnlyUsableHttpUrls) {
    // The defaults let a rejected case give only its URL and false.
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
        // ASSERT ends the test here, so got is never dereferenced when it is empty.
        ASSERT_EQ(got.has_value(), c.ok) << c.url;
        if (!c.ok) continue;
        EXPECT_EQ(got->https, c.https) << c.url;
        EXPECT_EQ(got->host, c.host) << c.url;
        EXPECT_EQ(got->port, c.port) << c.url;
        EXPECT_EQ(got->target, c.target) << c.url;
    }
}

// A second argument of 1 adds a form Content-Type line, and a non-empty cookie adds a Cookie line
// last.
TEST(HttpRequestParts, HeaderBlockDefaults) {
    const Text get =
        "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
        "Accept: text/html, application/xhtml+xml, */*\r\n"
        "Accept-Encoding: gbk, GB2312\r\n"
        "Accept-Language: zh-cn\r\n"
        "Cache-Control: no-cache\r\n";
    // With no caller headers, argument 0 and no cookie, the block is just the five default lines,
    // each ending in CRLF.
    EXPECT_EQ(build_header_block("", 0, nullptr), get);
    const Text cookie = "a=1; b=2";
    // Content-Type goes between Accept-Language and Cache-Control, and the cookie goes after every
    // default.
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
    // A caller's user-agent in lower case still replaces the default one.
    EXPECT_EQ(build_header_block("user-agent: X", 0, nullptr).find("Mozilla"), Text::npos);
    // Lower-case content-type does not count, so the form default is added anyway.
    EXPECT_NE(build_header_block("content-type: text/plain", 1, nullptr).find("Content-Type: application/x-www-form-urlencoded"),
              Text::npos);
    EXPECT_EQ(build_header_block("Content-Type: text/plain", 1, nullptr).find("urlencoded"), Text::npos);
    const Text empty;
    // An empty cookie adds no Cookie line.
    EXPECT_EQ(build_header_block("", 0, &empty), get);
    const Text evil = "a=1\r\nX-Evil: 1";
    // CR and LF are removed from the cookie, so it cannot open a header line of its own.
    EXPECT_NE(build_header_block("", 0, &evil).find("Cookie: a=1X-Evil: 1\r\n"), Text::npos);
    const Text only_breaks = "\r\n";
    // A cookie that is only line breaks is empty once they go, so no Cookie line is added.
    EXPECT_EQ(build_header_block("", 0, &only_breaks), get);
}

TEST(HttpRequestParts, BlockToWireAddsOrReplaces) {
    // From this block only a: 3 and C: 4 reach the lines, and B, whose last value is only blanks,
    // is listed as removed.
    auto wire = header_block_to_wire("A: 1\r\nB: 2\r\n\r\na: 3\r\nB:  \r\nC: 4\r\n");
    ASSERT_TRUE(wire);
    EXPECT_EQ(wire->lines, (std::vector<std::string>{"a: 3", "C: 4"}));
    EXPECT_EQ(wire->removed, (std::vector<std::string>{"B"}));
    // A bare LF or CR, a line without a colon or an empty key makes the whole block fail.
    for (const char* bad : {"A: 1\nB: 2\r\n", "A: 1\rB\r\n", "NoColon\r\n", ": x\r\n"})
        EXPECT_FALSE(header_block_to_wire(bad)) << bad;
}

// Seconds become milliseconds; zero or less gives the 30-second default.
TEST(HttpRequestParts, TimeoutAndVerbs) {
    EXPECT_EQ(http_timeout_ms(5), 5000);
    EXPECT_EQ(http_timeout_ms(0), 30000);
    EXPECT_EQ(http_timeout_ms(-3), 30000);
    // 3000000 s is 3e9 ms, over the int range, so the result is clamped to INT_MAX.
    EXPECT_EQ(http_timeout_ms(3000000), 2147483647);
    const char* verbs[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(http_verb_of(i), verbs[i]);
    // Any index outside 0 to 7 falls back to GET.
    EXPECT_STREQ(http_verb_of(9), "GET");
    EXPECT_STREQ(http_verb_of(-1), "GET");
}

// find_declared_charset reads the charset from either form of meta tag.
TEST(HttpRequestParts, CharsetStep) {
    EXPECT_EQ(find_declared_charset("<meta charset=\"UTF-8\">").charset, "UTF-8");
    EXPECT_EQ(find_declared_charset("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />").charset,
              "gb2312");
    DeclaredCharset none = find_declared_charset("{\"code\":0}");
    // When the search runs and finds nothing, ran is true and the charset is empty.
    EXPECT_TRUE(none.ran);
    EXPECT_EQ(none.charset, "");
    // Only the start of the body is searched, so a tag beginning at offset 1020 is missed.
    EXPECT_EQ(find_declared_charset(Text(1020, ' ') + "<meta charset=utf-8>").charset, "");

    // A UTF-8 byte order mark is dropped, not turned into a "?".
    EXPECT_EQ(decode_declared_charset(u8"\uFEFF你好", "utf-8"), Text("\xC4\xE3\xBA\xC3"));
    // A byte that is not valid in the charset becomes "?".
    EXPECT_EQ(decode_declared_charset("\xC4\xE3\xFF", "GBK"), Text("\xC4\xE3?"));
    EXPECT_EQ(decode_declared_charset("a\xA0", "iso-8859-1"), Text("a?"));
    // The text ends at its first zero character.
    EXPECT_EQ(decode_declared_charset(std::string("a\0b", 3), "utf-8"), Text("a"));
    // A charset iconv cannot open gives no value, leaving the caller's body as it was.
    EXPECT_FALSE(decode_declared_charset("x", "x-user-defined"));
    // Through iconv in blocks: the mark only at the start, the text ending at its first zero.
    const std::string long_text(10000, 'a');
    // FE FF is dropped at the start but gives "?" in the middle, and the zero unit ends the text
    // before c.
    EXPECT_EQ(decode_declared_charset(std::string("\xFE\xFF\0a\xFE\xFF\0b\0\0\0c", 12), "UTF-16BE"), Text("a?b"));
    // 20001 bytes cross iconv's block size, and both "?" and the zero ending still work there.
    EXPECT_EQ(decode_declared_charset(long_text + "\xA0" + long_text + std::string(1, '\0') + "z", "iso-8859-1"),
              long_text + "?" + long_text);
    // A lead byte followed by zero gives "?", then the zero ends the text, so the last character
    // is lost.
    EXPECT_EQ(decode_declared_charset(std::string("\xD6\xD0\x81\0\xD6\xD0", 6), "gb2312"), Text("\xD6\xD0?"));
    // A last character cut short, as a body cut at its ceiling ends: the rest is still decoded.
    EXPECT_EQ(decode_declared_charset("<meta charset=big5>a\xA4", "big5"), Text("<meta charset=big5>a?"));
    // A lone byte left after the last full code unit gives one "?".
    EXPECT_EQ(decode_declared_charset(std::string("a\0\x2D", 3), "UTF-16LE"), Text("a?"));
    // Two of a three-byte sequence give one "?".
    EXPECT_EQ(decode_declared_charset("a\xE4\xB8", "UTF-8"), Text("a?"));
}

namespace {
// The bytes of UTF-32LE text in charset, or "" when iconv cannot write all of it.
std::string encode_in(const std::u32string& text, const char* charset) {
    // Converts to the named charset from UTF-32LE.
    iconv_t cd = iconv_open(charset, "UTF-32LE");
    // A charset iconv lacks gives "", which the caller skips.
    if (cd == reinterpret_cast<iconv_t>(-1)) return "";
    // Sixteen output bytes per character plus sixteen more leave room for shift sequences; if that
    // is still too little, iconv fails and "" is returned.
    std::string in(reinterpret_cast<const char*>(text.data()), text.size() * 4), out(text.size() * 16 + 16, '\0');
    char* src = in.data();
    char* dst = out.data();
    std::size_t src_left = in.size(), dst_left = out.size();
    // The call with null input writes any closing shift sequence a stateful charset needs, so the
    // bytes end in its initial state.
    bool ok = iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1) &&
              iconv(cd, nullptr, nullptr, &dst, &dst_left) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    // Only the bytes written are kept, the buffer size less what was left.
    return ok ? out.substr(0, out.size() - dst_left) : "";
}
}  // namespace

// Every multi-byte and stateful decoder iconv offers, each with a last character cut short:
// the step stays inside its input and keeps what came before.
TEST(HttpRequestParts, CharsetStepWithACutLastCharacter) {
    const char* const charsets[] = {
        "UTF-8", "UTF-7", "UTF-7-IMAP", "UTF-16", "UTF-16LE", "UTF-16BE", "UTF-32", "UTF-32LE", "UTF-32BE", "UCS-2",
        "UCS-2BE", "UCS-4", "UCS-4LE", "UNICODE", "GBK", "GB2312", "EUC-CN", "GB18030", "BIG5", "BIG5-HKSCS", "CP950",
        "UHC", "CP949", "EUC-KR", "JOHAB", "CP1361", "EUC-JP", "EUC-JP-MS", "EUC-JISX0213", "EUC-TW", "SHIFT_JIS",
        "CP932", "IBM932", "IBM943", "SHIFT_JISX0213", "ISO-2022-CN", "ISO-2022-CN-EXT", "ISO-2022-JP", "ISO-2022-JP-2",
        "ISO-2022-JP-3", "ISO-2022-KR", "IBM930", "IBM933", "IBM935", "IBM937", "IBM939", "IBM1364", "IBM1371",
        "IBM1388", "IBM1390", "IBM1399", "T.61", "ANSI_X3.110", "ISO_6937", "CP1255", "CP1258", "TCVN5712-1", "TSCII",
    };
    const std::u32string prefix = U"abcdefghijklmnopqrstuvwxyz";
    // Characters from many scripts, so each charset has at least one it writes in two or more
    // bytes.
    const std::u32string wide = U"\u4E2D\uD55C\u3042\u00E9\U00020000\u0416\u05D0\u1EBF\uFB31\u01F8\u0BCA";
    for (const char* charset : charsets) {
        int tried = 0;
        for (char32_t c : wide) {
            const std::string whole = encode_in(prefix + c, charset);
            const std::string head = encode_in(prefix, charset);
            // A character is tried only if it encodes and adds at least two bytes past the prefix,
            // so some cut keeps a part of it.
            if (whole.empty() || whole.size() < head.size() + 2) continue;
            ++tried;
            // Cuts run from one byte to all but one byte of what the character adds, so the prefix
            // stays whole.
            for (std::size_t cut = 1; cut < whole.size() - head.size(); ++cut) {
                const Bytes body(whole, 0, whole.size() - cut);  // exact size, so a read past it is caught
                std::optional<Text> text = decode_declared_charset(body, charset);
                if (!text) continue;  // a failure leaves the body as it was
                // Whatever the cut, the decoded text must still start with the whole prefix.
                EXPECT_EQ(text->compare(0, 26, "abcdefghijklmnopqrstuvwxyz"), 0) << charset << " " << cut;
                // This bound catches output made from bytes beyond the end of the body.
                EXPECT_LE(text->size(), 26 + 2 * body.size()) << charset;
            }
        }
        // Each charset must have been tested at least once.
        EXPECT_GT(tried, 0) << charset;
    }
    // The two pages that made the step read past the body.
    EXPECT_EQ(decode_declared_charset("<meta charset=UHC>\xA2\xE8", "UHC"), Text("<meta charset=UHC>?"));
    // The body ends in a lone shift-out byte.
    std::optional<Text> cn = decode_declared_charset("<meta charset=ISO-2022-CN-EXT>\x0E", "ISO-2022-CN-EXT");
    // Either decoding fails or it keeps the tag before the cut.
    EXPECT_TRUE(!cn || cn->compare(0, 30, "<meta charset=ISO-2022-CN-EXT>") == 0);
}
