/*
 * Works with the X server through Qt's own xcb connection to serve helper windows such as a drop
 * shadow. It tests for a compositing manager, makes a helper override-redirect and keeps it off
 * taskbars, and reads how the window manager shows an owner's frame. It then places and stacks the
 * helper by that frame in device pixels. Every entry point does nothing, or answers empty, when Qt
 * is not on xcb. Atom lookups are cached in statics on first use.
 */
#include "platform/gui/helper_window.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {
// xcb replies are malloc'ed; Reply frees them with std::free, and a null reply needs no freeing.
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
    // only_if_exists is 0, so the server creates a missing atom; NONE comes back only when there
    // is no reply.
    auto r = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The parent of a window and the root it stands on; 0s when the server does not answer.
std::pair<xcb_window_t, xcb_window_t> parent_and_root(xcb_connection_t* c, xcb_window_t w) {
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    return tree ? std::pair{tree->parent, tree->root} : std::pair<xcb_window_t, xcb_window_t>{0, 0};
}

// Up from a window to the one that stands on the root: its frame under a window manager.
// 0 when the server does not answer or the window stands on another root.
xcb_window_t top_level(xcb_connection_t* c, xcb_window_t w, xcb_window_t root) {
    // The walk stops after 16 steps and answers 0, so a nesting deeper than that counts as having
    // no top level.
    for (int depth = 0; depth < 16; ++depth) {
        const auto [parent, window_root] = parent_and_root(c, w);
        // A parent of 0 means either no reply or that w is the root itself, so top_level of the
        // root is 0.
        if (!parent || window_root != root) return 0;
        if (parent == root) return w;
        w = parent;
    }
    return 0;
}

xcb_window_t root_of(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

struct Atoms {
    xcb_atom_t wm_state, net_wm_state, hidden, max_vert, max_horz, fullscreen, wm_desktop, current_desktop, wm_selection;
};

const Atoms& atoms(xcb_connection_t* c) {
    // Interned once per process, using the connection of the first call. WM_S<n> is the window
    // manager's selection on screen n.
    static const Atoms a = [c] {
        Display* display = static_cast<Display*>(x11()->display());
        const std::string screen = std::to_string(display ? DefaultScreen(display) : 0);
        return Atoms{atom(c, "WM_STATE"),
                     atom(c, "_NET_WM_STATE"),
                     atom(c, "_NET_WM_STATE_HIDDEN"),
                     atom(c, "_NET_WM_STATE_MAXIMIZED_VERT"),
                     atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ"),
                     atom(c, "_NET_WM_STATE_FULLSCREEN"),
                     atom(c, "_NET_WM_DESKTOP"),
                     atom(c, "_NET_CURRENT_DESKTOP"),
                     atom(c, "WM_S" + screen)};
    }();
    return a;
}

xcb_get_property_cookie_t ask_property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name) {
    // Asks for at most 64 32-bit units (256 bytes) of any type, without deleting the property;
    // anything longer is cut off.
    return xcb_get_property(c, 0, w, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 64);
}

// A property's 32-bit values; empty when absent or of another format.
std::vector<uint32_t> values_of(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    auto r = reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!r || r->format != 32) return {};
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    // The value length is in bytes, so dividing by 4 gives the count: three atoms arrive as 12
    // bytes.
    return std::vector<uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
}

bool holds(const std::vector<uint32_t>& values, uint32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}
}  // namespace

