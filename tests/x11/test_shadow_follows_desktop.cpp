// The drop shadow is seen only around its owner as the owner is seen, whatever the desktop
// does to the owner behind the program's back, and with the compositing manager of the moment.
#include <gtest/gtest.h>

#include <QPalette>

#include <memory>
#include <string>
#include <vector>

#include "shell/main_window.h"
#include "shell/gui/window_shadow.h"
#include "support/temp_dir.h"
#include "x11/desktop.h"
#include "x11/x_window.h"
#include "support/gui/views.h"

namespace {
const QRect kWindow(250, 150, 1055, 586);
const QRect kShadow = kWindow.adjusted(-3, -3, 3, 3);
const QRect kScreen(0, 0, 1600, 1000);
// The band's pixels, but for the few its rounded outer corners leave out.
const int kMostOfTheBand = (2 * (1055 + 586) + 12) * 3 - 40;

// The main window as start-up shows it, put at kWindow as the user's drag puts it.
QWidget* shown_main_window() {
    MainWindow& w = main_window();
    w.load();
    QWidget* view = as_widget(w);
    view->show();
    set_window_shadow(view);
    EXPECT_TRUE(wait_until([&] { return x_viewable(view->winId()); }, 30000));
    x_move(view->winId(), kWindow.topLeft());
    EXPECT_TRUE(wait_until([&] { return x_geometry(x_top_level_of(view)) == kWindow; }, 30000));
    return view;
}

bool shadow_in_place(QWidget* owner, const QRect& band) {
    ShadowWindow* shadow = window_shadow_of(owner);
    return shadow && x_viewable(shadow->winId()) && x_geometry(shadow->winId()) == band;
}

int band_on_screen(const QRect& within = kScreen) { return band_pixels_shown(root_image(), kWindow, within); }
const QRect kOtherPlace(100, 100, 400, 300);  // over the owner's top-left corner
const QRect kInsideOther = kOtherPlace.adjusted(12, 12, -12, -12);

// Another program's window, a plain green one, at kOtherPlace.
void show_other_window(QWidget& other) {
    QPalette green;
    green.setColor(QPalette::Window, QColor(0, 160, 0));
    other.setPalette(green);
    other.setAutoFillBackground(true);
    other.setGeometry(kOtherPlace);
    other.show();
    ASSERT_TRUE(wait_until([&] { return x_viewable(other.winId()); }, 30000));
    x_move(other.winId(), kOtherPlace.topLeft());
    ASSERT_TRUE(wait_until([&] { return x_geometry(x_top_level_of(&other)) == kOtherPlace; }, 30000));
}

// With the owner raised above another window, the band shows over it; with the owner lowered
// below it, none of the band crosses it.
void expect_band_follows_restacking(QWidget* view) {
    QWidget other(nullptr, Qt::FramelessWindowHint);
    ASSERT_NO_FATAL_FAILURE(show_other_window(other));
    const WId shadow = window_shadow_of(view)->winId();
    auto owner_above_other = [&] { return x_stacked_above(x_top_level_of(view), x_top_level_of(&other)); };
    view->raise();
    EXPECT_TRUE(wait_until([&] { return owner_above_other() && band_on_screen(kInsideOther) > 0; }, 30000))
        << "no band over the window below; the window above the other: " << owner_above_other()
        << ", the shadow shows: " << x_viewable(shadow)
        << ", below the window: " << x_stacked_above(x_top_level_of(view), shadow)
        << ", above the other: " << x_stacked_above(shadow, x_top_level_of(&other));

    x_lower(view->winId());
    ASSERT_TRUE(wait_until([&] { return !owner_above_other(); }, 30000)) << "the window was not lowered";
    EXPECT_TRUE(wait_until([&] { return !owner_above_other() && band_on_screen(kInsideOther) == 0; }, 30000))
        << band_on_screen(kInsideOther) << " pixels of the band cross the window above";
    EXPECT_TRUE(wait_until([&] { return x_stacked_above(x_top_level_of(view), shadow); }, 30000))
        << "the shadow stands above its owner";
}
}  // namespace

// Under a window manager with a compositing manager: a workspace switch and "show desktop" take
// the band with the owner, and another program's window opened over the owner covers it.
TEST(ShadowFollowsTheDesktop, SeenOnlyAroundItsOwnerAsTheOwnerIsSeen) {
    ScopedRunDir run;
    Desktop desktop({"openbox", "xcompmgr"});
    ASSERT_TRUE(desktop.ready()) << "the window or compositing manager did not start";
    QWidget* view = shown_main_window();
    ASSERT_TRUE(wait_until([&] { return band_on_screen() > kMostOfTheBand; }, 30000)) << "no band around the window";

    struct Hiding {
        const char* what;
        const char* message;
    };
    for (const Hiding& hiding : {Hiding{"a workspace switch", "_NET_CURRENT_DESKTOP"},
                                 Hiding{"show desktop", "_NET_SHOWING_DESKTOP"}}) {
        x_ask_window_manager(hiding.message, 0, 1);
        ASSERT_TRUE(wait_until([&] { return !x_viewable(view->winId()); }, 30000)) << hiding.what << " left the window";
        EXPECT_TRUE(wait_until([&] { return band_on_screen() == 0; }, 30000))
            << hiding.what << ": " << band_on_screen() << " pixels of the band stay on the screen";
        x_ask_window_manager(hiding.message, 0, 0);
        ASSERT_TRUE(wait_until([&] { return x_viewable(view->winId()); }, 30000)) << hiding.what;
        EXPECT_TRUE(wait_until([&] { return shadow_in_place(view, kShadow) && band_on_screen() > kMostOfTheBand; }, 30000))
            << "the band did not come back after " << hiding.what;
    }


    // Another program's window opened over the owner: the band stays below it.
    QWidget other(nullptr, Qt::FramelessWindowHint);
    ASSERT_NO_FATAL_FAILURE(show_other_window(other));
    ASSERT_TRUE(wait_until([&] { return x_stacked_above(x_top_level_of(&other), x_top_level_of(view)); }, 30000));
    EXPECT_TRUE(wait_until([&] { return band_on_screen(kInsideOther) == 0; }, 30000))
        << band_on_screen(kInsideOther) << " pixels of the band cross the window above";
}

