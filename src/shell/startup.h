// The start-up sequence run by the main window's created event. Steps that belong to other
// subsystems are hooks they install before the window loads; an empty hook is skipped.
#pragma once
#include <functional>

struct StartupHooks {
    std::function<void()> install_crash_handler;
    std::function<void()> start_stopwatch;
    std::function<void()> fetch_broadcast_label;
    std::function<void()> load_saved_session;
    std::function<void()> fetch_user_info;
    std::function<void()> apply_saved_task_settings;
    std::function<void()> connect_gift_server;
    std::function<void()> fetch_notice;
    std::function<void()> check_for_update;
    std::function<void()> stop_stopwatch;
    std::function<void()> log_elapsed;
};

StartupHooks& startup_hooks();
// Makes on_main_window_created the main window's created event.
void install_startup_sequence();
void on_main_window_created();
