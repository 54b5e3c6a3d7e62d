// The registry's windows (shell/window_registry.h) on the desktop.
#pragma once

#include <string>

class QWidget;

// Shows, raises and runs modal loops of registered windows as widgets (UI thread).
void install_window_display();
// The open window of that name as a widget, or null.
QWidget* open_widget(const std::string& name);
