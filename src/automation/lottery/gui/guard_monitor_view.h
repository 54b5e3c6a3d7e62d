// The guard monitor on the desktop (automation/lottery/guard_monitor.h holds the window itself).
#pragma once

class QWidget;

QWidget* create_guard_monitor_window();
// Registers "GuardMonitorWindow" with the window registry.
void install_guard_monitor();
