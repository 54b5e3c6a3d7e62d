// The main window: the program's one permanent window. It carries the pages, the title bar,
// the side panel and the periodic timers, so that all their events arrive on the UI thread.
// Handlers that belong to later subsystems are reached through hooks those subsystems
// install; an empty hook leaves its control unconnected. What only the window on the desktop
// does (its frame, moving, the tray, the login page's browser) is the desktop's, which the
// GUI part installs (shell/gui/main_window_view.h); without one the window is never shown.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/control.h"
#include "platform/timer.h"
#include "shell/main_window_layout.h"

class QObject;

struct MainWindowHooks {
    std::function<void()> on_main_window_created;  // the start-up sequence
    std::function<void()> fetch_user_info;         // UI-thread refresh
    std::function<void()> fetch_user_info_thread;  // worker body
    std::function<void()> check_for_update;
    std::function<void()> fetch_notice;
    std::function<void()> on_daily_timer_tick;
    std::function<void()> on_heartbeat_timer_tick;
    std::function<void()> on_gift_server_timer_tick;
    std::function<void()> on_stopwatch_tick;
    // The login browser reported a new page address or a finished load.
    std::function<void()> on_login_browser_loaded;
    // Events of controls owned by other subsystems, by role and event.
    std::map<std::pair<std::string, ControlEvent>, std::function<void()>> control_events;
    void on(ControlRole role, ControlEvent event, std::function<void()> handler) {
        control_events[{role.name(), event}] = std::move(handler);
    }
};

// The main window on the desktop.
class MainWindowDesktop {
public:
    virtual ~MainWindowDesktop() = default;
    // Makes the frame and its widgets, bound to the window's controls; returns the frame.
    virtual QObject* build() = 0;
    // Shows the window as the start-up does: faded in, or straight to the tray.
    virtual void appear(bool to_tray) = 0;
    virtual void begin_move() = 0;
    virtual void minimise() = 0;
    // Puts the tray icon and hides the window; where there is no tray the window is
    // minimised instead, since the icon would be the only way back.
    virtual void hide_to_tray() = 0;
    virtual void fade_out() = 0;
    virtual void set_browser_address(const Text& url) = 0;
    virtual void run_browser_script(const Text& script, std::function<void(const Text&)> done) = 0;
};

class MainWindow {
public:
    MainWindow();
    ~MainWindow();

    // Builds the view through the desktop, then runs the created event inside the load (UI
    // thread). Without a desktop nothing is loaded.
    void load();
    bool loaded() const { return view_ != nullptr; }
    void set_desktop(std::unique_ptr<MainWindowDesktop> desktop) { desktop_ = std::move(desktop); }
    MainWindowDesktop* desktop() const { return desktop_.get(); }

    Control& control(ControlRole role) { return controls_.control(role); }
    Control& main_tabs() { return control(MainRole::main_tabs); }
    Control& side_panel() { return control(MainRole::side_panel); }
    QObject* view() const { return view_; }
    MainWindowHooks& hooks() { return hooks_; }

    Timer daily_timer, heartbeat_timer, user_info_timer, update_timer, gift_server_timer, stopwatch_timer;

    // Handlers of the window itself.
    void on_title_bar_pressed();
    void on_title_label_pressed();
    void on_version_label_pressed();
    void on_side_panel_toggle_clicked();
    void on_minimize_button_clicked();
    void on_minimize_to_tray_clicked();
    void on_close_button_released();
    void on_start_login_clicked();
    void on_go_to_cookie_page_clicked();
    void on_about_button_clicked();
    void on_function_centre_clicked();
    void on_custom_cookie_clicked();
    void on_medals_button_clicked();
    void on_user_label_pressed();
    void on_user_info_timer_tick();
    void on_update_timer_tick();
    void check_for_update_thread();
    void on_side_avatar_clicked() {}
    void on_guard_monitor_pressed() {}

    // Points login_browser at an address (loading the browser module the first time) and
    // runs a script in its page; done gets the result as text, on the UI thread.
    void set_browser_address(const Text& url);
    void run_browser_script(const Text& script, std::function<void(const Text&)> done);

    void hide_to_tray();

private:
    void connect_handlers();
    void call_hook(const std::function<void()>& hook);

    ControlSet controls_;
    MainWindowHooks hooks_;
    std::unique_ptr<MainWindowDesktop> desktop_;
    QObject* view_ = nullptr;
};

// The one main window of the process, made on first use (UI thread).
MainWindow& main_window();
