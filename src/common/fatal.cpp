#include "common/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_handler_mutex;
FatalHandler g_handler;
std::atomic<bool> g_ending{false};
}  // namespace

FatalHandler set_fatal_handler(FatalHandler handler) {
    std::lock_guard lock(g_handler_mutex);
    FatalHandler old = std::move(g_handler);
    g_handler = std::move(handler);
    return old;
}

void mark_program_ending() { g_ending.store(true); }
bool program_is_ending() { return g_ending.load(); }
void clear_program_ending_for_tests() { g_ending.store(false); }

void runtime_fatal(int code, const Text& message) {
    if (!program_is_ending()) {
        FatalHandler handler;
        {
            std::lock_guard lock(g_handler_mutex);
            handler = g_handler;
        }
        if (handler) handler(code, message);
        else std::fprintf(stderr, "fatal error %d: %s\n", code, message.c_str());
    }
    std::fflush(nullptr);
    std::_Exit(code);
}
