#include "common/clock.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace {
class SystemClock final : public Clock {
public:
    DateTime now_local() override {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    }
    std::int64_t tick_ms() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
};

SystemClock g_system_clock;
std::mutex g_clock_mutex;
std::shared_ptr<Clock> g_installed;
std::atomic<Clock*> g_current{&g_system_clock};
}  // namespace

Clock& program_clock() { return *g_current.load(); }

void set_program_clock(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(g_clock_mutex);
    // The previous fake is kept alive until the next swap so that a concurrent reader
    // that already holds the pointer never sees it freed.
    static std::shared_ptr<Clock> retired;
    retired = g_installed;
    g_installed = std::move(clock);
    g_current.store(g_installed ? g_installed.get() : &g_system_clock);
}
