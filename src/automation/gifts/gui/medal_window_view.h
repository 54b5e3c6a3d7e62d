// The medal window on the desktop (automation/gifts/medal_window.h holds the window itself).
#pragma once

class QWidget;

// Makes the window and its frame and runs its created handler (UI thread).
QWidget* create_medal_window();
// Registers "MedalWindow" with the window registry.
void install_medals();
