/*
 * Calls each subsystem's install step in turn, the start-up sequence first and the update window
 * last; only the command box is handed the main window.
 */
#include "program.h"

#include "automation/gui/install.h"
#include "shell/gui/about_windows.h"
#include "shell/gui/command_box.h"
#include "shell/gui/crash_report.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "update/notices.h"
#include "update/gui/update_window_view.h"
#include "update/version_check.h"

void install_program() {
    install_startup_sequence();
    install_crash_report();
    install_command_box(main_window());
    install_about_windows();
    install_automation();
    install_notices();
    install_version_check();
    install_update_window();
}
