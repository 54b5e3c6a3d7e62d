#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/display_platform.h"
#include "support/scoped_env.h"

namespace {
struct Environment {
    const char* qt_qpa_platform;  // null: unset
    const char* display;
    std::vector<const char*> args;
    bool x11;
};

TEST(DisplayPlatform, X11WhereADisplayIsNamedAndTheUserChoseNoPlatform) {
    const Environment table[] = {
        {nullptr, ":0", {}, true},                      // a Wayland session with XWayland, or plain X
        {"", ":1", {}, true},                           // an empty setting is Qt's own default
        {nullptr, nullptr, {}, false},                  // Wayland only: nothing to ask for
        {nullptr, "", {}, false},
        {"wayland", ":0", {}, false},                   // the user's own setting wins
        {"xcb", ":0", {}, false},
        {"offscreen", nullptr, {}, false},
        {nullptr, ":0", {"-platform", "wayland"}, false},
        {nullptr, ":0", {"--platform", "wayland"}, false},
        {nullptr, ":0", {"-style", "fusion"}, true},
    };
    for (const Environment& e : table) {
        std::vector<const char*> argv{"lanzhou"};
        argv.insert(argv.end(), e.args.begin(), e.args.end());
        EXPECT_EQ(wants_x11_platform(e.qt_qpa_platform, e.display, static_cast<int>(argv.size()), argv.data()), e.x11)
            << (e.qt_qpa_platform ? e.qt_qpa_platform : "(unset)") << " / " << (e.display ? e.display : "(unset)") << " / "
            << e.args.size() << " arguments";
    }
}

// QApplication reads the choice from its arguments; the environment, which the programs the
// assistant starts inherit, stays as the user left it.
TEST(DisplayPlatform, TheChoiceIsAnArgumentOfTheApplication) {
    ScopedEnv platform("QT_QPA_PLATFORM", nullptr);
    ScopedEnv display("DISPLAY", ":7");
    char name[] = "lanzhou", style[] = "-style", fusion[] = "fusion";
    char* argv[] = {name, style, fusion, nullptr};
    ApplicationArguments wanted(3, argv);
    ASSERT_EQ(wanted.argc(), 5);
    const std::vector<std::string> args(wanted.argv(), wanted.argv() + 5);
    EXPECT_EQ(args, (std::vector<std::string>{"lanzhou", "-style", "fusion", "-platform", "xcb"}));
    EXPECT_EQ(wanted.argv()[5], nullptr);
    EXPECT_EQ(std::getenv("QT_QPA_PLATFORM"), nullptr);

    ScopedEnv chosen("QT_QPA_PLATFORM", "wayland");
    ApplicationArguments kept(3, argv);
    ASSERT_EQ(kept.argc(), 3);
    EXPECT_STREQ(kept.argv()[2], "fusion");
    EXPECT_EQ(kept.argv()[3], nullptr);
}
}  // namespace
