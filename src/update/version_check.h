// The version check: compares the running build with the one the maker publishes, flags the
// title bar's update label or installs at once (automatic updates, a forced version, or the
// running version on the maker's forced list), and restarts the gift-server search after
// too many idle checks.
#pragma once
#include <functional>

// One run of the check. On the UI thread at start-up, on a worker on every update tick; it
// may load the update window modally and end the program.
void check_for_update();
// update_button: opens the update window when the label is flagged, else logs that there is
// none.
void on_update_button_clicked();
// The flag the button reads: the update label is shown once flagged.
bool update_label_flagged();

// The body of the gift-server search worker, run on a new detached thread when the idle
// count passes 3. Set by the gift lottery; while unset the restart only logs.
void set_gift_server_restart(std::function<void()> connect_gift_server_thread);

// Connects the start-up step, the update timer's worker and the update button.
void install_version_check();
