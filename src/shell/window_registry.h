// Secondary windows by name. A button that opens a window opens one instance; a second
// click raises the open one, and its created handler does not run again. The registry knows
// windows as objects; the GUI part shows them (shell/gui/window_display.h). Without it a
// window is made, its created handler runs, and nothing is shown.
#pragma once
#include <functional>
#include <string>
#include <vector>

class QObject;

using WindowFactory = std::function<QObject*()>;

// The factory builds the window and runs its created handler; the registry shows it.
void register_window(const std::string& name, WindowFactory factory);
// Loads (or raises) the window. Modal loads run the window's own loop until it closes.
// Returns false when no window of that name is known.
bool load_window(const std::string& name, bool modal = false);
// Loads the window without showing it (the created handler runs); an open window is left as it
// is, shown or not.
bool load_window_hidden(const std::string& name);
QObject* open_window(const std::string& name);
// Runs window events until the window, open on the desktop, closes (UI thread); at once when
// it is not shown.
void wait_for_window(QObject* window);
// The names of every registered window, in name order.
std::vector<std::string> registered_windows();

// How windows appear on the desktop.
struct WindowDisplay {
    std::function<void(QObject*)> made;               // a new window: it goes when closed
    std::function<void(QObject*, bool modal)> show;   // a modal show returns as it closes
    std::function<void(QObject*)> raise;              // an open window asked for again
    std::function<void(QObject*)> wait;               // until it closes, if shown
};
void set_window_display(WindowDisplay display);
