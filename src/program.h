// The whole program as main runs it: every subsystem connected to the main window and the
// start-up sequence before the window loads.
#pragma once

// After the run time's preparation (prepare_run_time), before program_entry.
void install_program();
