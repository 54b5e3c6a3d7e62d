// Timers with the run time's rules: period 0 stops, setting a period restarts, the first
// tick comes one full period later, ticks run on the UI thread. Precise, not coarse.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

class Timer {
public:
    // Construct on the UI thread.
    explicit Timer(std::function<void()> on_tick = {});
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void set_handler(std::function<void()> on_tick);
    // Any thread: the period is visible at once; the change reaches the UI thread's timer.
    void set_period(int ms);
    int period() const { return period_.load(); }

    // Runs the handler as a tick would (the manual scheduler and the Qt timer call it).
    void tick();

private:
    friend class ManualTimers;
    void apply_on_ui(int ms);
    std::atomic<int> period_{0};
    std::function<void()> handler_;
    QTimer* qt_timer_ = nullptr;
    std::int64_t next_due_ = 0;  // manual scheduler only
};

// Tests: when switched on before timers are made, timers do not run by themselves; advance()
// moves a virtual time forward and fires every tick that falls due, in time order.
class ManualTimers {
public:
    static void enable(bool on);
    static bool enabled();
    static void advance(std::int64_t ms);
    static std::int64_t now();
};
