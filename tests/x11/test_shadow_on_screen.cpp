// What the user sees of the windows that have a drop shadow, and of a message box over one, on
// desktops with and without a window manager and a compositing manager.
#include <gtest/gtest.h>

#include <QMessageBox>

#include <algorithm>
#include <string>
#include <vector>

#include "automation/function_centre.h"
#include "shell/main_window.h"
#include "shell/gui/window_shadow.h"
#include "support/temp_dir.h"
#include "x11/desktop.h"
#include "x11/x_window.h"
#include "support/gui/views.h"
#include "automation/gui/function_centre_view.h"

namespace {
struct DesktopKind {
    const char* name;
    std::vector<std::string> programs;
    bool composited;
};

void PrintTo(const DesktopKind& desktop, std::ostream* out) { *out << desktop.name; }

const DesktopKind kDesktops[] = {
    {"Bare", {}, false},
    {"Openbox", {"openbox"}, false},
    {"Compositor", {"xcompmgr"}, true},
    {"OpenboxAndCompositor", {"openbox", "xcompmgr"}, true},
};

// The screen shows the window's own pixels at every sample point, within the deadline.
void expect_seen(QWidget* window, const char* what) {
    ASSERT_NE(window, nullptr) << what;
    ASSERT_TRUE(wait_until([&] { return x_viewable(window->winId()); }, 30000)) << what << " never shows";
    int unlike = -1;
    wait_until([&] { return (unlike = points_unlike_widget(root_image(), window)) == 0; }, 30000);
    EXPECT_EQ(unlike, 0) << what << ": points of the screen unlike the window";
}

bool contains(const std::vector<uint32_t>& values, uint32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Where a shadow shows: below its owner, out of the window manager's lists, naming no owner.
void expect_shadow_in_its_place(QWidget* owner, bool composited, const char* what) {
    ShadowWindow* shadow = window_shadow_of(owner);
    ASSERT_NE(shadow, nullptr) << what;
    if (!composited) {
        EXPECT_FALSE(x_viewable(shadow->winId())) << what << ": a shadow shows without a compositing manager";
        return;
    }
    const QRect band = owner->frameGeometry().adjusted(-3, -3, 3, 3);
    EXPECT_TRUE(wait_until([&] { return x_viewable(shadow->winId()) && x_geometry(shadow->winId()) == band; }, 30000))
        << what;
    EXPECT_TRUE(x_stacked_above(x_top_level_of(owner), x_top_level_of(shadow))) << what << ": the shadow is above its owner";
    EXPECT_TRUE(x_property(shadow->winId(), "WM_TRANSIENT_FOR").empty()) << what;
    EXPECT_FALSE(contains(x_root_property("_NET_CLIENT_LIST"), static_cast<uint32_t>(shadow->winId())))
        << what << ": the window manager lists the shadow";
    const std::vector<uint32_t> states = x_property(shadow->winId(), "_NET_WM_STATE");
    EXPECT_TRUE(contains(states, x_atom("_NET_WM_STATE_SKIP_TASKBAR")) && contains(states, x_atom("_NET_WM_STATE_SKIP_PAGER")))
        << what;
}

class ShadowOnScreen : public ::testing::TestWithParam<DesktopKind> {};

TEST_P(ShadowOnScreen, EveryWindowShowsItsOwnPixels) {
    ScopedRunDir run;
    Desktop desktop(GetParam().programs);
    ASSERT_TRUE(desktop.ready()) << "the window or compositing manager did not start";
    const bool composited = GetParam().composited;

    // The main window as start-up shows it.
    MainWindow& w = main_window();
    w.load();
    QWidget* view = as_widget(w);
    view->show();
    set_window_shadow(view);
    view->activateWindow();
    expect_seen(view, "main window");
    expect_shadow_in_its_place(view, composited, "main window");

    {
        // The exit question: smaller than the main window, wholly inside its shadow's rectangle.
        QMessageBox box(QMessageBox::Question, QStringLiteral("信息："), QString::fromUtf8(u8"喵喵喵？"),
                        QMessageBox::Yes | QMessageBox::No, view);
        box.show();
        expect_seen(&box, "message box");
    }

    QWidget* centre = create_function_centre_window();
    expect_seen(centre, "function centre");
    expect_shadow_in_its_place(centre, composited, "function centre");
}

INSTANTIATE_TEST_SUITE_P(Desktops, ShadowOnScreen, ::testing::ValuesIn(kDesktops),
                         [](const ::testing::TestParamInfo<DesktopKind>& info) { return std::string(info.param.name); });
}  // namespace
