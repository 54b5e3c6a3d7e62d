#include <QApplication>

#include "automation/install.h"
#include "platform/program_end.h"
#include "shell/program_entry.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    // The login view, loaded later, needs contexts shared from the start. It draws in
    // software, so the program never needs the GL stack, whose loading would cost every
    // start about half a second.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    prepare_run_time(argc > 0 ? argv[0] : nullptr);
    install_startup_sequence();
    install_automation();
    int code = program_entry();
    // Static destructors must not run under live workers: end through the exit routine.
    end_program(code);
    return code;
}
