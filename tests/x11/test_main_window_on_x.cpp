// The main window on a real X server: where it stands, what covers what, what the log shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTextBlock>

#include "automation/account/session.h"
#include "fakes/fake_site.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/gui/window_shadow.h"
#include "support/temp_dir.h"
#include "x11/desktop.h"
#include "x11/x_window.h"
#include "support/gui/views.h"

namespace {
const QRect kWindow(250, 150, 1055, 586);
const QRect kShadow = kWindow.adjusted(-3, -3, 3, 3);

// The main window shown with its shadow, as start-up shows it, then put at kWindow from
// outside, as the user's drag or a window manager puts it.
MainWindow& shown_main_window() {
    MainWindow& w = main_window();
    w.load();
    QWidget* view = as_widget(w);
    view->show();
    set_window_shadow(view);
    EXPECT_TRUE(wait_until([&] { return x_viewable(view->winId()); }, 20000));
    x_move(view->winId(), kWindow.topLeft());
    EXPECT_TRUE(wait_until([&] { return view->geometry() == kWindow; }, 20000));
    return w;
}

// Whatever window the shadow names as its owner still exists.
bool names_no_gone_window(QWidget* shadow) {
    for (uint32_t named : x_property(shadow->winId(), "WM_TRANSIENT_FOR"))
        if (x_geometry(named).isEmpty()) return false;
    return true;
}

bool window_and_shadow_in_place(QWidget* view) {
    ShadowWindow* shadow = window_shadow_of(view);
    return view->geometry() == kWindow && x_viewable(view->winId()) && x_geometry(view->winId()) == kWindow &&
           shadow && x_viewable(shadow->winId()) && x_geometry(shadow->winId()) == kShadow &&
           x_stacked_above(x_top_level_of(view), x_top_level_of(shadow)) && names_no_gone_window(shadow);
}
}  // namespace

// The first showing of the login page brings up the web engine inside the shown window.
TEST(MainWindowOnX, TheLoginPageLeavesTheWindowAndItsShadowInPlace) {
    Desktop desktop({"xcompmgr"});  // the shadow shows only where a compositing manager runs
    ASSERT_TRUE(desktop.ready());
    fixture::FakeSite site;
    ScopedRunDir run;
    site.write_hosts_ini(run.dir().path());
    MainWindow& w = shown_main_window();
    install_session_handlers(w);
    QWidget* view = as_widget(w);
    ASSERT_TRUE(wait_until([&] { return window_and_shadow_in_place(view); }, 20000));
    const WId before = view->winId();

    w.control(MainRole::start_login_button).fire(ControlEvent::Clicked);
    // The fake page logs in by itself; its capture shows the cookie page.
    ASSERT_TRUE(wait_until([&] { return w.main_tabs().page() == 3; }, 60000)) << "the login was not captured";
    EXPECT_TRUE(wait_until([&] { return window_and_shadow_in_place(view); }, 20000))
        << "window " << x_geometry(view->winId()).x() << "," << x_geometry(view->winId()).y() << " native window "
        << (view->winId() == before ? "kept" : "re-created");
}

// Every line of a burst is written before control returns to the event loop, as during a
// user-info refresh or the start-up sequence.
TEST(MainWindowOnX, TheLogFollowsItsNewestLineUnlessTheUserScrolledUp) {
    MainWindow& w = shown_main_window();
    w.main_tabs().set_page(4);
    auto* box = as_widget(w)->findChild<QPlainTextEdit*>("log_box");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(wait_until([&] { return box->isVisible() && x_viewable(as_widget(w)->winId()); }, 20000));
    auto newest_in_sight = [&] {
        const QRect line = box->cursorRect(QTextCursor(box->document()->lastBlock()));
        return box->viewport()->rect().contains(line);
    };
    auto burst = [](int lines) {
        for (int i = 1; i <= lines; ++i) append_log_line("[用户] 第" + int_to_text(i) + "行");
        append_log_line("[启动完成] 共耗时：0.5秒");
    };
    const int before = box->document()->blockCount();

    burst(60);
    ASSERT_TRUE(wait_until([&] { return box->document()->blockCount() == before + 61; }, 20000));
    EXPECT_TRUE(box->document()->lastBlock().text().endsWith(QString::fromUtf8(u8"[启动完成] 共耗时：0.5秒")));
    EXPECT_TRUE(wait_until(newest_in_sight, 5000)) << "the newest line is below the visible area";

    // Scrolled up to read: the next bursts leave the view where the user put it.
    box->verticalScrollBar()->setValue(5);
    for (int round = 1; round <= 2; ++round) {
        burst(30);
        ASSERT_TRUE(wait_until([&] { return box->document()->blockCount() == before + 61 + 31 * round; }, 20000));
        EXPECT_EQ(box->verticalScrollBar()->value(), 5);
        EXPECT_FALSE(newest_in_sight());
    }
    // Back at the end, it follows again.
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    burst(30);
    ASSERT_TRUE(wait_until([&] { return box->document()->blockCount() == before + 61 + 31 * 3; }, 20000));
    EXPECT_TRUE(wait_until(newest_in_sight, 5000));
}

