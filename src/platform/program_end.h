// Ending the program: the exit routine, then the end of the process, from any thread and
// also before the event loop runs.
#pragma once
#include <functional>

// Registers the routine run once when the program ends.
void on_program_end(std::function<void()> exit_routine);

// Sets the ending flag (the first caller wins; a later caller waits for the end), runs the
// exit routine once, flushes stdio and ends the process with code. Returns only when a test
// has installed a stand-in for the process end.
void end_program(int code);

// Tests: replaces the final process end; the stand-in receives the code. Passing nullptr
// restores the real end. Also clears the ending flag so that a test can end again.
void set_process_end_for_tests(std::function<void(int)> stand_in);
