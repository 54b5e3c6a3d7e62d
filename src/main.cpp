#include <QApplication>

#include "platform/gui/display_platform.h"
#include "platform/program_end.h"
#include "program.h"
#include "shell/gui/program_entry.h"

int main(int argc, char** argv) {
    ApplicationArguments arguments(argc, argv);
    QApplication app(arguments.argc(), arguments.argv());
    QApplication::setQuitOnLastWindowClosed(false);
    prepare_run_time(argc > 0 ? argv[0] : nullptr);
    install_program();
    int code = program_entry();
    // Static destructors must not run under live workers: end through the exit routine.
    end_program(code);
    return code;
}
