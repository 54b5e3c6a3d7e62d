/*
 * Brings up the account automation at start-up: install_automation passes the main window to the
 * session and user-info handlers, then lets each other part install its own hooks, ending with the
 * gift lottery.
 */
#include "automation/install.h"

#include "automation/daily_tasks.h"
#include "automation/function_centre.h"
#include "automation/gift_lottery.h"
#include "automation/heartbeat.h"
#include "automation/jury_window.h"
#include "automation/medal_window.h"
#include "automation/gift_bag.h"
#include "automation/scheduler.h"
#include "automation/session.h"
#include "automation/user_info.h"
#include "shell/main_window.h"

void install_automation() {
    MainWindow& w = main_window();
    install_session_handlers(w);
    install_user_info_handlers(w);
    install_function_centre();
    install_heartbeat();
    install_jury();
    install_daily_tasks();
    install_medals();
    install_gift_bag();
    install_scheduler();
    install_gift_lottery();
}
