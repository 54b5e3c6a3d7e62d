#include "automation/lottery/guard_monitor.h"

#include <QWidget>

#include "automation/lottery/gift_lottery.h"
#include "common/fatal.h"

namespace {
std::shared_ptr<GuardMonitorWindow> g_open;  // UI thread only; set while loaded
}  // namespace

const std::vector<ControlSpec>& guard_monitor_layout() {
    using K = ControlKind;
    static const std::vector<ControlSpec> layout = {
        {"guard_monitor_hide_button", K::Button, "隐藏窗口", 0, 622, 12, 108, 32},
        {"guard_monitor_output_label", K::Label, "舰长奖励输出框：", 0, 11, 104, 240, 24},
        {"guard_monitor_output", K::TextBox, "", 0, 11, 136, 720, 312},
    };
    return layout;
}

GuardMonitorWindow::GuardMonitorWindow() {
    for (const ControlSpec& spec : guard_monitor_layout())
        controls_[spec.role] = std::make_unique<Control>(spec.role, spec.caption, spec.visible);
    control("guard_monitor_hide_button").on(ControlEvent::Clicked, [this] { on_guard_monitor_hide_clicked(); });
}

GuardMonitorWindow::~GuardMonitorWindow() = default;

Control& GuardMonitorWindow::control(const std::string& role) {
    auto it = controls_.find(role);
    if (it == controls_.end()) runtime_fatal(3, "unknown control " + role);
    return *it->second;
}

QWidget* GuardMonitorWindow::view() const { return view_.data(); }

void GuardMonitorWindow::on_guard_monitor_hide_clicked() {
    if (QWidget* w = view()) w->hide();
}

void GuardMonitorWindow::on_guard_monitor_window_closing() {
    forget_guard_monitor(this);
    restart_gift_server_after_monitor_closed();
}

void GuardMonitorWindow::append_output(const Text& line) {
    Control& output = control("guard_monitor_output");
    output.set_caption(output.caption() + line);  // the model; the view gets only the new line
    append_to_view(line);
}

std::shared_ptr<GuardMonitorWindow> open_guard_monitor() { return g_open; }

void forget_guard_monitor(const GuardMonitorWindow* window) {
    if (g_open.get() == window) g_open.reset();
}

void on_guard_monitor_clicked() {
    if (g_open) {
        if (QWidget* w = g_open->view()) {
            w->show();
            w->raise();
            w->activateWindow();
        }
        return;
    }
    auto window = std::make_shared<GuardMonitorWindow>();
    QWidget* view = GuardMonitorWindow::build_view(window);
    g_open = window;
    view->show();
}
