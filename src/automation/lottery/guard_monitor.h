// The guard monitor: a plain window into which the awards of joined guard lotteries are
// written. Guard announcements are joined only while it is loaded; hiding it keeps it
// loaded, closing it unloads it and renews the gift-server connection.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "platform/control.h"
#include "shell/main_window_layout.h"

class QWidget;

constexpr int kGuardMonitorWidth = 742;
constexpr int kGuardMonitorHeight = 463;

const std::vector<ControlSpec>& guard_monitor_layout();

class GuardMonitorWindow : public std::enable_shared_from_this<GuardMonitorWindow> {
public:
    GuardMonitorWindow();
    GuardMonitorWindow(const GuardMonitorWindow&) = delete;
    GuardMonitorWindow& operator=(const GuardMonitorWindow&) = delete;
    ~GuardMonitorWindow();

    Control& control(const std::string& role);
    QWidget* view() const;

    // Handlers (UI thread).
    void on_guard_monitor_hide_clicked();
    // The window is closing (and is let close): it is no longer loaded from here on.
    void on_guard_monitor_window_closing();

    // Adds one line (with its CR LF) at the end of the output box, scrolled into view.
    void append_output(const Text& line);

    // Makes the window's widgets; the window keeps the model alive until it goes.
    static QWidget* build_view(const std::shared_ptr<GuardMonitorWindow>& window);

private:
    // UI thread: adds the line after the view's last character; nothing else of it changes.
    void append_to_view(const Text& line);

    std::map<std::string, std::unique_ptr<Control>> controls_;
    QPointer<QWidget> view_;
};

// The loaded window (shown or hidden), or null. UI thread.
std::shared_ptr<GuardMonitorWindow> open_guard_monitor();

// Called by the window's frame as it goes.
void forget_guard_monitor(const GuardMonitorWindow* window);

// Click of the main window's guard_monitor_button: shows the loaded window, or loads it
// (non-modal) when it is not loaded.
void on_guard_monitor_clicked();
