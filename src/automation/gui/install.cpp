/*
 * Brings up every automation part at start-up: install_automation takes the main window once and
 * hands it to the session and user-info handlers. Each other part then registers its own windows,
 * hooks and start-up steps, from the custom cookie window to the guard monitor.
 */
#include "automation/gui/install.h"
#include "automation/account/gui/custom_cookie_window.h"
#include "automation/gifts/gui/gift_bag_view.h"
#include "automation/gifts/gui/medal_window_view.h"
#include "automation/gui/function_centre_view.h"
#include "automation/lottery/gui/guard_monitor_view.h"
#include "automation/tasks/gui/jury_window_view.h"

#include "automation/tasks/daily_tasks.h"
#include "automation/function_centre.h"
#include "automation/lottery/gift_lottery.h"
#include "automation/tasks/heartbeat.h"
#include "automation/tasks/jury_window.h"
#include "automation/gifts/medal_window.h"
#include "automation/gifts/gift_bag.h"
#include "automation/tasks/scheduler.h"
#include "automation/account/session.h"
#include "automation/account/user_info.h"
#include "shell/main_window.h"

void install_automation() {
    MainWindow& w = main_window();
    install_session_handlers(w);
    register_custom_cookie_window();
    install_user_info_handlers(w);
    install_function_centre();
    install_heartbeat();
    install_jury();
    install_daily_tasks();
    install_medals();
    install_gift_bag();
    install_scheduler();
    // This hooks guard_monitor_button to load "GuardMonitorWindow", a name only
    // install_guard_monitor registers, in the next step; both run before any click can reach the
    // hook.
    install_gift_lottery();
    install_guard_monitor();
}
