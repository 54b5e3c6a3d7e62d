// Registration of the informational windows, one routine per file; install_about_windows
// calls them.
#pragma once

void register_about_and_donate_windows();
void register_sponsor_list_window();
void register_changelog_window();
