#include <QApplication>

#include "automation/install.h"
#include "platform/program_end.h"
#include "shell/about_windows.h"
#include "shell/command_box.h"
#include "shell/crash_report.h"
#include "shell/main_window.h"
#include "shell/program_entry.h"
#include "shell/startup.h"
#include "update/notices.h"
#include "update/version_check.h"
#include "update/update_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    prepare_run_time(argc > 0 ? argv[0] : nullptr);
    install_startup_sequence();
    install_crash_report();
    install_command_box(main_window());
    install_about_windows();
    install_automation();
    install_notices();
    install_version_check();
    install_update_window();
    int code = program_entry();
    // Static destructors must not run under live workers: end through the exit routine.
    end_program(code);
    return code;
}
