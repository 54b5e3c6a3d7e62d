// The main window on the desktop (shell/main_window.h holds the window itself).
#pragma once
#include "platform/gui/tray.h"

class QWidget;

// Gives the main window its desktop: the frame, the tray icon and the login page's browser.
// Once, before the window loads (UI thread).
void install_main_window_view();
// The main window's tray icon (installs the desktop when not yet done).
TrayIcon& main_window_tray();
// The main window's frame, or null before it loads.
QWidget* main_window_widget();
