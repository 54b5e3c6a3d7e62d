/*
 * Tests of the log box, using the fake clock to pin the time stamp. Each appended text becomes one
 * line after the fixed design line: a stamp, two spaces, the text, then a carriage return and line
 * feed. The clock is read only once per line. The design line stays at the start however many
 * lines follow, and lines from concurrent writers stay whole and distinct.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "shell/log_box.h"
#include "support/fake_clock.h"

namespace {
// Gives the one line a fresh box makes for text at time t, with the design line cut off the front.
Text line_for(const DateTime& t, const Text& text) {
    ScopedFakeClock clock({t});
    LogBox box;
    box.append(text);
    return box.text().substr(Text(LogBox::kDesignText).size());
}
}  // namespace

// Month and day carry no leading zero, while the hour, minute and second are padded to two digits:
// 2019-10-3 9:05:07 gives "[10-3  09:05:07]".
TEST(LogBox, StampTable) {
    struct Case {
        DateTime t;
        Text text, expected;
    } cases[] = {
        {{2019, 10, 3, 9, 5, 7}, "x", "[10-3  09:05:07]  x\r\n"},
        {{2019, 12, 31, 23, 59, 59}, "x", "[12-31  23:59:59]  x\r\n"},
        {{2019, 1, 1, 0, 0, 0}, "", "[1-1  00:00:00]  \r\n"},
        {{2020, 1, 5, 0, 0, 0}, "", "[1-5  00:00:00]  \r\n"},
        {{2020, 1, 5, 12, 0, 0}, "当前版本：1.5.0", "[1-5  12:00:00]  当前版本：1.5.0\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(line_for(c.t, c.text), c.expected);
}

// An embedded carriage return and line feed does not start a second stamped line.
TEST(LogBox, ACarriageReturnLineFeedTextGoesInWholeAfterOneStamp) {
    EXPECT_EQ(line_for({2019, 10, 3, 9, 5, 7}, "help\r\nline two"), "[10-3  09:05:07]  help\r\nline two\r\n");
}

TEST(LogBox, OneClockReadingPerLine) {
    // A clock that moves on between readings must not give a stamp that mixes two of them.
    ScopedFakeClock clock({{2019, 12, 31, 23, 59, 59}, {2020, 1, 1, 0, 0, 0}});
    LogBox box;
    box.append("a");
    // The second scripted reading is never taken, so the stamp comes from the first alone.
    EXPECT_EQ(clock->readings_taken(), 1u);
    EXPECT_NE(box.text().find("[12-31  23:59:59]  a\r\n"), Text::npos);
}

TEST(LogBox, TheDesignLineStaysFirst) {
    ScopedFakeClock clock;
    LogBox box;
    EXPECT_EQ(box.text(), "[*] 岚舟助手输出日志\r\n");
    for (int i = 0; i < 500; ++i) box.append("line");
    EXPECT_EQ(box.text().rfind("[*] 岚舟助手输出日志\r\n", 0), 0u);
}

TEST(LogBox, ConcurrentWritersNeverInterleaveInsideALine) {
    ScopedFakeClock clock;
    LogBox box;
    constexpr int kThreads = 8, kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&box, t] {
            for (int i = 0; i < kLines; ++i) box.append("worker " + int_to_text(t) + " line " + int_to_text(i) + " end");
        });
    for (auto& th : threads) th.join();

    std::vector<Text> lines = split_text(box.text(), "\r\n");
    // Expects the design line plus 8 × 400 = 3200 appended lines.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines + 1));
    std::set<Text> seen;
    // Starts at 1 to skip the design line.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].rfind("[10-3  09:05:07]  worker ", 0), 0u) << lines[i];
        ASSERT_EQ(lines[i].substr(lines[i].size() - 4), " end") << lines[i];
        // Every appended text is distinct, so a repeated line means one append was written twice.
        EXPECT_TRUE(seen.insert(lines[i]).second) << "twice: " << lines[i];
    }
}
