// Window operations of the kit: opening and closing animation, system move by a title bar.
#pragma once
#include <functional>

class QWidget;

// Animates the window: action 1 shows it (a short fade in), action 2 hides it. Never runs
// a nested event loop; the visible flag is final when the call returns.
void animate_window(QWidget* window, int effect, int action);
// Tests: records each (effect, action) pair; nullptr stops recording.
void set_animation_recorder(std::function<void(int effect, int action)> recorder);

// Makes pressing the left button on handle move window: the system move loop where the
// platform has one, else a drag of our own.
void begin_window_move(QWidget* window);
void install_drag_fallback(QWidget* handle, QWidget* window);

// Keeps a top-level window where it stands when Qt makes its native window anew (as it does
// when a view drawn through OpenGL first joins a window drawn in software): wherever the
// window has been moved to, by the program, the user or the window manager, counts as its
// chosen place, which a new native window takes over.
void keep_window_place(QWidget* window);
