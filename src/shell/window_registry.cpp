/*
 * Keeps two maps keyed by window name, one of factories and one of the windows made, plus the
 * display callbacks the GUI installs. Loading a name looks in the open map first and calls the
 * factory only when nothing live is there. The QPointer entries turn null when their object is
 * destroyed, so a closed window counts as not open and is built again.
 */
#include "shell/window_registry.h"

#include <QObject>
#include <QPointer>

#include <map>

namespace {
std::map<std::string, WindowFactory>& factories() {
    static std::map<std::string, WindowFactory> f;
    return f;
}
std::map<std::string, QPointer<QObject>>& open_windows() {
    static std::map<std::string, QPointer<QObject>> w;
    return w;
}
WindowDisplay& display() {
    static WindowDisplay d;
    return d;
}
// Builds the window and runs its created handler; null when no window of that name is known.
QObject* create_window(const std::string& name) {
    auto it = factories().find(name);
    if (it == factories().end() || !it->second) return nullptr;
    // A factory may return null; the name is then treated as unknown, and nothing enters the open
    // map.
    QObject* w = it->second();
    if (!w) return nullptr;
    // The made callback sees the window before it is recorded as open.
    if (display().made) display().made(w);
    open_windows()[name] = w;
    return w;
}
}  // namespace

void register_window(const std::string& name, WindowFactory factory) { factories()[name] = std::move(factory); }

void set_window_display(WindowDisplay d) { display() = std::move(d); }

QObject* open_window(const std::string& name) {
    auto it = open_windows().find(name);
    // data() is null once the window was destroyed, even though its name stays in the map.
    return it == open_windows().end() ? nullptr : it->second.data();
}

std::vector<std::string> registered_windows() {
    std::vector<std::string> names;
    for (const auto& [name, factory] : factories()) names.push_back(name);
    return names;
}

bool load_window(const std::string& name, bool modal) {
    if (QObject* w = open_window(name)) {
        if (display().raise) display().raise(w);
        return true;
    }
    QObject* w = create_window(name);
    if (!w) return false;
    // The created handler already ran inside the factory, so it runs before the window is shown.
    if (display().show) display().show(w, modal);
    return true;
}

void wait_for_window(QObject* window) {
    if (window && display().wait) display().wait(window);
}

// Short-circuits: an open window is left as it is and its factory is not called again.
bool load_window_hidden(const std::string& name) { return open_window(name) || create_window(name); }
