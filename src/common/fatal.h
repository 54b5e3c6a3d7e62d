// The program's fatal error: checked list access and similar faults end here. The crash
// handler registers itself; before that the process ends with the message on stderr.
#pragma once
#include <functional>
#include "common/text.h"

using FatalHandler = std::function<void(int code, const Text& message)>;

// Installs the handler called by runtime_fatal (from any thread). Returns the previous one.
FatalHandler set_fatal_handler(FatalHandler handler);

// Reaches the handler at the fault; never returns. When the handler returns (or there is
// none), the process ends with the code.
[[noreturn]] void runtime_fatal(int code, const Text& message);

// Set once the program is ending: a fatal error after that ends the process at once with
// no report (a worker that finds a list just emptied by the exit routine).
void mark_program_ending();
bool program_is_ending();
// Tests that end the program through a stand-in clear the flag again.
void clear_program_ending_for_tests();
