// Values of JSON replies as the site means them: strings read to their real end, escapes
// decoded, controls blanked for one line.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "support/cpu_clock.h"
#include "web/json_text.h"

namespace {

// The escape, control and quote handling of json_value_text, one case per rule, with each name
// printed when a case fails.
TEST(JsonValueText, DecodesEscapesAndBlanksControlsForOneLine) {
    const struct {
        const char* name;
        Text value;
        Text shown;
    } cases[] = {
        {"plain", "岚舟 abc", "岚舟 abc"},
        {"a line break", "欢迎来到我的空间\\n直播时间", "欢迎来到我的空间 直播时间"},
        {"CR LF gives one blank", "a\\r\\nb\\rc", "a b c"},
        {"raw controls", "a\r\nb\tc\x01" "d\x7F" "e", "a b c d e"},
        {"the simple escapes", "\\\"x\\\" \\\\ \\/ a\\tb\\bc\\fd", "\"x\" \\ / a b c d"},
        {"a code unit", "\\u003e50000", ">50000"},
        {"GBK characters, hex in either case", "\\u5C9A\\u821f", "岚舟"},
        {"a character GBK lacks", "\\ud55c!", "?!"},
        {"a surrogate pair is one character", "\\ud83d\\ude00x", "?x"},
        {"lone surrogates", "\\ud83dx\\ude00\\ud83d\\u0041", "?x??A"},
        {"an escaped control", "a\\u000ab", "a b"},
        {"\\u0000 gives nothing", "a\\u0000b", "ab"},
        {"no escapes: the backslash stays", "\\x \\u12g \\", "\\x \\u12g \\"},
        {"decoded once", "\\\\n \\\\u0041", "\\n \\u0041"},
        {"a number sent as a string", "\"49\"", "49"},
        {"a lone quote stays", "\"", "\""},
        {"a GBK character ending in 0x5C is no backslash", "\x81\\n", "\x81\\n"},
        {"empty", "", ""},
    };
    // Each case is run through the default one-line form.
    for (const auto& c : cases) EXPECT_EQ(json_value_text(c.value), c.shown) << c.name;
}

TEST(JsonValueText, LinesKeepLineBreaksAndTabsOnly) {
    EXPECT_EQ(json_value_text("a\\r\\nb\\tc\\bd\\u0007e\nf", Shown::lines), "a\r\nb\tc d e\nf");
}

// The value is taken raw, escapes undecoded. It is empty when the marker, which must match its
// case, is missing or the string never ends.
TEST(JsonStringAfter, ReadsToTheFirstUnescapedQuote) {
    const struct {
        const char* name;
        Text reply;
        Text value;
    } cases[] = {
        {"escaped quotes", R"({"data":"say \"hi\"","code":0})", R"(say \"hi\")"},
        {"an escaped backslash ends before the quote", R"({"data":"a\\","code":0})", R"(a\\)"},
        {"empty", R"({"data":"","code":0})", ""},
        {"never ends", R"({"data":"abc)", ""},
        {"missing", R"({"code":0})", ""},
        {"the marker is case-sensitive", R"({"Data":"x"})", ""},
        {"a trail byte 0x5C escapes nothing", "{\"data\":\"\x81\x5C\",\"code\":0}", "\x81\x5C"},
        {"a backslash takes a whole GBK character", "{\"data\":\"\\\x81\x5C\",\"code\":0}", "\\\x81\x5C"},
        {"no marker inside a character", "{\"\x81" "data\":\"x\",\"data\":\"y\"}", "y"},
    };
    // Each case is read with the marker data":" and compared with its undecoded value.
    for (const auto& c : cases) EXPECT_EQ(json_string_after(c.reply, "data\":\""), c.value) << c.name;

    // A last string that never ends is left out of the list.
    EXPECT_EQ(json_strings_after(R"([{"n":"a\"1"},{"n":"b"},{"n":"c)", "n\":\""), (std::vector<Text>{R"(a\"1)", "b"}));
    // The search goes on after each value's end, so a marker inside a value is not matched.
    EXPECT_EQ(json_strings_after(R"({"n":"\"n\":\"x"})", "n\":\""), std::vector<Text>{R"(\"n\":\"x)"});
    // The backslash takes the whole two-byte character, so the string ends at the next quote.
    EXPECT_EQ(json_strings_after("{\"n\":\"\\\x81\x5C\"},{\"n\":\"b\"}", "n\":\""),
              (std::vector<Text>{"\\\x81\x5C", "b"}));
    EXPECT_TRUE(json_strings_after("{}", "n\":\"").empty());
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers slow the code, so the bound is larger.
constexpr auto kTimeBound = std::chrono::seconds(20);
#else
constexpr auto kTimeBound = std::chrono::seconds(2);
#endif

Text repeat(const Text& piece, std::size_t times) {
    Text out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Each input is about half a million pieces long, so a scan that goes back over the text would
// overrun the CPU-time bound.
TEST(JsonText, CostIsLinearInTheInput) {
    const std::size_t n = 1u << 19;
    const auto start = ThreadCpuClock::now();
    EXPECT_EQ(json_value_text(repeat("\\u5c9a", n)).size(), 2 * n);
    // Each lone high surrogate gives one "?".
    EXPECT_EQ(json_value_text(repeat("\\ud83d", n)).size(), n);
    // Each CR LF pair gives one blank.
    EXPECT_EQ(json_value_text(repeat("\r\n", n)).size(), n);
    // Pairs of backslashes are escaped backslashes, so no quote ever closes the string.
    EXPECT_EQ(json_string_after("{\"d\":\"" + repeat("\\\\", n), "d\":\""), "");  // never ends
    // Each piece holds one string, an escaped quote, so n values come back.
    EXPECT_EQ(json_strings_after(repeat("{\"d\":\"\\\"\"", n), "d\":\"").size(), n);
    // Time is measured on this thread's CPU clock, so load from other work does not count.
    EXPECT_LT(ThreadCpuClock::now() - start, kTimeBound);
}

}  // namespace