// Started and ended while the program runs, a compositing manager brings and takes the
// shadow at once, with no move of its owner.
TEST(ShadowFollowsTheDesktop, ComesAndGoesWithTheCompositingManager) {
    ScopedRunDir run;
    Desktop window_manager({"openbox"});
    ASSERT_TRUE(window_manager.ready());
    QWidget* view = shown_main_window();
    ShadowWindow* shadow = window_shadow_of(view);
    ASSERT_NE(shadow, nullptr);
    EXPECT_FALSE(x_viewable(shadow->winId())) << "a shadow shows without a compositing manager";

    auto compositor = std::make_unique<Desktop>(std::vector<std::string>{"xcompmgr"});
    ASSERT_TRUE(compositor->ready());
    EXPECT_TRUE(wait_until([&] { return shadow_in_place(view, kShadow) && band_on_screen() > kMostOfTheBand; }, 30000))
        << "no shadow once the compositing manager runs";
    compositor.reset();  // waits until its selection has gone
    EXPECT_TRUE(wait_until([&] { return !x_viewable(shadow->winId()); }, 30000))
        << "the shadow stays once the compositing manager has ended";
}

// With a compositing manager and no window manager, nothing carries out a minimise: the
// window stays on screen, and so does its shadow. Restacked by another client, the owner
// takes its shadow along.
TEST(ShadowFollowsTheDesktop, FollowsWhatIsOnScreenNotQtsWindowState) {
    ScopedRunDir run;
    Desktop compositor({"xcompmgr"});
    ASSERT_TRUE(compositor.ready());
    QWidget* view = shown_main_window();
    ASSERT_TRUE(wait_until([&] { return shadow_in_place(view, kShadow); }, 30000));
    view->showMinimized();
    ASSERT_TRUE(view->isMinimized());
    EXPECT_TRUE(x_viewable(view->winId()));
    EXPECT_TRUE(x_viewable(window_shadow_of(view)->winId())) << "the window shows without its shadow";
    const QRect elsewhere(100, 80, 1055, 586);
    x_move(view->winId(), elsewhere.topLeft());
    EXPECT_TRUE(wait_until([&] { return shadow_in_place(view, elsewhere.adjusted(-3, -3, 3, 3)); }, 30000))
        << "the shadow does not follow the window";
    view->showNormal();
    x_move(view->winId(), kWindow.topLeft());
    ASSERT_TRUE(wait_until([&] { return shadow_in_place(view, kShadow); }, 30000));
    expect_band_follows_restacking(view);
}

// At a device pixel ratio of 2 a window at an odd device x has its band, six device pixels
// wide, all around it and nowhere else. Only a process started under QT_SCALE_FACTOR=2 has
// that ratio: the build runs this one so, and no other run.
TEST(ShadowAtDeviceScale, DISABLED_PlacedFromTheFramesDevicePixels) {
    if (qEnvironmentVariable("QT_SCALE_FACTOR") != QLatin1String("2")) GTEST_SKIP() << "runs under QT_SCALE_FACTOR=2";
    Desktop desktop({"openbox", "xcompmgr"});
    ASSERT_TRUE(desktop.ready());
    QWidget owner(nullptr, Qt::FramelessWindowHint);
    owner.resize(200, 150);
    owner.show();
    set_window_shadow(&owner);
    ASSERT_TRUE(wait_until([&] { return x_viewable(owner.winId()); }, 30000));
    const QRect frame(301, 201, 400, 300);  // device pixels
    x_move(owner.winId(), frame.topLeft());
    ASSERT_TRUE(wait_until([&] { return x_geometry(x_top_level_of(&owner)) == frame; }, 30000))
        << "the window manager did not put the window at an odd device x";
    ShadowWindow* shadow = window_shadow_of(&owner);
    ASSERT_NE(shadow, nullptr);
    const QRect band = frame.adjusted(-6, -6, 6, 6);
    EXPECT_TRUE(wait_until([&] { return x_viewable(shadow->winId()) && x_geometry(shadow->winId()) == band; }, 30000))
        << "the band stands at " << x_geometry(shadow->winId()).x() << "," << x_geometry(shadow->winId()).y();
    const int ring = 2 * (400 + 300 + 12) * 6;
    int inside = 0, beyond = 0;
    wait_until([&] {
        const QImage screen = root_image();
        inside = band_pixels_shown(screen, frame, kScreen, 6);
        beyond = band_pixels_shown(screen, frame, kScreen, 8) - inside;
        return inside > ring - 80 && beyond == 0;
    }, 30000);
    EXPECT_GT(inside, ring - 80) << "the band has gaps";
    EXPECT_EQ(beyond, 0) << "the band reaches beyond six device pixels";
}
