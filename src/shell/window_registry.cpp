#include "shell/window_registry.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <map>

namespace {
std::map<std::string, WindowFactory>& factories() {
    static std::map<std::string, WindowFactory> f;
    return f;
}
std::map<std::string, QPointer<QWidget>>& open_windows() {
    static std::map<std::string, QPointer<QWidget>> w;
    return w;
}
// Builds the window and runs its created handler; null when no window of that name is known.
QWidget* create_window(const std::string& name) {
    auto it = factories().find(name);
    if (it == factories().end() || !it->second) return nullptr;
    QWidget* w = it->second();
    if (!w) return nullptr;
    w->setAttribute(Qt::WA_DeleteOnClose);
    open_windows()[name] = w;
    return w;
}
}  // namespace

void register_window(const std::string& name, WindowFactory factory) { factories()[name] = std::move(factory); }

QWidget* open_window(const std::string& name) {
    auto it = open_windows().find(name);
    return it == open_windows().end() ? nullptr : it->second.data();
}

std::vector<std::string> registered_windows() {
    std::vector<std::string> names;
    for (const auto& [name, factory] : factories()) names.push_back(name);
    return names;
}

bool load_window(const std::string& name, bool modal) {
    if (QWidget* w = open_window(name)) {
        w->show();
        w->raise();
        w->activateWindow();
        return true;
    }
    QWidget* w = create_window(name);
    if (!w) return false;
    if (auto* dialog = qobject_cast<QDialog*>(w); dialog && modal) {
        dialog->exec();
    } else {
        w->show();
    }
    return true;
}

bool load_window_hidden(const std::string& name) { return open_window(name) || create_window(name); }
