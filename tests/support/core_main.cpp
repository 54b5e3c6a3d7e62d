// The test programs of the core run without widgets: a QCoreApplication on the main thread,
// which is the program's UI thread (its timers and hand-overs run there).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#include "platform/ui_thread.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    init_ui_thread();
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    // End as the program does: detached workers may still run, so no exit handlers.
    std::fflush(nullptr);
    std::_Exit(result);
}
