/*
 * Budgets what gift-server messages may cause, on the clock's tick. Each join or log line first
 * asks its RateWindow; a refusal is counted under the shared mutex, and the first drop starts the
 * report timer. Each tick logs and clears the counts, and a tick with nothing counted stops the
 * timer again.
 */
#include "automation/lottery/gift_server_limits.h"

#include <cstdint>
#include <deque>
#include <mutex>

#include "common/clock.h"
#include "platform/timer.h"
#include "shell/log_box.h"

namespace {

// At most `limit` events in any 1,000 ms of the clock's tick.
class RateWindow {
public:
    explicit RateWindow(std::size_t limit) : limit_(limit) {}
    // Times a full second old or more are dropped first. With a limit of 5 and events at 0, 100,
    // 200, 300 and 400, a take at 999 is refused, while one at 1000 pops the 0 and is taken.
    bool take(std::int64_t now) {
        while (!times_.empty() && now - times_.front() >= 1000) times_.pop_front();
        if (times_.size() >= limit_) return false;
        times_.push_back(now);
        return true;
    }
    void clear() { times_.clear(); }

private:
    const std::size_t limit_;
    std::deque<std::int64_t> times_;
};

// One mutex guards both windows and both counters.
struct Limits {
    std::mutex mutex;
    RateWindow joins{kGiftServerJoinsPerSecond};
    RateWindow lines{kGiftServerLinesPerSecond};
    long long dropped_joins = 0;
    long long dropped_lines = 0;
};

Limits& limits() {
    static Limits l;
    return l;
}

void report_drops();

// Runs while drops come: each tick reports the minute behind it; a quiet minute stops it.
Timer& report_timer() {
    static Timer* timer = new Timer(report_drops);  // never destroyed, like the main window's
    return *timer;
}

// The counters are read and zeroed under the lock, but the line is logged after it is released.
void report_drops() {
    long long joins = 0, lines = 0;
    {
        Limits& l = limits();
        std::lock_guard lock(l.mutex);
        joins = l.dropped_joins;
        lines = l.dropped_lines;
        l.dropped_joins = l.dropped_lines = 0;
    }
    // A minute without drops stops the timer; the next drop starts it again.
    if (joins == 0 && lines == 0) {
        report_timer().set_period(0);
        return;
    }
    append_log_line("[抽奖线程] 礼物服务器消息过多，近一分钟已丢弃 " + int_to_text(joins) + " 次抽奖、" +
                    int_to_text(lines) + " 行日志");
}

// The member pointer picks which counter rises. The timer is started only when stopped, so a drop
// never pushes back a report already due.
void count_drop(long long Limits::*counter) {
    {
        Limits& l = limits();
        std::lock_guard lock(l.mutex);
        ++(l.*counter);
    }
    if (report_timer().period() == 0) report_timer().set_period(kGiftServerDropReportMs);
}

}  // namespace

bool take_gift_server_join() {
    bool taken = false;
    {
        Limits& l = limits();
        std::lock_guard lock(l.mutex);
        taken = l.joins.take(tick_ms());
    }
    // count_drop takes the same mutex, which is not recursive, so it has to run after the lock
    // above is released.
    if (!taken) count_drop(&Limits::dropped_joins);
    return taken;
}

void log_from_gift_server(const Text& line) {
    bool taken = false;
    {
        Limits& l = limits();
        std::lock_guard lock(l.mutex);
        taken = l.lines.take(tick_ms());
    }
    if (taken) append_log_line(line);
    else count_drop(&Limits::dropped_lines);
}

// Clears the recent times, so earlier traffic no longer counts against the budget, and drops any
// count not yet reported, stopping its timer.
void reset_gift_server_limits() {
    {
        Limits& l = limits();
        std::lock_guard lock(l.mutex);
        l.joins.clear();
        l.lines.clear();
        l.dropped_joins = l.dropped_lines = 0;
    }
    report_timer().set_period(0);
}
