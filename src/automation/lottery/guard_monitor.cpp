/*
 * Builds the guard monitor's model: its layout of hide button, label and output box, and its
 * handlers. Hiding only hides the frame. Closing removes the window from guard_monitors and renews
 * the gift-server connection. append_output keeps the whole text in the output control and passes
 * only the new line to the view.
 */
#include "automation/lottery/guard_monitor.h"

#include "automation/lottery/gift_lottery.h"
#include "shell/window_registry.h"

const std::vector<ControlSpec>& guard_monitor_layout() {
    using K = ControlKind;
    // Built once, on first use; the view's builder walks the same list to make its widgets.
    static const std::vector<ControlSpec> layout = {
        {GuardMonitorRole::guard_monitor_hide_button, K::Button, "隐藏窗口", 0, 622, 12, 108, 32},
        {GuardMonitorRole::guard_monitor_output_label, K::Label, "舰长奖励输出框：", 0, 11, 104, 240, 24},
        {GuardMonitorRole::guard_monitor_output, K::TextBox, "", 0, 11, 136, 720, 312},
    };
    return layout;
}

GuardMonitorWindow::GuardMonitorWindow() {
    add(guard_monitor_layout());
    control(GuardMonitorRole::guard_monitor_hide_button).on(ControlEvent::Clicked, [this] { on_guard_monitor_hide_clicked(); });
}

GuardMonitorWindow::~GuardMonitorWindow() = default;

void GuardMonitorWindow::on_guard_monitor_hide_clicked() {
    // Only the frame goes; the model stays in guard_monitors, so guard lotteries are still joined
    // into it.
    if (WindowFrame* f = desktop_frame()) f->hide();
}

void GuardMonitorWindow::on_guard_monitor_window_closing() {
    // Forgotten first, so open_guard_monitor returns null from here on and later guard
    // announcements are no longer joined for this window.
    guard_monitors().forget(this);
    restart_gift_server_after_monitor_closed();
}

void GuardMonitorWindow::append_output(const Text& line) {
    Control& output = control(GuardMonitorRole::guard_monitor_output);
    output.set_caption(output.caption() + line);  // the model; the view gets only the new line
    // Without a view, or before one is set, the line stays in the model alone.
    if (append_to_view_ && view()) append_to_view_(line);
}

OpenWindow<GuardMonitorWindow>& guard_monitors() {
    static OpenWindow<GuardMonitorWindow> open;
    return open;
}

std::shared_ptr<GuardMonitorWindow> open_guard_monitor() { return guard_monitors().get(); }

void on_guard_monitor_clicked() { load_window("GuardMonitorWindow"); }
