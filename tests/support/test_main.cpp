// Every test program runs with an offscreen QApplication on its main thread, which is the
// program's UI thread.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "platform/ui_thread.h"

int main(int argc, char** argv) {
    // Windows run offscreen; the login view's engine runs without its GPU process and, as
    // root, without its sandbox.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    init_ui_thread();
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    // End as the program does: detached workers may still run, so no exit handlers.
    std::fflush(nullptr);
    std::_Exit(result);
}
