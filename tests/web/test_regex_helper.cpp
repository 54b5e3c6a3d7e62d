/*
 * Tests RegexHelper. execute compiles a pattern, runs it over a subject and keeps the matches.
 * match_text, submatch_text and replace then read those matches with 1-based match indexes and
 * byte positions, giving "" and -1 when out of range. The optional flags of execute are, in order,
 * case sensitivity, multiline anchors, global search and a pattern form that substitutes quotes.
 * Subjects mix ASCII with two-byte characters: the pattern treats each as one character, while
 * positions count bytes. copy gives a helper whose results outlive the original.
 */
#include <gtest/gtest.h>

#include "web/regex_helper.h"

namespace {
// Captures the charset name after "charset=", skipping at most one non-word character such as the
// opening quote.
const Text kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

TEST(RegexHelper, NewObjectIsEmpty) {
    RegexHelper r;
    EXPECT_EQ(r.pattern(), "");
    EXPECT_EQ(r.match_count(), 0);
    EXPECT_EQ(r.match_text(1), "");
    EXPECT_EQ(r.submatch_count(), 0);
    EXPECT_EQ(r.replace("x"), "");
    int pos = 7;
    EXPECT_EQ(r.submatch_text(1, 1, &pos), "");
    // pos is overwritten with -1 even when nothing was ever run.
    EXPECT_EQ(pos, -1);
}

TEST(RegexHelper, MatchesAndTruePositions) {
    RegexHelper r;
    ASSERT_TRUE(r.execute("b+", "abbcb"));
    EXPECT_EQ(r.match_count(), 2);
    int pos = -9;
    EXPECT_EQ(r.match_text(1, &pos), "bb");
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(r.match_text(2, &pos), "b");
    EXPECT_EQ(pos, 4);
    // 0 and -1 lie below the 1-based range, and 3 is one past the two matches.
    for (int bad : {0, -1, 3}) {
        EXPECT_EQ(r.match_text(bad, &pos), "");
        EXPECT_EQ(pos, -1);
    }

    struct Case {
        Text pattern, subject;
        int match, group;
        Text text;
        int position;
    };
    // Positions are byte offsets. In the charset cases, "<meta charset=\"" is 15 bytes, so UTF-8
    // starts at 15. "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" is 60 bytes,
    // so gb2312 starts at 60.
    const Case cases[] = {
        {"b", "\xD6\xD0" "b", 1, 0, "b", 2},                     // 中b: character 1, byte 2
        {"bx(b)", "bxb", 1, 1, "b", 2},
        {"b(?=c)", "\xD6\xD0\xD6\xD0" "bbbc", 1, 0, "b", 6},
        {"\xD6\xD0.", "\xD6\xD0\xCE\xC4x", 1, 0, "\xD6\xD0\xCE\xC4", 0},  // "." takes a whole character
        {"a(b)(c)?", "ab", 1, 2, "", -1},
        {"(\\|)", "\x81\x7C|", 1, 1, "|", 2},                      // the trail of 亅 is no "|"
        {kCharsetPattern, "<meta charset=\"UTF-8\">", 1, 1, "UTF-8", 15},
        {kCharsetPattern, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />", 1, 1,
         "gb2312", 60},
    };
    for (const auto& c : cases) {
        RegexHelper h;
        ASSERT_TRUE(h.execute(c.pattern, c.subject)) << c.pattern;
        int p = -9;
        Text got = c.group == 0 ? h.match_text(c.match, &p) : h.submatch_text(c.match, c.group, &p);
        EXPECT_EQ(got, c.text) << c.pattern << " on " << c.subject;
        EXPECT_EQ(p, c.position) << c.pattern << " on " << c.subject;
    }
}

TEST(RegexHelper, FlagsAndPatternLanguage) {
    RegexHelper r;
    EXPECT_TRUE(r.execute("X", "abc"));
    EXPECT_EQ(r.match_count(), 0);
    EXPECT_EQ(r.match_text(1), "");

    EXPECT_TRUE(r.execute("AB", "xab"));
    EXPECT_EQ(r.match_count(), 1);
    EXPECT_TRUE(r.execute("AB", "xab", true));
    EXPECT_EQ(r.match_count(), 0);

    EXPECT_TRUE(r.execute("a(b)(c)?", "ab"));
    EXPECT_EQ(r.submatch_count(), 2);
    // Group 3 is past the pattern's two groups, and group 0 is not a submatch index, so both give
    // "".
    EXPECT_EQ(r.submatch_text(1, 3), "");
    EXPECT_EQ(r.submatch_text(1, 0), "");

    // A pattern that fails to compile returns false and leaves no matches, though pattern() still
    // reports it.
    EXPECT_FALSE(r.execute("a(b", "ab"));
    EXPECT_EQ(r.match_count(), 0);
    EXPECT_EQ(r.pattern(), "a(b");

    EXPECT_TRUE(r.execute("a", ""));
    EXPECT_EQ(r.match_count(), 0);

    // "." matches neither a line feed nor a carriage return.
    for (const char* subject : {"a\nb", "a\rb"}) {
        EXPECT_TRUE(r.execute("a.b", subject));
        EXPECT_EQ(r.match_count(), 0) << subject;
    }
    EXPECT_TRUE(r.execute("^b$", "a\nb\nc"));
    EXPECT_EQ(r.match_count(), 1);
    EXPECT_TRUE(r.execute("^b$", "a\nb\nc", false, false));
    EXPECT_EQ(r.match_count(), 0);
    EXPECT_TRUE(r.execute("b", "abcb", false, true, false));
    EXPECT_EQ(r.match_count(), 1);

    // \w and case folding are ASCII only.
    EXPECT_TRUE(r.execute("\\w+", "\xD6\xD0" "ab\xD6\xD0"));
    EXPECT_EQ(r.match_text(1), "ab");
    EXPECT_TRUE(r.execute("\xA3\xC1", "\xA3\xE1"));  // Ａ / ａ
    EXPECT_EQ(r.match_count(), 0);

    EXPECT_TRUE(r.execute("x=#引号1#引号", "y x=\"1\"", false, true, true, true));
    EXPECT_EQ(r.match_count(), 1);
    EXPECT_EQ(r.pattern(), "x=\"1\"");
    EXPECT_TRUE(r.execute("x=#引号1#引号", "x=\"1\" x=#引号1#引号"));
    EXPECT_EQ(r.match_count(), 1);
    EXPECT_EQ(r.match_text(1), "x=#引号1#引号");
}

TEST(RegexHelper, Replace) {
    struct Case {
        Text pattern, subject, replacement;
        bool global;
        Text expected;
    };
    // In the fifth case the match is "bc". $2$1 gives "cb", $$ gives "$", $3 names no group and
    // stays as written, $` is "a" and $' is "d". So "a" + "cb$$3ad" + "d" gives "acb$$3add". In
    // the third case "\\n" stays a backslash and an n.
    const Case cases[] = {
        {"b", "abcb", "", true, "ac"},
        {"b", "abcb", "[$&]", true, "a[b]c[b]"},
        {"(b)", "ab", "\\n$1", true, "a\\nb"},
        {"b", "abcb", "x", false, "axcb"},
        {"(b)(c)", "abcd", "$2$1$$$3$`$'", true, "acb$$3add"},
        {"\xD6\xD0", "a\xD6\xD0" "b\xD6\xD0", "-", true, "a-b-"},
    };
    for (const auto& c : cases) {
        RegexHelper r;
        ASSERT_TRUE(r.execute(c.pattern, c.subject, false, true, c.global));
        EXPECT_EQ(r.replace(c.replacement), c.expected) << c.pattern << " / " << c.replacement;
    }
}

TEST(RegexHelper, CopySharesResultsAndOutlivesOriginal) {
    auto original = std::make_unique<RegexHelper>();
    ASSERT_TRUE(original->execute("(\\d+)", "a12b345"));
    RegexHelper copy = original->copy();
    // no_operation leaves the results in place. destroy empties the original, while the copy keeps
    // its two matches after the original is freed.
    original->no_operation();
    EXPECT_EQ(original->match_count(), 2);
    original->destroy();
    EXPECT_EQ(original->match_count(), 0);
    original.reset();
    EXPECT_EQ(copy.match_count(), 2);
    EXPECT_EQ(copy.submatch_text(2, 1), "345");
    EXPECT_EQ(copy.replace("#"), "a#b#");

    // Running a new pattern on a copy of the copy leaves copy's matches and pattern as they were.
    RegexHelper other = copy.copy();
    ASSERT_TRUE(other.execute("z", "zz"));
    EXPECT_EQ(copy.match_text(1), "12");
    EXPECT_EQ(copy.pattern(), "(\\d+)");
}
}  // namespace
