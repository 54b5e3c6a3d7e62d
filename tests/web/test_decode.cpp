/*
 * Checks the text decoders used on replies: percent-unescaping with an optional UTF-8 to GBK step,
 * the two UTF-16 conversions that step is made of, and the GBK code point tables beneath them.
 * Conversions that meet bytes they cannot read, or characters GBK lacks, put "?" in their place
 * rather than failing.
 */
#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "web/decode.h"

namespace {
struct DecodeCase {
    const char* input;
    bool convert;
    const char* expected;
};

TEST(DecodeResponseText, PercentEscapes) {
    // Only a % followed by two hex digits of either case is decoded; a short or broken escape
    // stays as written, %00 is dropped, + is kept, and with convert the decoded UTF-8 is then
    // turned into GBK.
    const DecodeCase cases[] = {
        {"%41%42c", false, "ABc"},
        {"%4a", false, "J"},
        {"%4A", false, "J"},
        {"a+b%20c", false, "a+b c"},
        {"x%00y", false, "xy"},
        {"%E4%BD%A0", false, "\xE4\xBD\xA0"},
        {"%E4%BD%A0", true, "\xC4\xE3"},
        {"%c4%e3", false, "\xC4\xE3"},
        {"50%", false, "50%"},
        {"%zz", false, "%zz"},
        {"%4", false, "%4"},
        {"%4g", false, "%4g"},
        {"%%41", false, "%%41"},
        {"%4a%4", false, "J%4"},
        {"100%\",\"code\":0", true, "100%\",\"code\":0"},
        {"line1\r\nline2 \x81\x7C", false, "line1\r\nline2 \x81\x7C"},
        {"", true, ""},
        // GBK input is not UTF-8: each invalid sequence gives one "?".
        {"\xC4\xE3", true, "??"},
        {"%E5%85%AC", true, "\xB9\xAB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_response_text(c.input, c.convert), Text(c.expected)) << c.input << " convert=" << c.convert;
}

TEST(Utf8ToGbk, SubstitutesPerSequenceAndPerCharacter) {
    // An overlong pair gives two ?, an encoded surrogate three, a sequence past the Unicode range
    // four, and a sequence cut short one; a valid character GBK lacks gives a single ?.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {u8"领取完成", "\xC1\xEC\xC8\xA1\xCD\xEA\xB3\xC9"},
        {"\xE4\xBD\xA0", "\xC4\xE3"},
        {"\xC4\xE3", "??"},
        {"\xD6\xD0", "??"},
        {"\xC4\xE3" "a", "??a"},
        {"\xC0\x80", "??"},
        {"\xED\xA0\x80", "???"},
        {"\xF4\x90\x80\x80", "????"},
        {"\xE4\xBD", "?"},                 // cut at the end
        {"\xE4\xBD" "a", "?a"},            // cut before an ASCII byte
        {"\xF0\x9F\x98\x80", "?"},         // emoji
        {"\xED\x95\x9C", "?"},             // Hangul 한
        {"\xEF\xBB\xBF" "1", "?1"},        // BOM is kept as a character GBK lacks
        {"\xE2\x82\xAC", "\x80"},          // euro sign
        {"\xC2\xB7\xE2\x80\x94\xE3\x80\x80", "\xA1\xA4\xA1\xAA\xA1\xA1"},
        {"\xEF\xBF\xBD", "?"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(utf8_to_gbk(in), Text(out)) << in;
}

TEST(Utf16Steps, UnitsAndTerminators) {
    using B = Bytes;
    // The result is little-endian UTF-16 with a two-byte zero terminator, so "" gives two bytes;
    // input is read as UTF-8 unless a code page is named, and 1252 gives nothing.
    EXPECT_EQ(multibyte_to_utf16(""), B("\0\0", 2));
    EXPECT_EQ(multibyte_to_utf16("a"), B("a\0\0\0", 4));
    EXPECT_EQ(multibyte_to_utf16("\xF0\x9F\x98\x80"), B("\x3D\xD8\x00\xDE\x00\x00", 6));
    EXPECT_EQ(multibyte_to_utf16("\xC4\xE3", kCodePageGbk), B("\x60\x4F\0\0", 4));
    EXPECT_EQ(multibyte_to_utf16("\xFF", kCodePageGbk), B("\xFD\xFF\0\0", 4));
    EXPECT_EQ(multibyte_to_utf16("a", 1252), B());

    // The reverse stops at the first zero unit and ignores an odd last byte; a lone surrogate
    // gives ?, and without a code page a surrogate pair gives one ? while kCodePageUtf8 restores
    // its four bytes.
    EXPECT_EQ(utf16_to_multibyte(B("a\0\0\0b\0", 6)), "a");
    EXPECT_EQ(utf16_to_multibyte(B("\x00\xD8\x00\x00", 4)), "?");
    EXPECT_EQ(utf16_to_multibyte(B("\x60\x4F" "b", 3), kCodePageGbk), "\xC4\xE3");  // odd byte ignored
    EXPECT_EQ(utf16_to_multibyte(B("\x3D\xD8\x00\xDE", 4)), "?");                   // one "?" per code point
    EXPECT_EQ(utf16_to_multibyte(B("\x3D\xD8\x00\xDE", 4), kCodePageUtf8), "\xF0\x9F\x98\x80");
    EXPECT_EQ(utf16_to_multibyte(B("a\0", 2), 1252), "");

    // The two steps together are utf8_to_gbk.
    for (const char* s : {u8"领取完成 a", "\xC0\x80x", "\xF0\x9F\x98\x80\xED\x95\x9C"})
        EXPECT_EQ(utf16_to_multibyte(multibyte_to_utf16(s), kCodePageGbk), utf8_to_gbk(s)) << s;
}

TEST(CodePageCore, GbkRoundTripAndUndefined) {
    // Every character CP936 defines comes back unchanged through code points.
    Text all;
    // Every seventh lead byte meets every trail byte except 0x7F; pairs that decode to U+FFFD are
    // compared as their original two bytes instead.
    for (int lead = 0x81; lead <= 0xFE; lead += 7)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) {
                all += static_cast<char>(lead);
                all += static_cast<char>(trail);
            }
    std::u32string cps = gbk_to_code_points(all);
    Text back;
    for (std::size_t k = 0; k < cps.size(); ++k) {
        Text one = code_points_to_gbk(std::u32string(1, cps[k]));
        back += cps[k] == 0xFFFD ? all.substr(2 * k, 2) : one;
    }
    EXPECT_EQ(back, all);
    EXPECT_EQ(gbk_to_code_points("\x80\xFF" "a\xD6"), std::u32string(U"\u20AC\uFFFDa\uFFFD"));
    // offsets receives the byte offset where each code point starts: 0, 2, 3, 5.
    std::vector<std::size_t> offsets;
    gbk_to_code_points("\xD6\xD0" "b\x81\x7C", &offsets);
    EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 2, 3, 5}));
    EXPECT_EQ(gbk_to_utf8("\xC4\xE3\x80"), std::string(u8"你€"));
    EXPECT_EQ(code_point_to_gbk(0xD55C), "");
    EXPECT_EQ(code_point_to_gbk(U'?'), "?");
}
}  // namespace
