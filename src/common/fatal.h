// The program's fatal error: checked list access and similar faults end here. The crash
// handler registers itself; before that the fault is told (stderr, a notice) and the process
// ends with code 1.
#pragma once
#include <functional>
#include "common/text.h"

using FatalHandler = std::function<void(int code, const Text& message)>;

// Installs the handler called by runtime_fatal (from any thread). Returns the previous one.
FatalHandler set_fatal_handler(FatalHandler handler);

// How a fault is told while no handler is registered (the platform shows it); without one
// the code and the text go to stderr as they are.
void set_unhandled_fatal_notice(FatalHandler notice);

// Reaches the handler at the fault; never returns. With no handler the notice tells of it
// and the process ends with code 1; when the handler returns (a test stood in for the end),
// the process ends with the code.
[[noreturn]] void runtime_fatal(int code, const Text& message);

// Set once the program is ending: a fatal error after that ends the process at once with
// no report (a worker that finds a list just emptied by the exit routine).
void mark_program_ending();
bool program_is_ending();
// Tests that end the program through a stand-in clear the flag again.
void clear_program_ending_for_tests();
