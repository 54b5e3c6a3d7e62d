// The user-info refresh: the account's details fetched from the site, logged and shown on
// the main page. A reply that refuses the session (no face address, code -101) marks it
// invalid; a first request that got no answer, or the server's own failure, leaves it as it was.
#pragma once

class MainWindow;

void fetch_user_info();
void fetch_user_info_thread();
// Connects the refresh to the main window's label, timer and start-up sequence.
void install_user_info_handlers(MainWindow& window);
