#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "common/text.h"
#include "support/cpu_clock.h"

TEST(Text, LiteralsAreGbk) {
    // The sources are UTF-8; the program's texts are GBK at run time.
    EXPECT_EQ(Text("岚"), Text("\xE1\xB0"));
    EXPECT_EQ(Text("哔哩哔哩，[]~(￣▽￣)~*干杯"),
              Text("\xDF\xD9\xC1\xA8\xDF\xD9\xC1\xA8\xA3\xAC\x5B\x5D\x7E\x28\xA3\xFE\xA8\x8C\xA3\xFE\x29\x7E\x2A\xB8\xC9\xB1\xAD"));
}

TEST(Text, FindStepsOverDoubleByteCharacters) {
    const Text yi = "\x83\x7C";  // 億: its trail byte is "|"
    EXPECT_EQ(find_text(yi + "|x", "|"), 3u);
    EXPECT_EQ(find_text(yi, "|"), 0u);
    EXPECT_EQ(find_last_text("|" + yi, "|"), 1u);
    // 墊 = 89 5C: a "\" trail byte is not a backslash either.
    EXPECT_EQ(find_text("\x89\x5C", "\\"), 0u);
    // A start inside a double-byte character does not match its trail byte.
    EXPECT_EQ(find_text(yi + "|", "|", 2), 3u);
}

