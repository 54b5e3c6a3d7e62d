// The guard monitor: a plain window into which the awards of joined guard lotteries are
// written. Guard announcements are joined only while it is loaded; hiding it keeps it
// loaded, closing it unloads it and renews the gift-server connection.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_model.h"
#include "shell/main_window_layout.h"

// The guard monitor's controls by role.
struct GuardMonitorRole {
    static constexpr ControlRole guard_monitor_hide_button{"guard_monitor_hide_button"};
    static constexpr ControlRole guard_monitor_output_label{"guard_monitor_output_label"};
    static constexpr ControlRole guard_monitor_output{"guard_monitor_output"};
};


constexpr int kGuardMonitorWidth = 742;
constexpr int kGuardMonitorHeight = 463;

const std::vector<ControlSpec>& guard_monitor_layout();

class GuardMonitorWindow : public WindowModel, public std::enable_shared_from_this<GuardMonitorWindow> {
public:
    GuardMonitorWindow();
    GuardMonitorWindow(const GuardMonitorWindow&) = delete;
    GuardMonitorWindow& operator=(const GuardMonitorWindow&) = delete;
    ~GuardMonitorWindow();

    // Handlers (UI thread).
    void on_guard_monitor_hide_clicked();
    // The window is closing (and is let close): it is no longer loaded from here on.
    void on_guard_monitor_window_closing();

    // Adds one line (with its CR LF) at the end of the output box, scrolled into view.
    void append_output(const Text& line);

    // The view's own way to add a line after its last character, leaving the rest of it as
    // it is (UI thread); the output's binding mirrors everything else.
    void set_output_view(std::function<void(const Text& line)> append) { append_to_view_ = std::move(append); }

private:
    std::function<void(const Text&)> append_to_view_;
};

// The loaded window (shown or hidden), or null; its frame sets and forgets it.
OpenWindow<GuardMonitorWindow>& guard_monitors();
std::shared_ptr<GuardMonitorWindow> open_guard_monitor();

// Click of the main window's guard_monitor_button: shows the loaded window, or loads it
// (non-modal) when it is not loaded.
void on_guard_monitor_clicked();
