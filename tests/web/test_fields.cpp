/*
 * Checks the extractors that pull values out of reply text between a left and a right marker, and
 * the regex escaping one of them depends on. They read the text as two-byte GBK characters, so a
 * trail byte equal to a marker byte is never taken for the marker. extract_between_regex rewrites
 * its left marker into escaped lowercase form, then either returns the first capture or returns a
 * match count while appending every capture to a list.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/regex.h"
#include "support/cpu_clock.h"
#include "web/fields.h"

namespace {
TEST(TextBetween, Table) {
    struct Case {
        const char* text;
        const char* left;
        const char* right;
        long long start;
        bool ignore_case;
        const char* expected;
    };
    // Edge rows: #引号 in a marker matches a double quote; an empty left marker starts at the text's
    // start while an empty right one finds nothing; no right marker after the left gives empty; a
    // start beyond the text gives empty, one below 1 acts like 1, and start 2 skips the first a=.
    const Case cases[] = {
        {"{\"code\":0,\"bag_status\":2,\"x\":1}", "bag_status\":", ",", 1, false, "2"},
        {"\"face\":\"https://img.invalid/a.jpg\",\"x\"", "face\":\"", "\"", 1, false, "https://img.invalid/a.jpg"},
        {"{\"code\":0}", "bag_status\":", ",", 1, false, ""},
        {"{\"bag_status\":2,}", "bag_status#引号:", ",", 1, false, "2"},
        {"{\"uname\":\"x\"}", "uname#引号:#引号", "#引号", 1, false, "x"},
        {"a=,", "a=", ",", 1, false, ""},
        {"a=1", "a=", ",", 1, false, ""},
        {"ab,cd", "", ",", 1, false, "ab"},
        {"ab,cd", "a", "", 1, false, ""},
        {"abc", "a", "c", 4, false, ""},
        {"abc", "a", "c", 99, false, ""},
        {"abc", "a", "c", -5, false, "b"},
        {"a=1,a=2,", "a=", ",", 2, false, "2"},
        {"A=1,", "a=", ",", 1, true, "1"},
        {"A=1,", "a=", ",", 1, false, ""},
        // 亅 (81 7C) carries a "|" as its trail byte; it is never taken for a marker.
        {"\x81\x7C|v|", "|", "|", 1, false, "v"},
        {"\xD6\xD0:1;", ":", ";", 1, false, "1"},
        // Left marker starting on a trail byte: 乗 is 81 5C, the search skips its "\".
        {"\x81\x5C" "x\\y;", "\\", ";", 1, false, "y"},
        // Ignoring case never folds a trail byte: 丄 (81 41) is not 81 61.
        {"\x81\x61=1;\x81\x41=2;", "\x81\x41=", ";", 1, true, "2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_between(c.text, c.left, c.right, c.start, c.ignore_case), c.expected)
            << c.text << " | " << c.left << " | " << c.right << " | " << c.start;
}

TEST(TextAfterLast, Table) {
    // The value runs from after the last key to the end of the text, and overlapping keys count,
    // so aaa with aa ends at the last byte and gives empty.
    EXPECT_EQ(text_after_last("k=1 k=2 k=3", "k="), "3");
    EXPECT_EQ(text_after_last("a=1; k=2; c=3", "k="), "2; c=3");
    EXPECT_EQ(text_after_last("aaa", "aa"), "");
    // The third argument limits the search to the first N bytes: with 5, the k= at byte 5 would
    // end at byte 6, so the one at byte 1 is used; with 1 none fits.
    EXPECT_EQ(text_after_last("k=1 k=2", "k=", 5), "1 k=2");
    EXPECT_EQ(text_after_last("k=1 k=2", "k=", 1), "");
    EXPECT_EQ(text_after_last("k=1 k=2", "k=", 1000), "2");
    EXPECT_EQ(text_after_last("abc", "x"), "");
    EXPECT_EQ(text_after_last("abc", ""), "");
    EXPECT_EQ(text_after_last("SESSDATA=x; bili_jct=tok", "bili_jct="), "tok");
    EXPECT_EQ(text_after_last("K=1 k=2 K=3", "k=", std::nullopt, true), "3");
    // A "|" as the trail of 亅 is not the key.
    EXPECT_EQ(text_after_last("a|b\x81\x7C" "c", "|"), "b\x81\x7C" "c");
}

TEST(ExtractBetweenRegex, CollectsEveryMatchInOrder) {
    const Text reply = "{\"list\":[{\"bag_name\":\"\xD0\xC7\xB9\xE2\",\"n\":1},{\"bag_name\":\"b\"},"
                       "{\"bag_name\":\"\"},{\"bag_name\":\"c\x81\x7C\"}]}";
    std::vector<Text> items = {"kept1", "kept2"};
    Text left = "bag_name\":\"", right = "\"";
    // In mode 1 the return is the match count as text and each capture is appended after what the
    // list held; an empty capture still counts.
    EXPECT_EQ(extract_between_regex(reply, left, right, 1, &items), "4");
    EXPECT_EQ(items, (std::vector<Text>{"kept1", "kept2", "\xD0\xC7\xB9\xE2", "b", "", "c\x81\x7C"}));
    EXPECT_EQ(left, "bag_name\":\"");

    Text l2 = "bag_name\":\"", r2 = "\"";
    std::vector<Text> none;
    EXPECT_EQ(extract_between_regex("{\"code\":0}", l2, r2, 1, &none), "0");
    EXPECT_TRUE(none.empty());

    // The first match only, list untouched.
    Text l3 = "bag_name\":\"", r3 = "\"";
    std::vector<Text> untouched = {"x"};
    // Mode 0 returns the first capture and leaves the list alone.
    EXPECT_EQ(extract_between_regex(reply, l3, r3, 0, &untouched), "\xD0\xC7\xB9\xE2");
    EXPECT_EQ(untouched, std::vector<Text>{"x"});

    RowList rows;
    Text l4 = "gift.id\":", r4 = ",";
    // The RowList overload collects the same way; the escaped dot keeps giftXid from matching.
    EXPECT_EQ(extract_between_regex("{\"gift.id\":7,\"giftXid\":8,\"gift.id\":9,}", l4, r4, 1, rows), "2");
    EXPECT_EQ(rows.items(), (std::vector<Text>{"7", "9"}));
    // The marker comes back escaped through its reference.
    EXPECT_EQ(l4, "gift\\.id\":");
}

TEST(ExtractBetweenRegex, CaseEmptyInputsAndRunaway) {
    std::vector<Text> items;
    Text left = "\"dayLimit\":", right = ",";
    EXPECT_EQ(extract_between_regex("{\"dayLimit\":5,\"x\":1}", left, right, 1, &items), "1");
    // It also comes back lowercased, and by default matching ignores case, so the mixed-case reply
    // still matches.
    EXPECT_EQ(left, "\"daylimit\":");
    EXPECT_EQ(items, std::vector<Text>{"5"});

    Text l = "\"dayLimit\":", r = ",";
    // With the last argument true the lowered marker matches only lowercase text, so dayLimit
    // fails and daylimit gives 5.
    EXPECT_EQ(extract_between_regex("{\"dayLimit\":5,}", l, r, 0, nullptr, true), "");
    Text l5 = "\"dayLimit\":", r5 = ",";
    EXPECT_EQ(extract_between_regex("{\"daylimit\":5,}", l5, r5, 0, nullptr, true), "5");

    // An empty text or marker returns "" rather than "0" and leaves the list alone.
    for (const auto& [text, lt, rt] : {std::tuple<Text, Text, Text>{"", "a", "b"}, {"ab", "", "b"}, {"ab", "a", ""}}) {
        Text a = lt, b = rt;
        std::vector<Text> list = {"x"};
        EXPECT_EQ(extract_between_regex(text, a, b, 1, &list), "");
        EXPECT_EQ(list, std::vector<Text>{"x"});
    }

    Text many_a(200000, 'a');
    Text la = "a", rz = "z";
    std::vector<Text> list;
    // 200,000 left markers with no right one give a count of 0.
    EXPECT_EQ(extract_between_regex(many_a, la, rz, 1, &list), "0");
    EXPECT_TRUE(list.empty());
}

// Left delimiters that are never closed, or closed only at the very end, and a great many
// matches: the time stays linear in the reply.
TEST(ExtractBetweenRegex, LinearInTheReply) {
    Text open_only, closed_at_end, many;
    for (int i = 0; i < 100000; ++i) open_only += "gift_num\":1 ";
    for (int i = 0; i < 20000; ++i) many += "gift_num\":" + int_to_text(i) + ",";
    closed_at_end = open_only + ",";
    auto start = ThreadCpuClock::now();
    struct Case {
        const Text* text;
        Text count;
        std::size_t first_size;
    } cases[] = {{&open_only, "0", 0}, {&closed_at_end, "1", open_only.size() - 10}, {&many, "20000", 1}};
    for (const Case& c : cases) {
        Text left = "GIFT_NUM\":", right = ",";
        std::vector<Text> items;
        EXPECT_EQ(extract_between_regex(*c.text, left, right, 1, &items), c.count);
        if (!items.empty()) {
            EXPECT_EQ(items.front().size(), c.first_size);
        }
    }
    EXPECT_LT(ThreadCpuClock::now() - start, std::chrono::seconds(10));
}

TEST(EscapeRegexLiteral, EscapesAndLowers) {
    EXPECT_EQ(escape_regex_literal("a.b(c)"), "a\\.b\\(c\\)");
    EXPECT_EQ(escape_regex_literal("X\\Y"), "x\\\\y");
    EXPECT_EQ(escape_regex_literal("\\|(/)[]?.^$*+}{-"), "\\\\\\|\\(\\/\\)\\[\\]\\?\\.\\^\\$\\*\\+\\}\\{\\-");
    // ASCII letters are lowercased and each regex metacharacter gets a backslash, even a 0x7C
    // trail byte; a 0x41 trail byte is not lowercased.
    EXPECT_EQ(escape_regex_literal("\x81\x7C" "A"), "\x81\\\x7C" "a");
    EXPECT_EQ(escape_regex_literal("\x81\x41"), "\x81\x41");

    // Each escaped form matches its literal text only.
    const std::pair<Text, Text> literal_cases[] = {
        {"a.b(c)", "a.b(c)"}, {"X\\Y", "x\\y"}, {"\x81\x7C" "A", "\x81\x7C" "a"}, {"\\|(/)[]?.^$*+}{-", "\\|(/)[]?.^$*+}{-"}};
    std::vector<RegexMatch> matches;
    for (const auto& [delimiter, subject] : literal_cases) {
        ByteRegex e;
        ASSERT_TRUE(e.compile(escape_regex_literal(delimiter), {})) << delimiter;
        ASSERT_TRUE(e.find(subject, true, matches));
        ASSERT_EQ(matches.size(), 1u) << delimiter;
        EXPECT_EQ(matches[0][0].begin, 0u);
        EXPECT_EQ(matches[0][0].end, subject.size());
    }
    ByteRegex e;
    ASSERT_TRUE(e.compile(escape_regex_literal("a.b(c)"), {}));
    ASSERT_TRUE(e.find("axb(c) ab(c)", true, matches));
    EXPECT_TRUE(matches.empty());
}
}  // namespace
