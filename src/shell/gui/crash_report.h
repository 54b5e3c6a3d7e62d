// The crash report and restart: once registered by the start-up sequence, every fatal error
// writes a Crashdump file with the error and the whole log into the run directory, starts
// the program again and ends this process.
#pragma once
#include <string>

#include "common/text.h"

// The fatal-error handler; text may be absent. Runs on the thread that hit the error.
// Returns only when a test stood in for the end of the process.
void handle_runtime_error(int code, const Text* text);
// Writes the report, starts the new instance and ends the program (the same return rule).
void write_crash_dump_and_restart(int code, const Text& text);
Text copy_text_or_empty(const Text* text);

// The report's native path for a local date and time: "Crashdump" + date-time text + ".txt"
// in the run directory, the name in UTF-8.
std::string crash_dump_path(const DateTime& t);
// What the restart starts, in the run directory: the executable this process was started from.
std::string restart_program_path();

// Registers handle_runtime_error for fatal errors and for exceptions that escape any thread.
void install_crash_handler();
// Makes install_crash_handler the first step of the start-up sequence.
void install_crash_report();
