// Windows that only decorate another one (a drop shadow): shown only where the desktop can
// keep them translucent and below their owner, and kept out of the window manager's way.
#pragma once
#include <optional>

#include <QRect>

class QWidget;

// Whether a translucent helper window can be shown at all: on X only while a compositing
// manager owns the screen's _NET_WM_CM_S<n> selection (without one, the server and the
// window managers show a translucent window's clear pixels as black); never on Wayland,
// where a window cannot place itself; always offscreen.
bool desktop_composites();

// Keeps a helper window that has no native window yet out of taskbars, pagers and the
// window manager's stacking rules: the window manager never sees it, and it names no owner.
void make_helper_window(QWidget* helper);

// What the X server shows of the top-level X window that holds a window (the window
// manager's frame, where there is one): where it stands, in device pixels of the root
// window; whether it is seen at all (mapped, and neither iconic, hidden nor on another
// workspace by the window manager's word); whether the window manager maximised it. No
// value where there is no X server: Qt's own view of the window is all there is.
struct TopLevelOnScreen {
    QRect frame;
    bool seen = false;
    bool maximised = false;
};
std::optional<TopLevelOnScreen> top_level_on_screen(QWidget* owner);

// Puts a shown helper window at a rectangle of device pixels of the root window, which at a
// fractional or odd device pixel ratio a logical geometry cannot always name.
void place_helper_window(QWidget* helper, const QRect& device);

// Puts the helper directly below the top-level X window that holds its owner (the window
// manager's frame, where there is one), unless it stands there already.
void stack_below_owner(QWidget* helper, QWidget* owner);
