// A clock that returns scripted readings: each now_local() call takes the next date-time
// (the last one repeats), and tick_ms() returns a value the test sets.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "common/clock.h"

class FakeClock : public Clock {
public:
    explicit FakeClock(std::vector<DateTime> readings = {DateTime{2019, 10, 3, 9, 5, 7}}) : readings_(std::move(readings)) {}
    DateTime now_local() override {
        std::lock_guard lock(mutex_);
        DateTime t = readings_[next_ < readings_.size() ? next_ : readings_.size() - 1];
        ++next_;
        return t;
    }
    std::int64_t tick_ms() override { return tick_.load(); }
    void set_tick(std::int64_t ms) { tick_.store(ms); }
    std::size_t readings_taken() const {
        std::lock_guard lock(mutex_);
        return next_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<DateTime> readings_;
    std::size_t next_ = 0;
    std::atomic<std::int64_t> tick_{0};
};

// Installs a fake clock for the life of the object.
class ScopedFakeClock {
public:
    explicit ScopedFakeClock(std::vector<DateTime> readings = {DateTime{2019, 10, 3, 9, 5, 7}})
        : clock_(std::make_shared<FakeClock>(std::move(readings))) {
        set_program_clock(clock_);
    }
    ~ScopedFakeClock() { set_program_clock(nullptr); }
    FakeClock& operator*() { return *clock_; }
    FakeClock* operator->() { return clock_.get(); }

private:
    std::shared_ptr<FakeClock> clock_;
};
