#include "automation/gifts/medal_window.h"

#include <mutex>

#include "common/fatal.h"
#include "shell/window_registry.h"

namespace {
std::mutex g_open_mutex;
std::weak_ptr<MedalWindow> g_open;
}  // namespace

MedalWindow::MedalWindow() {
    controls_["medal_list"] = std::make_unique<Control>("medal_list");
    controls_["medal_refresh_button"] = std::make_unique<Control>("medal_refresh_button", "刷新显示");
    controls_["medal_wear_button"] = std::make_unique<Control>("medal_wear_button", "佩戴");
    control("medal_wear_button").set_enabled(false);
    control("medal_list").on(ControlEvent::LeftPressed, [this] { on_medal_list_pressed(); });
    control("medal_refresh_button").on(ControlEvent::Clicked, [this] { on_medal_refresh_clicked(); });
    control("medal_wear_button").on(ControlEvent::Clicked, [this] { on_medal_wear_clicked(); });
}

MedalWindow::~MedalWindow() = default;

Control& MedalWindow::control(const std::string& role) {
    auto it = controls_.find(role);
    if (it == controls_.end()) runtime_fatal(3, "unknown control " + role);
    return *it->second;
}

QWidget* MedalWindow::view() const { return view_.data(); }

void MedalWindow::on_medal_window_created() { reset(); }

void MedalWindow::on_medal_refresh_clicked() { reset(); }

void MedalWindow::on_medal_list_pressed() { control("medal_wear_button").set_enabled(rows_.selected_row() != 0); }

std::shared_ptr<MedalWindow> open_medal_window() {
    std::lock_guard lock(g_open_mutex);
    return g_open.lock();
}

void forget_medal_window(const MedalWindow* window) {
    std::lock_guard lock(g_open_mutex);
    if (g_open.lock().get() == window) g_open.reset();
}

QWidget* create_medal_window() {
    auto window = std::make_shared<MedalWindow>();
    QWidget* frame = MedalWindow::build_view(window);
    {
        std::lock_guard lock(g_open_mutex);
        g_open = window;
    }
    window->on_medal_window_created();
    return frame;
}

void install_medals() { register_window("MedalWindow", create_medal_window); }