TEST(MainWindowOnX, TheSidePanelStandsBesideTheWindowAndCoversNothingOfIt) {
    MainWindow& w = shown_main_window();
    QWidget* view = as_widget(w);
    w.main_tabs().set_page(4);
    ASSERT_TRUE(wait_until([&] { return x_geometry(view->winId()) == kWindow; }, 20000));

    w.control(MainRole::side_panel_button).fire(ControlEvent::Clicked);
    QWidget* panel = view->findChild<QWidget*>("side_panel");
    ASSERT_NE(panel, nullptr);
    auto beside = [&](const QRect& window) {
        return QRect(window.x() + window.width(), window.y() + 36, 280, window.height() - 36);
    };
    ASSERT_TRUE(wait_until([&] { return x_viewable(panel->winId()) && x_geometry(x_top_level_of(panel)) == beside(kWindow); }, 20000))
        << "the panel is at " << x_geometry(x_top_level_of(panel)).x() << "," << x_geometry(x_top_level_of(panel)).y();
    for (QTabBar* header : panel->findChildren<QTabBar*>()) EXPECT_FALSE(header->isVisible()) << "a tab header shows";
    EXPECT_TRUE(as_widget(w.control(MainRole::side_heading_label))->isVisible());

    // What the server and Qt show at each of these is the main window's own control.
    for (ControlRole role : {MainRole::tray_button, MainRole::guard_monitor_button, MainRole::about_button, MainRole::status_label, MainRole::uname_label,
                             MainRole::gold_label, MainRole::heartbeat_countdown_label, MainRole::close_button, MainRole::reload_login_button}) {
        QWidget* control = as_widget(w.control(role));
        const QPoint centre = control->mapToGlobal(control->rect().center());
        EXPECT_EQ(x_window_at(centre), x_top_level_of(view)) << role.name();
        QWidget* hit = QApplication::widgetAt(centre);
        EXPECT_TRUE(hit && (hit == control || control->isAncestorOf(hit))) << role.name() << " is covered";
    }

    // It follows the window, hides with it, and the button takes it away again.
    const QRect elsewhere(100, 80, 1055, 586);
    x_move(view->winId(), elsewhere.topLeft());
    EXPECT_TRUE(wait_until([&] { return x_geometry(x_top_level_of(panel)) == beside(elsewhere); }, 20000));
    view->hide();
    EXPECT_TRUE(wait_until([&] { return !x_viewable(panel->winId()); }, 20000));
    view->show();
    EXPECT_TRUE(wait_until([&] { return x_viewable(panel->winId()) && x_geometry(x_top_level_of(panel)) == beside(elsewhere); }, 20000));
    w.control(MainRole::side_panel_button).fire(ControlEvent::Clicked);
    EXPECT_TRUE(wait_until([&] { return !x_viewable(panel->winId()); }, 20000));
    EXPECT_TRUE(x_viewable(view->winId()));
}

// Where the panel beyond the right edge would run off the screen (1600 wide), it stands on the
// window's left; where neither side has room, as far right as the screen allows.
TEST(MainWindowOnX, TheSidePanelStaysOnTheScreen) {
    MainWindow& w = shown_main_window();
    QWidget* view = as_widget(w);
    w.control(MainRole::side_panel_button).fire(ControlEvent::Clicked);
    QWidget* panel = view->findChild<QWidget*>("side_panel");
    ASSERT_NE(panel, nullptr);
    struct Case {
        int window_x, panel_x;
    };
    for (const Case& c : {Case{250, 1305}, Case{400, 120}, Case{270, 1320}, Case{500, 220}, Case{280, 0}}) {
        x_move(view->winId(), QPoint(c.window_x, 150));
        EXPECT_TRUE(wait_until([&] {
            return x_viewable(panel->winId()) && x_geometry(x_top_level_of(panel)) == QRect(c.panel_x, 186, 280, 550);
        }, 20000)) << "window at " << c.window_x << ": the panel is at " << x_geometry(x_top_level_of(panel)).x();
    }
}
