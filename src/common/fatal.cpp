/*
 * Routes a fatal error to the registered handler, or else to the notice or stderr. Every path ends
 * in _Exit after flushing the C streams, so destructors and atexit functions never run.
 */
#include "common/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_handler_mutex;
FatalHandler g_handler;
FatalHandler g_notice;
std::atomic<bool> g_ending{false};

[[noreturn]] void end_now(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}
}  // namespace

FatalHandler set_fatal_handler(FatalHandler handler) {
    std::lock_guard lock(g_handler_mutex);
    FatalHandler old = std::move(g_handler);
    g_handler = std::move(handler);
    return old;
}

void set_unhandled_fatal_notice(FatalHandler notice) {
    std::lock_guard lock(g_handler_mutex);
    g_notice = std::move(notice);
}

void mark_program_ending() { g_ending.store(true); }
bool program_is_ending() { return g_ending.load(); }
void clear_program_ending_for_tests() { g_ending.store(false); }

void runtime_fatal(int code, const Text& message) {
    // Once the program is ending, neither handler nor notice runs; the process leaves with the
    // given code at once.
    if (program_is_ending()) end_now(code);
    FatalHandler handler, notice;
    {
        std::lock_guard lock(g_handler_mutex);
        // Both are copied under the lock and called outside it, so a handler that installs another
        // handler cannot deadlock.
        handler = g_handler;
        notice = g_notice;
    }
    if (handler) {
        handler(code, message);
        end_now(code);
    }
    if (notice) notice(code, message);
    else std::fprintf(stderr, "fatal error %d: %s\n", code, message.c_str());
    end_now(1);
}
