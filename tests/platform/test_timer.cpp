/*
 * Tests Timer mostly in manual mode, where ManualTimers::advance moves the clock and ticks happen
 * during that call. The last test uses real time: it pumps the Qt event loop to check that ticks
 * come on the UI thread and that a period of zero stops them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <thread>

#include "platform/timer.h"

namespace {
// Turns manual mode off on scope exit, even when an assertion fails, so later tests get real
// timers.
struct ManualMode {
    ManualMode() { ManualTimers::enable(true); }
    ~ManualMode() { ManualTimers::enable(false); }
};
}  // namespace

TEST(Timer, FirstTickOneFullPeriodAfterStart) {
    ManualMode manual;
    int ticks = 0;
    Timer t([&] { ++ticks; });
    t.set_period(1000);
    ManualTimers::advance(999);
    EXPECT_EQ(ticks, 0);
    ManualTimers::advance(1);
    EXPECT_EQ(ticks, 1);
    ManualTimers::advance(3000);
    // The ticks come at 1000, 2000, 3000 and 4000: four in all.
    EXPECT_EQ(ticks, 4);
}

TEST(Timer, ZeroStopsAndSettingAPeriodRestartsTheCount) {
    ManualMode manual;
    int ticks = 0;
    Timer t([&] { ++ticks; });
    t.set_period(1000);
    ManualTimers::advance(600);
    t.set_period(1000);  // restart: the next tick is a full period from here
    // 1200 ms have passed since the first start but only 600 since the restart, so there is no
    // tick yet.
    ManualTimers::advance(600);
    EXPECT_EQ(ticks, 0);
    ManualTimers::advance(400);
    EXPECT_EQ(ticks, 1);
    t.set_period(0);
    ManualTimers::advance(10000);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(t.period(), 0);
}

TEST(Timer, AHandlerMayStopItsOwnTimer) {
    ManualMode manual;
    int ticks = 0;
    Timer t;
    t.set_handler([&] {
        ++ticks;
        t.set_period(0);
    });
    t.set_period(10);
    // Without the stop inside the handler, 100 ms at a period of 10 would give ten ticks.
    ManualTimers::advance(100);
    EXPECT_EQ(ticks, 1);
}

TEST(Timer, RealTimerTicksOnTheUiThreadAndZeroNeverBusyFires) {
    int ticks = 0;
    std::thread::id tick_thread;
    Timer t([&] {
        ++ticks;
        tick_thread = std::this_thread::get_id();
    });
    // Set from a worker: the change is handed to the UI thread.
    std::thread([&] { t.set_period(20); }).join();
    // The new period can be read back as soon as the worker is done.
    EXPECT_EQ(t.period(), 20);
    QElapsedTimer clock;
    clock.start();
    while (ticks < 2 && clock.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GE(ticks, 2);
    EXPECT_EQ(tick_thread, std::this_thread::get_id());
    t.set_period(0);
    int stopped_at = ticks;
    clock.restart();
    while (clock.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ticks, stopped_at);
}
