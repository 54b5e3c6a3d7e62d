#include <gtest/gtest.h>

#include "common/text.h"

TEST(Text, LiteralsAreGbk) {
    // 岚 is E1 B0 in GBK; the sources are UTF-8.
    EXPECT_EQ(Text("岚"), Text("\xE1\xB0"));
}
