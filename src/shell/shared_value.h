// A value shared between the UI thread and workers: readers copy it out under its lock,
// writers replace it whole. No lock is ever held across a request or the event pump.
#pragma once
#include <mutex>
#include <utility>

template <typename T>
class Shared {
public:
    Shared() = default;
    explicit Shared(T value) : value_(std::move(value)) {}
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    void clear() { set(T{}); }
    // Runs fn on the value under the lock; fn must not log, request or pump.
    template <typename F>
    auto with(F&& fn) -> decltype(fn(std::declval<T&>())) {
        std::lock_guard lock(mutex_);
        return fn(value_);
    }
    template <typename F>
    auto with(F&& fn) const -> decltype(fn(std::declval<const T&>())) {
        std::lock_guard lock(mutex_);
        return fn(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};
