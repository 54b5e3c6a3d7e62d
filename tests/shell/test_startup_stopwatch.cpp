#include <gtest/gtest.h>

#include <QTest>

#include "platform/timer.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "shell/startup_stopwatch.h"
#include "support/fake_clock.h"

namespace {
// The window's timers are made with the window: switch to manual timers before that.
const bool kManualTimers = (ManualTimers::enable(true), true);

class StartupStopwatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A start-up run before in this process may still have its pair of workers on the way.
        ASSERT_TRUE(QTest::qWaitFor(startup_stopwatch_workers_done, 30000));
        install_startup_stopwatch();
        clock->set_tick(50000);
    }
    void TearDown() override {
        if (timer().period() != 0) stop_startup_stopwatch();
    }
    static Timer& timer() { return main_window().stopwatch_timer; }
    // One tick of the 10 ms timer seeing `elapsed` since the start.
    void tick_at(std::int64_t elapsed) {
        clock->set_tick(g_stopwatch_start_ms.load() + elapsed);
        ManualTimers::advance(10);
    }
    static Text texts() {
        return g_stopwatch_hours_text.get() + ":" + g_stopwatch_minutes_text.get() + ":" +
               g_stopwatch_seconds_text.get() + "." + g_stopwatch_ms_text.get();
    }
    ScopedFakeClock clock;
};
}  // namespace

TEST_F(StartupStopwatchTest, TextsOfTheLastTickByRange) {
    struct Case {
        std::int64_t elapsed;
        const char* texts;
        const char* line;
    };
    const Case cases[] = {
        {0, "00:00:00.000", "[启动完成] 共耗时：00.000秒"},
        {45, "00:00:00.045", "[启动完成] 共耗时：00.045秒"},
        {999, "00:00:00.999", "[启动完成] 共耗时：00.999秒"},
        {1000, "00:00:01.000", "[启动完成] 共耗时：01.000秒"},
        {2345, "00:00:02.345", "[启动完成] 共耗时：02.345秒"},
        {10007, "00:00:10.007", "[启动完成] 共耗时：10.007秒"},
        {59999, "00:00:59.999", "[启动完成] 共耗时：59.999秒"},
        // From a minute on the line shows only the seconds within the minute.
        {60000, "00:01:00.000", "[启动完成] 共耗时：00.000秒"},
        {61234, "00:01:01.234", "[启动完成] 共耗时：01.234秒"},
        {3599999, "00:59:59.999", "[启动完成] 共耗时：59.999秒"},
    };
    for (const Case& c : cases) {
        start_startup_stopwatch();
        ASSERT_EQ(timer().period(), 10);
        tick_at(c.elapsed);
        EXPECT_EQ(g_stopwatch_elapsed_ms.load(), c.elapsed);
        EXPECT_EQ(texts(), c.texts) << c.elapsed;
        EXPECT_EQ(startup_elapsed_line(), c.line) << c.elapsed;
        stop_startup_stopwatch();
        EXPECT_EQ(timer().period(), 0);
    }
}

TEST_F(StartupStopwatchTest, FromAnHourOnTheTextsStayAsTheyWere) {
    start_startup_stopwatch();
    tick_at(3599999);
    tick_at(3600000);
    EXPECT_EQ(g_stopwatch_elapsed_ms.load(), 3600000);
    EXPECT_EQ(texts(), "00:59:59.999");
    tick_at(7265432);
    EXPECT_EQ(texts(), "00:59:59.999");
}

TEST_F(StartupStopwatchTest, StartResetsTheTextsAndNoTickReadsZero) {
    start_startup_stopwatch();
    tick_at(2345);
    stop_startup_stopwatch();
    start_startup_stopwatch();
    EXPECT_EQ(texts(), "00:00:00.000");
    EXPECT_EQ(g_stopwatch_start_ms.load(), 52345);
    stop_startup_stopwatch();
    EXPECT_EQ(startup_elapsed_line(), "[启动完成] 共耗时：00.000秒");
    // Texts never set (the start's worker has not run yet) read as no time either.
    g_stopwatch_seconds_text.clear();
    g_stopwatch_ms_text.clear();
    EXPECT_EQ(startup_elapsed_line(), "[启动完成] 共耗时：00.000秒");
}

TEST_F(StartupStopwatchTest, AfterTheStopTheTextsNoLongerChange) {
    start_startup_stopwatch();
    tick_at(1500);
    stop_startup_stopwatch();
    tick_at(4000);
    stopwatch_timer_proc();  // a tick already on its way when the timer was killed
    EXPECT_EQ(texts(), "00:00:01.500");
}

TEST_F(StartupStopwatchTest, AStopThatOvertakesItsStartKeepsTheTimerOff) {
    stop_startup_stopwatch();
    start_startup_stopwatch();
    EXPECT_EQ(timer().period(), 0);
    // The next start-up pair works again.
    start_startup_stopwatch();
    EXPECT_EQ(timer().period(), 10);
    stop_startup_stopwatch();
    EXPECT_EQ(timer().period(), 0);
}

TEST_F(StartupStopwatchTest, TheSequenceHooksArmAndKillFromWorkersAndLogTheLine) {
    log_box().reset_for_tests();
    StartupHooks& h = startup_hooks();
    h.start_stopwatch();
    ASSERT_TRUE(QTest::qWaitFor([] { return timer().period() == 10; }, 5000));
    tick_at(2345);
    h.stop_stopwatch();
    ASSERT_TRUE(QTest::qWaitFor([] { return timer().period() == 0; }, 5000));
    h.log_elapsed();
    const Text line = "[10-3  09:05:07]  [启动完成] 共耗时：02.345秒\r\n";
    const Text log = log_box().text();
    ASSERT_GE(log.size(), line.size());
    EXPECT_EQ(log.substr(log.size() - line.size()), line);
}