TEST(Text, FindPositionsAndCase) {
    struct Case {
        Text text, needle;
        std::size_t start;
        bool ignore_case;
        std::size_t expected;
    } cases[] = {
        {"abcabc", "c", 1, false, 3}, {"abcabc", "c", 4, false, 6}, {"abcabc", "C", 1, false, 0},
        {"abcabc", "C", 1, true, 3},  {"abc", "", 1, false, 1},    {"abc", "", 0, false, 1},
        {"", "a", 1, false, 0},       {"abc", "abcd", 1, false, 0}, {"ab", "b", 3, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_text(c.text, c.needle, c.start, c.ignore_case), c.expected) << c.text << " / " << c.needle;
    EXPECT_EQ(find_last_text("abcabc", "bc"), 5u);
    EXPECT_EQ(find_last_text("abcabc", "bc", 5), 2u);  // wholly before position 5
    EXPECT_EQ(find_last_text("abcABC", "abc", 0, true), 4u);
    // Case folding leaves double-byte characters alone: A3 C1 is the full-width "Ａ".
    EXPECT_EQ(find_text("\xA3\xC1", "\xA3\xE1", 1, true), 0u);
}

TEST(Text, SplitFollowsTheSharedRule) {
    using V = std::vector<Text>;
    EXPECT_EQ(split_text("a|b|c", "|"), (V{"a", "b", "c"}));
    EXPECT_EQ(split_text("a||c", "|"), (V{"a", "", "c"}));
    EXPECT_EQ(split_text("a|b|", "|"), (V{"a", "b"}));  // an empty last piece is dropped
    EXPECT_EQ(split_text("|a", "|"), (V{"", "a"}));
    EXPECT_EQ(split_text("", "|"), V{});
    EXPECT_EQ(split_text("\x83\x7C|x", "|"), (V{"\x83\x7C", "x"}));  // 億 stays whole
    EXPECT_EQ(split_text("a/-/b/-/", "/-/"), (V{"a", "b"}));
}

TEST(Text, TrimHalfAndFullWidthSpaces) {
    EXPECT_EQ(trim_spaces("  a b  "), "a b");
    EXPECT_EQ(trim_spaces("\xA1\xA1 a\xA1\xA1"), "a");
    EXPECT_EQ(trim_spaces("   "), "");
    EXPECT_EQ(trim_spaces("\xB0\xA1\xA1\xA1"), "\xB0\xA1");
    EXPECT_EQ(trim_spaces("\xA1\xB0\xA1\xA1"), "\xA1\xB0");
    // Here the tail "A1 A1" is the trail byte of 啊 and a lone byte: no full-width space.
    EXPECT_EQ(trim_spaces("\xB0\xA1\xA1"), "\xB0\xA1\xA1");
    EXPECT_EQ(trim_spaces("x\xB0\xA1\xA1 "), "x\xB0\xA1\xA1");
}

TEST(Text, TrimIsLinearInTrailingFullWidthSpaces) {
    Text text = "a";
    for (int i = 0; i < 200000; ++i) text += "\xA1\xA1";
    auto start = ThreadCpuClock::now();
    EXPECT_EQ(trim_spaces(text), "a");
    EXPECT_EQ(trim_spaces(text + "b"), text + "b");
    EXPECT_LT(ThreadCpuClock::now() - start, std::chrono::seconds(5));
}

TEST(Text, IntegersAndDates) {
    EXPECT_EQ(int_from_text("123abc"), 123);
    EXPECT_EQ(int_from_text("abc"), 0);
    EXPECT_EQ(int_from_text(""), 0);
    EXPECT_EQ(int_from_text("-5"), 0);
    EXPECT_EQ(int_from_text("2147483647x"), 2147483647);
    EXPECT_EQ(int_from_text("2147483648"), 2147483647);
    EXPECT_EQ(int_from_text("99999999999999999999999"), 2147483647);
    EXPECT_EQ(int64_from_text("6000000000x"), 6000000000LL);
    EXPECT_EQ(int64_from_text("99999999999999999999999"), 9223372036854775807LL);
    EXPECT_EQ(int_to_text(-42), "-42");
    EXPECT_EQ(int_to_text_padded(5, 2), "05");
    EXPECT_EQ(int_to_text_padded(123, 2), "123");
    EXPECT_EQ(int_to_text_padded(-7, 3), "-007");
    EXPECT_EQ(int_to_text_padded(std::numeric_limits<long long>::min(), 2), "-9223372036854775808");

    struct Case {
        DateTime t;
        Text expected;
    } cases[] = {
        {{2019, 10, 3, 14, 5, 9}, "2019年10月3日14时5分9秒"},
        {{2019, 10, 3, 14, 5, 0}, "2019年10月3日14时5分"},
        {{2019, 10, 3, 14, 0, 0}, "2019年10月3日14时"},
        {{2019, 10, 3, 0, 0, 0}, "2019年10月3日"},
        {{2019, 10, 3, 0, 0, 7}, "2019年10月3日0时0分7秒"},
    };
    for (const Case& c : cases) EXPECT_EQ(datetime_file_text(c.t), c.expected);
}

TEST(Text, ReplaceAllRespectsCharacters) {
    EXPECT_EQ(replace_all("a\nb\n", "\n", "\r\n"), "a\r\nb\r\n");
    EXPECT_EQ(replace_all("\x83\x7C|", "|", "!"), "\x83\x7C!");
}

TEST(Text, IgnoreCaseNeverFoldsTrailBytes) {
    // 丄 is 81 41; 81 61 is another character, not its lower case.
    EXPECT_EQ(find_text("\x81\x61\x81\x41", "\x81\x41", 1, true), 3u);
    EXPECT_EQ(find_text("xAB", "ab", 1, true), 2u);
    EXPECT_EQ(find_last_text("\x81\x61 \x81\x41", "\x81\x61", 0, true), 1u);
}

TEST(Text, FindSkipsHitsInsideCharacters) {
    // 乗 is 81 5C, 亅 is 81 7C: their trail bytes are no "\" or "|".
    const std::string_view text = "\x81\x5C\x81\x7C|\\";
    EXPECT_EQ(find_text(text, "|"), 5u);
    EXPECT_EQ(find_text(text, "\\"), 6u);
    EXPECT_EQ(find_text(text, "|", 2), 5u);   // a start inside a character moves to the next one
    EXPECT_EQ(find_text(text, "\x7C|"), 0u);
    EXPECT_EQ(find_text(text, "|", 6), 0u);
    EXPECT_EQ(find_text(text, "", 7), 7u);
    EXPECT_EQ(find_text(text, "", 8), 0u);
}

TEST(Text, SearchesFromAStartInsideARunOfDoubleByteCharacters) {
    // 啊啊 then 、 (A1 A2): starts anywhere in the run keep to the character boundaries.
    const std::string_view text = "\xB0\xA1\xB0\xA1\xA1\xA2|";
    for (std::size_t start = 1; start <= 5; ++start) {
        EXPECT_EQ(find_text(text, "\xA1\xA2", start), 5u) << start;
        EXPECT_EQ(find_text(text, "\xA1\xB0", start), 0u) << start;
        EXPECT_EQ(find_text(text, "|", start, true), 7u) << start;
    }
    EXPECT_EQ(find_text(text, "\xB0\xA1", 2), 3u);
}

TEST(Text, ALoopOfSearchesThroughOneTextIsLinear) {
    Text text;
    for (int i = 0; i < 40000; ++i) text += "\xD6\xD0key=1,";
    auto start = ThreadCpuClock::now();
    std::size_t hits = 0;
    for (std::size_t at = find_text(text, "KEY=", 1, true); at; at = find_text(text, "KEY=", at + 4, true)) ++hits;
    EXPECT_EQ(hits, 40000u);
    EXPECT_LT(ThreadCpuClock::now() - start, std::chrono::seconds(5));
}
