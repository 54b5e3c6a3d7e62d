// The main window: the program's one permanent window. It carries the pages, the title bar,
// the side panel, the tray icon and the periodic timers, so that all their events arrive on
// the UI thread. Handlers that belong to later subsystems are reached through hooks those
// subsystems install; an empty hook leaves its control unconnected.
#pragma once
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>

#include "platform/gui/browser_box.h"
#include "platform/control.h"
#include "platform/timer.h"
#include "platform/gui/tray.h"

class QWidget;
class QPlainTextEdit;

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
};

class MainWindow {
public:
    MainWindow();
    ~MainWindow();

    // Builds the view, then runs the created event inside the load (UI thread).
    void load();
    bool loaded() const { return view_ != nullptr; }

    Control& control(const std::string& role);
    Control& main_tabs() { return control("main_tabs"); }
    Control& side_panel() { return control("side_panel"); }
    QWidget* view() const { return view_; }
    MainWindowHooks& hooks() { return hooks_; }
    TrayIcon& tray() { return tray_; }

    Timer daily_timer, heartbeat_timer, user_info_timer, update_timer, gift_server_timer, stopwatch_timer;

    // Handlers of the window itself.
    void on_title_bar_pressed();
    void on_title_label_pressed();
    void on_version_label_pressed();
    void on_side_panel_toggle_clicked();
    void on_minimize_button_clicked();
    void on_minimize_to_tray_clicked();
    void on_main_window_tray_event(int code);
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

    // Puts the tray icon and hides the window; where there is no tray the window is
    // minimised instead, since the icon would be the only way back.
    void hide_to_tray();

private:
    void build_view();
    void build_page(int page);
    void build_controls(int page, QWidget* parent);
    void connect_handlers();
    void call_hook(const std::function<void()>& hook);

    std::map<std::string, std::unique_ptr<Control>> controls_;
    MainWindowHooks hooks_;
    TrayIcon tray_;
    QWidget* view_ = nullptr;
    QWidget* pages_ = nullptr;
    std::set<int> built_pages_;
    std::unique_ptr<BrowserBox> browser_;
};

// The one main window of the process, made on first use (UI thread).
MainWindow& main_window();
