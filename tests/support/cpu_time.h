// CPU time of the calling thread: bounds on a reader's cost that a busy machine cannot break.
#pragma once
#include <time.h>

#include <chrono>

inline std::chrono::duration<double> thread_cpu_time() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::duration<double>(static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9);
}
