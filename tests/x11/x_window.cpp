/*
 * Asks the X server directly, over the xcb connection Qt already holds, so tests see the server's
 * own idea of mapping, placement and stacking rather than Qt's. When there is no X11 connection or
 * a reply fails, the queries give an empty rectangle, false or 0. Replies sit in Reply so
 * std::free releases them.
 */
#include "x11/x_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {
// Null when the application is not running on X11, which every caller checks first.
xcb_connection_t* connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Takes the root of the first screen listed in the connection setup.
xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root; }

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* r) {
    return Reply<T>(r, &std::free);
}
}  // namespace

bool wait_until(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more so a condition that turns true right at the deadline still counts.
    return done();
}

QRect x_geometry(WId window) {
    xcb_connection_t* c = connection();
    if (!c || !window) return {};
    auto id = static_cast<xcb_window_t>(window);
    auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    // Translating the window's origin to the root gives its place on screen even when a window
    // manager has reparented it into a frame.
    auto place = reply(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root(), 0, 0), nullptr));
    if (!geometry || !place) return {};
    return QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
}

bool x_viewable(WId window) {
    xcb_connection_t* c = connection();
    if (!c || !window) return false;
    auto attributes = reply(xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(window)), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool x_stacked_above(WId a, WId b) {
    xcb_connection_t* c = connection();
    if (!c) return false;
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, root()), nullptr));
    if (!tree) return false;
    // Children come bottom first.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    int at_a = -1, at_b = -1;
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (children[i] == a) at_a = i;
        if (children[i] == b) at_b = i;
    }
    // Only direct children of the root are found, so a reparented client window gives false unless
    // its frame from x_top_level_of is passed.
    return at_a >= 0 && at_b >= 0 && at_a > at_b;
}

WId x_window_at(QPoint global) {
    xcb_connection_t* c = connection();
    if (!c) return 0;
    auto hit = reply(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, root(), root(), static_cast<int16_t>(global.x()), static_cast<int16_t>(global.y())),
        nullptr));
    // child is the root's child holding the point, or 0 over bare root.
    return hit ? hit->child : 0;
}

WId x_top_level_of(QWidget* widget) {
    xcb_connection_t* c = connection();
    if (!c || !widget) return 0;
    xcb_window_t w = static_cast<xcb_window_t>(widget->window()->winId());
    for (;;) {
        auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        // Stops at the ancestor whose parent is the root, the window manager's frame when there is
        // one.
        if (!tree || tree->parent == tree->root) return w;
        w = tree->parent;
    }
}

void x_move(WId window, QPoint to) {
    xcb_connection_t* c = connection();
    if (!c || !window) return;
    const uint32_t values[] = {static_cast<uint32_t>(to.x()), static_cast<uint32_t>(to.y())};
    xcb_configure_window(c, static_cast<xcb_window_t>(window), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    // Flushed so the request goes out now instead of waiting in xcb's buffer.
    xcb_flush(c);
}
