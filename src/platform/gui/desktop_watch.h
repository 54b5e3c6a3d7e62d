// What the desktop does to the windows on the program's screen behind the program's back: a
// window manager hiding, iconifying or restacking a frame, a workspace switch, a compositing
// manager starting or ending. Qt tells only of what happens to its own windows.
#pragma once
#include <functional>

class QObject;

// Calls changed on the UI thread, once for each burst of such events, until context goes.
// Nothing where there is no X server.
void on_desktop_change(QObject* context, std::function<void()> changed);
