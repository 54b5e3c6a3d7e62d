// The start-up stopwatch: how long the start-up sequence took, shown in its last log line.
// A 10 ms timer of the main window ticks on the UI thread (also inside the pumps of
// UI-thread requests); the start and the stop come from workers of their own.
#pragma once
#include "common/text.h"

// Records the start, resets the texts to "00", "00", "00" and "000", arms the timer.
void start_startup_stopwatch();
// The timer's tick.
void stopwatch_timer_proc();
// Recomputes the elapsed time, its parts and the four texts.
void update_stopwatch_texts();
// Kills the timer; the texts no longer change after it.
void stop_startup_stopwatch();
// Worker bodies.
void start_startup_stopwatch_thread();
void stop_startup_stopwatch_thread();

// "[启动完成] 共耗时：" + seconds + "." + milliseconds + "秒", from the texts as the last
// tick left them.
Text startup_elapsed_line();
void log_startup_elapsed();

// True when no start or stop worker is still on its way (tests that run several start-ups in
// one process let the pair settle between them).
bool startup_stopwatch_workers_done();

// Connects the stopwatch to the start-up sequence and to the main window's timer.
void install_startup_stopwatch();
