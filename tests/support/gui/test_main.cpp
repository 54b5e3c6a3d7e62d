// The test programs of what shows on the desktop run with an offscreen QApplication on their
// main thread, which is the program's UI thread, and the program's dialogs, main window
// and window display installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gui/dialog_windows.h"
#include "shell/gui/main_window_view.h"
#include "shell/gui/window_display.h"
#include "platform/ui_thread.h"
#include "support/gui/x_server.h"

int main(int argc, char** argv) {
    // What only a real display shows runs under a private X server (not while listing tests).
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    if (qEnvironmentVariableIsSet("LANZHOU_TEST_XVFB") && !listing) {
        std::string error;
        if (!start_private_x_server(&error)) {
            std::fprintf(stderr, "no X server: %s\n", error.c_str());
            return 1;
        }
    }
    // Windows run offscreen; the login view's engine runs without its GPU process and, as
    // root, without its sandbox.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    init_ui_thread();
    install_dialog_windows();
    install_window_display();
    install_main_window_view();
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    // End as the program does: detached workers may still run, so no exit handlers.
    std::fflush(nullptr);
    std::_Exit(result);
}
