/*
 * Opens a second Xlib connection on the xcb platform and watches the root window for changes in
 * its children and its properties. Where XFixes exists, it also watches changes of the owner of
 * the compositing manager's selection. A QSocketNotifier on the connection's socket calls
 * read_events, which drains the queue and starts a single-shot zero-interval timer if any event
 * mattered. on_desktop_change connects callers to that timer's timeout. The watch is made lazily,
 * once, and parented to qApp, so the first call must come after the application exists.
 */
#include "platform/gui/desktop_watch.h"

#include <QGuiApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <string>

namespace {
// A connection of its own: what it selects on the root window (every top-level window's
// map, unmap and restacking, the root's properties) leaves Qt's own selections alone, and
// its events never reach Qt's handlers.
// The end of each burst of events is the timeout of its timer.
class DesktopWatch : public QObject {
public:
    // The function-local static runs make only once, so a null watch (not xcb, or no display)
    // stays null for the process and is never retried.
    static DesktopWatch* get() {
        static DesktopWatch* watch = make();
        return watch;
    }
    const QTimer* burst() const { return &burst_; }

private:
    static DesktopWatch* make() {
        // Off X, for example on Wayland or offscreen, there is nothing to watch, and callers of
        // on_desktop_change are never called.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
        Display* display = XOpenDisplay(nullptr);
        if (!display) return nullptr;
        return new DesktopWatch(display);
    }

    explicit DesktopWatch(Display* display) : QObject(qApp), display_(display) {
        const Window root = DefaultRootWindow(display_);
        // SubstructureNotify on the root reports map, unmap, configure, reparent and destroy
        // events for the root's children, which are the top-level frames. PropertyChange reports
        // changes to root properties such as the current workspace.
        XSelectInput(display_, root, SubstructureNotifyMask | PropertyChangeMask);
        int event_base = 0, error_base = 0;
        if (XFixesQueryExtension(display_, &event_base, &error_base)) {
            int major = 5, minor = 0;
            XFixesQueryVersion(display_, &major, &minor);
            // Without XFixes, fixes_event_ stays -1, a type no event carries, so the default case
            // never counts an event as relevant.
            fixes_event_ = event_base + XFixesSelectionNotify;
            // Screen 0, for example, gives _NET_WM_CM_S0.
            const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display_));
            XFixesSelectSelectionInput(display_, root, XInternAtom(display_, name.c_str(), False),
                                       XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                           XFixesSelectionClientCloseNotifyMask);
        }
        // The flush sends the selections to the server before any event is awaited.
        XFlush(display_);
        burst_.setSingleShot(true);
        // With a zero interval, the timeout fires at the next pass of the event loop, after
        // everything already read. Relevant events that arrive meanwhile find the timer active and
        // add no second timeout.
        burst_.setInterval(0);
        auto* notifier = new QSocketNotifier(ConnectionNumber(display_), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &DesktopWatch::read_events);
        read_events();  // what came with the set-up replies
    }

    void read_events() {
        bool relevant = false;
        // The loop empties Xlib's whole queue, so the notifier fires again only when new data
        // reaches the socket.
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            switch (event.type) {
            case MapNotify:
            case UnmapNotify:
            case ConfigureNotify:
            case ReparentNotify:
            case DestroyNotify:
            case PropertyNotify:
                relevant = true;
                break;
            default:
                relevant = relevant || event.type == fixes_event_;
                break;
            }
        }
        // Ten ConfigureNotify events read in one call start the timer once. Events that arrive
        // after it has fired start it again.
        if (relevant && !burst_.isActive()) burst_.start();
    }

    Display* display_;
    int fixes_event_ = -1;
    QTimer burst_;
};
}  // namespace

void on_desktop_change(QObject* context, std::function<void()> changed) {
    DesktopWatch* watch = DesktopWatch::get();
    if (!watch || !context) return;
    // Because context is the receiver, the connection ends when context is destroyed, and changed
    // runs in context's thread.
    QObject::connect(watch->burst(), &QTimer::timeout, context, std::move(changed));
}
