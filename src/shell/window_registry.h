// Secondary windows by name. A button that opens a window opens one instance; a second
// click raises the open one, and its created handler does not run again.
#pragma once
#include <functional>
#include <string>
#include <vector>

class QWidget;

using WindowFactory = std::function<QWidget*()>;

// The factory builds the window and runs its created handler; the registry shows it.
void register_window(const std::string& name, WindowFactory factory);
// Loads (or raises) the window. Modal loads run the window's own loop until it closes.
// Returns false when no window of that name is known.
bool load_window(const std::string& name, bool modal = false);
// Loads the window without showing it (the created handler runs); an open window is left as it
// is, shown or not.
bool load_window_hidden(const std::string& name);
QWidget* open_window(const std::string& name);
// The names of every registered window, in name order.
std::vector<std::string> registered_windows();
