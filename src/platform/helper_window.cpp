#include "platform/helper_window.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* r) {
    return Reply<T>(r, &std::free);
}

QNativeInterface::QX11Application* x11() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
}

xcb_connection_t* connection() {
    QNativeInterface::QX11Application* x = x11();
    return x ? x->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
    auto r = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The parent of a window and the root it stands on; 0s when the server does not answer.
std::pair<xcb_window_t, xcb_window_t> parent_and_root(xcb_connection_t* c, xcb_window_t w) {
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    return tree ? std::pair{tree->parent, tree->root} : std::pair<xcb_window_t, xcb_window_t>{0, 0};
}
}  // namespace

bool desktop_composites() {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return true;
    xcb_connection_t* c = connection();
    if (!c) return false;
    // Asked at every move of an owner: one round trip, the atom once per process.
    static const xcb_atom_t selection = [c] {
        Display* display = static_cast<Display*>(x11()->display());
        return atom(c, "_NET_WM_CM_S" + std::to_string(display ? DefaultScreen(display) : 0));
    }();
    if (selection == XCB_ATOM_NONE) return false;
    auto owner = reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

void make_helper_window(QWidget* helper) {
    // Override-redirect: a managed window would be framed, placed, listed and, as a transient
    // of its owner, stacked above it by the window manager.
    helper->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    helper->setAttribute(Qt::WA_ShowWithoutActivating);
    helper->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    helper->setAttribute(Qt::WA_QuitOnClose, false);
    const WId id = helper->winId();
    xcb_connection_t* c = connection();
    if (!c || !id) return;
    // Pagers and taskbars that list every window they see still leave this one out.
    const xcb_atom_t states[] = {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(id), atom(c, "_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, 2, states);
    xcb_flush(c);
}

void stack_below_owner(QWidget* helper, QWidget* owner) {
    xcb_connection_t* c = connection();
    if (!c || !helper || !owner || !helper->internalWinId() || !owner->window()->internalWinId()) return;
    const auto self = static_cast<xcb_window_t>(helper->internalWinId());
    const auto [self_parent, root] = parent_and_root(c, self);
    if (!root || self_parent != root) return;
    // Up from the owner to the window that stands on the root: its frame under a window manager.
    auto top = static_cast<xcb_window_t>(owner->window()->internalWinId());
    for (int depth = 0; depth < 16; ++depth) {
        const auto [parent, owner_root] = parent_and_root(c, top);
        if (!parent || owner_root != root) return;
        if (parent == root) break;
        top = parent;
    }
    if (top == self) return;
    const uint32_t values[] = {top, XCB_STACK_MODE_BELOW};
    // Checked, so that a sibling gone meanwhile costs nothing but this call.
    std::free(xcb_request_check(
        c, xcb_configure_window_checked(c, self, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values)));
}
