#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "common/fatal.h"
#include "platform/program_end.h"
#include "platform/ui_thread.h"

TEST(ProgramEnd, FromAWorkerWhileTheUiThreadIsBlocked) {
    EXPECT_EXIT(
        {
            on_program_end([] { std::fputs("exit routine ran\n", stderr); });
            start_detached([] { end_program(0); });
            std::this_thread::sleep_for(std::chrono::seconds(30));  // a UI thread stuck in a request
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(0), "exit routine ran");
}

namespace {
// The worker ends first: the routine holds its end until this thread is about to call too.
// However late the second call then comes, the first caller's code must win.
void end_from_two_threads() {
    std::promise<void> routine_running;
    std::promise<void> second_call;
    std::shared_future<void> second_called = second_call.get_future().share();
    on_program_end([&routine_running, second_called] {
        std::fputs("routine\n", stderr);
        routine_running.set_value();
        second_called.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // time to enter the call
    });
    start_detached([] { end_program(0); });
    if (routine_running.get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready) std::_Exit(8);
    second_call.set_value();
    end_program(3);  // waits for the first caller's end
    std::_Exit(7);
}
}  // namespace

TEST(ProgramEnd, TheExitRoutineRunsOnceWhenTwoThreadsEnd) {
    EXPECT_EXIT(end_from_two_threads(), ::testing::ExitedWithCode(0), "^routine\n$");
}

TEST(ProgramEnd, AnExceptionEscapingAWorkerReachesTheFatalError) {
    EXPECT_EXIT(
        {
            set_fatal_handler([](int, const Text& message) {
                std::fprintf(stderr, "handled: %s\n", message.c_str());
                std::_Exit(12);
            });
            start_detached([] { throw std::runtime_error("boom"); });
            std::this_thread::sleep_for(std::chrono::seconds(30));
        },
        ::testing::ExitedWithCode(12), "boom");
}

TEST(ProgramEnd, TheStandInReceivesTheCode) {
    int ended_with = -1, routine_runs = 0;
    on_program_end([&] { ++routine_runs; });
    set_process_end_for_tests([&](int code) { ended_with = code; });
    end_program(0);
    end_program(0);  // already ending: nothing more
    EXPECT_EQ(ended_with, 0);
    EXPECT_EQ(routine_runs, 1);
    set_process_end_for_tests(nullptr);
    on_program_end(nullptr);
}
