/*
 * Runs each Timer either on a precise QTimer that the timer owns or, when ManualTimers is switched
 * on before construction, from a process-wide list driven by virtual time. The mode is fixed per
 * timer when it is built: switching later affects only new timers. All manual state (the list, the
 * virtual now and each next_due_) is guarded by one recursive mutex.
 */
#include "platform/timer.h"

#include <QTimer>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/ui_thread.h"

namespace {
std::atomic<bool> g_manual{false};
std::recursive_mutex g_manual_mutex;
std::vector<Timer*> g_manual_timers;
std::int64_t g_manual_now = 0;
}  // namespace

Timer::Timer(std::function<void()> on_tick) : handler_(std::move(on_tick)) {
    if (g_manual.load()) {
        std::lock_guard lock(g_manual_mutex);
        g_manual_timers.push_back(this);
        return;
    }
    qt_timer_ = new QTimer();
    qt_timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(qt_timer_, &QTimer::timeout, [this] { tick(); });
}

Timer::~Timer() {
    if (qt_timer_) {
        qt_timer_->stop();
        delete qt_timer_;
    } else {
        std::lock_guard lock(g_manual_mutex);
        g_manual_timers.erase(std::remove(g_manual_timers.begin(), g_manual_timers.end(), this), g_manual_timers.end());
    }
}

void Timer::set_handler(std::function<void()> on_tick) { handler_ = std::move(on_tick); }

void Timer::set_period(int ms) {
    if (ms < 0) ms = 0;
    period_.store(ms);
    if (!qt_timer_) {
        std::lock_guard lock(g_manual_mutex);
        // Counted from the current virtual time, so the first tick comes one full period later; a
        // period of 0 keeps the timer out of every advance().
        next_due_ = g_manual_now + ms;
        return;
    }
    // Off the UI thread the change is posted to the QTimer itself, so it runs on that timer's
    // thread and is dropped if the QTimer is deleted first.
    if (is_ui_thread()) apply_on_ui(ms);
    else post_to(qt_timer_, [this, ms] { apply_on_ui(ms); });
}

void Timer::apply_on_ui(int ms) {
    if (ms == 0) qt_timer_->stop();  // a QTimer started with 0 would fire on every loop pass
    else qt_timer_->start(ms);
}

void Timer::tick() {
    if (handler_) handler_();
}

void ManualTimers::enable(bool on) { g_manual.store(on); }
bool ManualTimers::enabled() { return g_manual.load(); }
std::int64_t ManualTimers::now() {
    std::lock_guard lock(g_manual_mutex);
    return g_manual_now;
}

void ManualTimers::advance(std::int64_t ms) {
    std::unique_lock lock(g_manual_mutex);
    const std::int64_t target = g_manual_now + ms;
    for (;;) {
        Timer* due = nullptr;
        for (Timer* t : g_manual_timers)
            if (t->period() > 0 && t->next_due_ <= target && (!due || t->next_due_ < due->next_due_)) due = t;
        if (!due) break;
        g_manual_now = due->next_due_;
        due->next_due_ += due->period();
        due->tick();  // the recursive lock lets a handler change periods
    }
    g_manual_now = target;
}