bool desktop_composites() {
    // The offscreen platform always counts as compositing.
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
    // winId creates the native window now, after the flags are set, so the property below lands on
    // the real X window.
    const WId id = helper->winId();
    xcb_connection_t* c = connection();
    if (!c || !id) return;
    // Pagers and taskbars that list every window they see still leave this one out.
    const xcb_atom_t states[] = {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    // This replaces _NET_WM_STATE with exactly these two atoms: format 32, count 2.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(id), atom(c, "_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, 2, states);
    xcb_flush(c);
}

std::optional<TopLevelOnScreen> top_level_on_screen(QWidget* owner) {
    xcb_connection_t* c = connection();
    if (!c || !owner) return std::nullopt;
    TopLevelOnScreen on_screen;
    // internalWinId is 0 before the owner has a native window. The result then holds an empty
    // frame with seen false.
    const auto client = static_cast<xcb_window_t>(owner->window()->internalWinId());
    const xcb_window_t root = root_of(c);
    const xcb_window_t top = client ? top_level(c, client, root) : 0;
    if (!top) return on_screen;
    const Atoms& a = atoms(c);
    // One round trip for all of it.
    const auto attributes_cookie = xcb_get_window_attributes(c, top);
    const auto geometry_cookie = xcb_get_geometry(c, top);
    const auto wm_cookie = xcb_get_selection_owner(c, a.wm_selection);
    const auto wm_state_cookie = ask_property(c, client, a.wm_state);
    const auto net_state_cookie = ask_property(c, client, a.net_wm_state);
    const auto desktop_cookie = ask_property(c, client, a.wm_desktop);
    const auto current_cookie = ask_property(c, root, a.current_desktop);
    // Replies are collected only after every request has gone out, so the server answers them all
    // in one exchange.
    auto attributes = reply(xcb_get_window_attributes_reply(c, attributes_cookie, nullptr));
    auto geometry = reply(xcb_get_geometry_reply(c, geometry_cookie, nullptr));
    auto wm = reply(xcb_get_selection_owner_reply(c, wm_cookie, nullptr));
    const std::vector<uint32_t> wm_state = values_of(c, wm_state_cookie);
    const std::vector<uint32_t> net_state = values_of(c, net_state_cookie);
    const std::vector<uint32_t> desktop = values_of(c, desktop_cookie);
    const std::vector<uint32_t> current = values_of(c, current_cookie);
    // Without attributes or geometry, the default (empty frame, unseen) is returned.
    if (!attributes || !geometry) return on_screen;
    const int border = geometry->border_width;
    // X geometry leaves out the border: an 800x600 window with a 1-pixel border gives 802x602 at
    // its x,y. Because the top level's parent is the root, these are root coordinates.
    on_screen.frame = QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
    on_screen.seen = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    // Only a window manager's word counts: without one, what Qt asked for itself never happened.
    if (!wm || wm->owner == XCB_NONE) return on_screen;
    // A first WM_STATE value of 3 means iconic; a _NET_WM_DESKTOP of 0xFFFFFFFF means on every
    // desktop.
    constexpr uint32_t kIconicState = 3, kAllDesktops = 0xFFFFFFFF;
    if (!wm_state.empty() && wm_state[0] == kIconicState) on_screen.seen = false;
    if (holds(net_state, a.hidden)) on_screen.seen = false;
    // A window on desktop 2 while desktop 0 is current becomes unseen. One on 0xFFFFFFFF keeps its
    // mapped state.
    if (!desktop.empty() && !current.empty() && desktop[0] != kAllDesktops && desktop[0] != current[0])
        on_screen.seen = false;
    // Both maximised atoms are needed; a window maximised only vertically does not count.
    on_screen.maximised =
        (holds(net_state, a.max_vert) && holds(net_state, a.max_horz)) || holds(net_state, a.fullscreen);
    return on_screen;
}

void place_helper_window(QWidget* helper, const QRect& device) {
    if (!helper) return;
    // A ratio of zero or less is taken as 1, so the divisions below never divide by zero.
    const qreal ratio = helper->devicePixelRatioF() > 0 ? helper->devicePixelRatioF() : 1.0;
    // At ratio 2, device (301,151,603,403) rounds to logical (151,76,302,202), which names
    // (302,152,604,404). The exact device rectangle is therefore set on the server below.
    const QRect logical(qRound(device.x() / ratio), qRound(device.y() / ratio), qRound(device.width() / ratio),
                        qRound(device.height() / ratio));
    // Qt rounds the server's place back to this same rectangle: no tug of war over a pixel.
    if (helper->geometry() != logical) helper->setGeometry(logical);
    xcb_connection_t* c = connection();
    const auto self = static_cast<xcb_window_t>(helper->internalWinId());
    if (!c || !self) return;
    auto now = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, self), nullptr));
    // When the window already stands at the device rectangle, no request is sent, so watchers get
    // no ConfigureNotify.
    if (now && QRect(now->x, now->y, now->width, now->height) == device) return;
    const uint32_t values[] = {static_cast<uint32_t>(device.x()), static_cast<uint32_t>(device.y()),
                               static_cast<uint32_t>(device.width()), static_cast<uint32_t>(device.height())};
    xcb_configure_window(c, self, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                         XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(c);
}

void stack_below_owner(QWidget* helper, QWidget* owner) {
    xcb_connection_t* c = connection();
    if (!c || !helper || !owner || !helper->internalWinId() || !owner->window()->internalWinId()) return;
    const auto self = static_cast<xcb_window_t>(helper->internalWinId());
    const xcb_window_t root = root_of(c);
    const auto [self_parent, self_root] = parent_and_root(c, self);
    // Only a helper standing directly on the root can be stacked against a root child; a
    // reparented helper is left alone.
    if (self_parent != root || self_root != root) return;
    const xcb_window_t top = top_level(c, static_cast<xcb_window_t>(owner->window()->internalWinId()), root);
    if (!top || top == self) return;
    // Restacking where it stands already would only tell every watcher of the desktop again.
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());  // bottom first
        const int count = xcb_query_tree_children_length(tree.get());
        // The loop starts at 1 so that i-1 is always valid. It returns early when self sits
        // immediately below top.
        for (int i = 1; i < count; ++i)
            if (children[i] == top && children[i - 1] == self) return;
    }
    // Sibling plus Below puts self directly beneath top among the root's children.
    const uint32_t values[] = {top, XCB_STACK_MODE_BELOW};
    // Checked, so that a sibling gone meanwhile costs nothing but this call.
    std::free(xcb_request_check(
        c, xcb_configure_window_checked(c, self, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values)));
}
