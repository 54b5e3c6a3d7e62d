// The spine of the process: the program-wide state, the identity values, the main window
// and the message loop.
#pragma once

// Runs after the run time's preparation (QApplication, UI thread, paths); returns 0 when
// the message loop returns.
int program_entry();
void start_gdiplus();
int run_startup();

// The run time's preparation done by main: records the UI thread and the run directory,
// makes it the current directory, sets up how a fatal error is told before the crash
// handler is registered, and gives the application its font and icon.
void prepare_run_time(const char* argv0);
