// The routes of a fatal error that the platform provides: an exception escaping any thread
// becomes the program's fatal error, and until the crash handler is registered a fatal error
// is told on stderr and, on the UI thread with the application present, in a message box.
#pragma once

// Idempotent; called by the run time's preparation and by the crash handler's registration.
void install_fatal_error_routes();
