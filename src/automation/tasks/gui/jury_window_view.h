// The jury window on the desktop (automation/tasks/jury_window.h holds the window itself).
#pragma once

class QWidget;

// Makes the window, shows it and runs its created handler. Null when the window was closed
// before its status came back.
QWidget* create_jury_window();
// Registers "JuryWindow" with the window registry.
void install_jury();
