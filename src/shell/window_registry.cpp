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
    auto it = factories().find(name);
    if (it == factories().end() || !it->second) return false;
    QWidget* w = it->second();
    if (!w) return false;
    w->setAttribute(Qt::WA_DeleteOnClose);
    open_windows()[name] = w;
    if (auto* dialog = qobject_cast<QDialog*>(w); dialog && modal) {
        dialog->exec();
    } else {
        w->show();
    }
    return true;
}
