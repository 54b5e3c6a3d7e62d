#include "automation/install.h"

#include "automation/function_centre.h"
#include "automation/gift_bag.h"
#include "automation/session.h"
#include "automation/user_info.h"
#include "shell/main_window.h"

void install_automation() {
    MainWindow& w = main_window();
    install_session_handlers(w);
    install_user_info_handlers(w);
    install_function_centre();
    install_gift_bag();
}
