// A busy flag held for one scope. Taken with a single exchange, so a caller that comes in
// through the event pump (or from another thread) finds it held and turns back; let go on
// every way out of the scope that took it.
#pragma once
#include <atomic>

class BusyGuard {
public:
    explicit BusyGuard(std::atomic<int>& flag) : flag_(flag), held_(flag.exchange(1) == 0) {}
    ~BusyGuard() {
        if (held_) flag_.store(0);
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

    // False when the flag was already taken: the caller must not run.
    bool held() const { return held_; }

private:
    std::atomic<int>& flag_;
    const bool held_;
};
