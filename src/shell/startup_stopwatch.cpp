#include "shell/startup_stopwatch.h"

#include <mutex>

#include "common/clock.h"
#include "platform/ui_thread.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/startup.h"

namespace {
constexpr int kTickPeriod = 10;

// The start and the stop run on two detached workers, so the stop may come first. It then
// cancels the start still on its way, which would otherwise leave the timer running for good.
enum class State { kIdle, kRunning, kStoppedFirst };
std::mutex g_state_mutex;  // orders the arming and the killing; never taken by a tick
State g_state = State::kIdle;
std::atomic<bool> g_ticking{false};
std::atomic<int> g_workers_on_their_way{0};

void start_worker(void (*body)()) {
    ++g_workers_on_their_way;
    start_detached([body] {
        body();
        --g_workers_on_their_way;
    });
}

Text at_least_two_digits(int value) { return value < 10 ? "0" + int_to_text(value) : int_to_text(value); }

Text three_digits(int value) {
    if (value < 10) return "00" + int_to_text(value);
    if (value < 100) return "0" + int_to_text(value);
    return int_to_text(value);
}

Text or_default(const Text& text, const char* fallback) { return text.empty() ? Text(fallback) : text; }
}  // namespace

void start_startup_stopwatch() {
    std::lock_guard lock(g_state_mutex);
    if (g_state == State::kStoppedFirst) {
        g_state = State::kIdle;
        return;
    }
    g_stopwatch_start_ms.store(tick_ms());
    g_stopwatch_hours_text.set("00");
    g_stopwatch_minutes_text.set("00");
    g_stopwatch_seconds_text.set("00");
    g_stopwatch_ms_text.set("000");
    g_ticking.store(true);
    main_window().stopwatch_timer.set_period(kTickPeriod);
    g_state = State::kRunning;
}

void stopwatch_timer_proc() {
    if (g_ticking.load()) update_stopwatch_texts();
}

void update_stopwatch_texts() {
    std::int64_t elapsed = tick_ms() - g_stopwatch_start_ms.load();
    if (elapsed < 0) elapsed = 0;
    g_stopwatch_elapsed_ms.store(elapsed);
    StopwatchParts parts = g_stopwatch_parts.with([&](StopwatchParts& p) {
        if (elapsed < 3600000) {
            const int ms = static_cast<int>(elapsed);
            const int whole_seconds = ms / 1000;
            p.ms = ms % 1000;
            p.seconds = whole_seconds % 60;
            p.minutes = whole_seconds / 60;
            p.hours = 0;
        }  // from an hour on the parts stay as they were
        return p;
    });
    g_stopwatch_ms_text.set(three_digits(parts.ms));
    g_stopwatch_seconds_text.set(at_least_two_digits(parts.seconds));
    g_stopwatch_minutes_text.set(at_least_two_digits(parts.minutes));
    g_stopwatch_hours_text.set(at_least_two_digits(parts.hours));
}

void stop_startup_stopwatch() {
    std::lock_guard lock(g_state_mutex);
    if (g_state == State::kIdle) {
        g_state = State::kStoppedFirst;
        return;
    }
    if (g_state != State::kRunning) return;
    g_ticking.store(false);
    main_window().stopwatch_timer.set_period(0);
    g_state = State::kIdle;
}

void start_startup_stopwatch_thread() { start_startup_stopwatch(); }
void stop_startup_stopwatch_thread() { stop_startup_stopwatch(); }

Text startup_elapsed_line() {
    // Before the start worker has run the texts are still empty: that is no time at all.
    return "[启动完成] 共耗时：" + or_default(g_stopwatch_seconds_text.get(), "00") + "." +
           or_default(g_stopwatch_ms_text.get(), "000") + "秒";
}

void log_startup_elapsed() { append_log_line(startup_elapsed_line()); }

bool startup_stopwatch_workers_done() { return g_workers_on_their_way.load() == 0; }

void install_startup_stopwatch() {
    StartupHooks& h = startup_hooks();
    h.start_stopwatch = [] { start_worker(start_startup_stopwatch_thread); };
    h.stop_stopwatch = [] { start_worker(stop_startup_stopwatch_thread); };
    h.log_elapsed = log_startup_elapsed;
    main_window().hooks().on_stopwatch_tick = stopwatch_timer_proc;
}
