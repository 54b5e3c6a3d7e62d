#include "platform/program_end.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "common/fatal.h"

namespace {
std::mutex g_end_mutex;
std::function<void()> g_exit_routine;
std::function<void(int)> g_stand_in;
std::atomic<bool> g_ending{false};
}  // namespace

void on_program_end(std::function<void()> exit_routine) {
    std::lock_guard lock(g_end_mutex);
    g_exit_routine = std::move(exit_routine);
}

void end_program(int code) {
    std::function<void(int)> stand_in;
    std::function<void()> routine;
    {
        std::lock_guard lock(g_end_mutex);
        stand_in = g_stand_in;
        routine = g_exit_routine;
    }
    if (g_ending.exchange(true)) {
        if (stand_in) return;
        // Another thread is ending the process; wait for it.
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    mark_program_ending();
    if (routine) routine();
    std::fflush(nullptr);
    if (stand_in) {
        stand_in(code);
        return;
    }
    std::_Exit(code);
}

void set_process_end_for_tests(std::function<void(int)> stand_in) {
    std::lock_guard lock(g_end_mutex);
    g_stand_in = std::move(stand_in);
    g_ending.store(false);
    clear_program_ending_for_tests();
}
