// The X server's own view of the program's windows, read over Qt's connection to it.
#pragma once
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>

// Runs the event loop until done() holds or ms pass; the final answer of done().
bool wait_until(const std::function<bool()>& done, int ms);

// Where the server has the window (on the root window) and its size.
QRect x_geometry(WId window);
// Whether the window is mapped and all its ancestors are.
bool x_viewable(WId window);
// Whether top-level window a lies above top-level window b.
bool x_stacked_above(WId a, WId b);
// The top-level window the server shows at a point of the screen (0 when none).
WId x_window_at(QPoint global);
// The top-level window that holds a widget, as the server sees it.
WId x_top_level_of(QWidget* widget);
// Moves a window from outside the program, as a window manager or a user's drag does.
void x_move(WId window, QPoint to);
