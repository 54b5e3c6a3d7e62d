/*
 * Connects the user-info fetch and its thread entry, which simply calls the fetch on the calling
 * thread, to the main window's hooks and to the start-up hook.
 */
#include "automation/user_info.h"

#include "shell/main_window.h"
#include "shell/startup.h"

void fetch_user_info() {}

void fetch_user_info_thread() { fetch_user_info(); }

void install_user_info_handlers(MainWindow& window) {
    window.hooks().fetch_user_info = fetch_user_info;
    window.hooks().fetch_user_info_thread = fetch_user_info_thread;
    startup_hooks().fetch_user_info = fetch_user_info;
}
