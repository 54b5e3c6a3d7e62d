#include <gtest/gtest.h>

#include "common/text.h"

TEST(Text, LiteralsAreGbk) {
    // 岚 is E1 B0 in GBK; the sources are UTF-8.
    EXPECT_EQ(Text("岚"), Text("\xE1\xB0"));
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
