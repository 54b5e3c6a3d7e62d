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
