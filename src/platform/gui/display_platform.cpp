/*
 * Decides, from the environment and the command line, whether to force Qt's xcb platform, and
 * builds the null-terminated argument vector that QApplication receives.
 */
#include "platform/gui/display_platform.h"

#include <cstdlib>
#include <cstring>

namespace {
// These are non-const arrays because argv holds char*. Their static storage keeps them alive for
// as long as argv_ points at them.
char g_platform_option[] = "-platform";
char g_x11_platform[] = "xcb";

bool given(const char* value) { return value && *value; }
}  // namespace

bool wants_x11_platform(const char* qt_qpa_platform, const char* display, int argc, const char* const* argv) {
    // An empty variable counts as unset: DISPLAY= gives false, while QT_QPA_PLATFORM= does not
    // block.
    if (given(qt_qpa_platform) || !given(display)) return false;
    // The scan skips argv[0] and stops early at a null entry.
    for (int i = 1; i < argc && argv[i]; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return false;
    return true;
}

ApplicationArguments::ApplicationArguments(int argc, char** argv) : argc_(argc), argv_(argv, argv + argc) {
    if (wants_x11_platform(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), argc, argv)) {
        // An argument, not the environment: programs the assistant starts keep the user's choice.
        argv_.push_back(g_platform_option);
        argv_.push_back(g_x11_platform);
        argc_ += 2;
    }
    // QApplication expects argv[argc] to be null.
    argv_.push_back(nullptr);
}
