// Windows that only decorate another one (a drop shadow): shown only where the desktop can
// keep them translucent and below their owner, and kept out of the window manager's way.
#pragma once

class QWidget;

// Whether a translucent helper window can be shown at all: on X only while a compositing
// manager owns the screen's _NET_WM_CM_S<n> selection (without one, the server and the
// window managers show a translucent window's clear pixels as black); never on Wayland,
// where a window cannot place itself; always offscreen.
bool desktop_composites();

// Keeps a helper window that has no native window yet out of taskbars, pagers and the
// window manager's stacking rules: the window manager never sees it, and it names no owner.
void make_helper_window(QWidget* helper);

// Puts the helper directly below the top-level X window that holds its owner (the window
// manager's frame, where there is one).
void stack_below_owner(QWidget* helper, QWidget* owner);
