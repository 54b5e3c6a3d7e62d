/*
 * Drives the one shared main window through its controls, fake dialogs, a fake tray, manual timers
 * and hook slots, and checks what each event does to the window, the log and the process-end path.
 * The window is loaded once for the whole suite and reused by every case. SetUp therefore puts it
 * back on page 1, visible and not minimised, with an emptied log. TearDown removes every responder
 * and recorder a case may have installed. Cases that set a hook put it back to nullptr before they
 * end, so later cases see the default behaviour.
 */
#include <gtest/gtest.h>

#include <set>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/addresses.h"
#include "platform/dialogs.h"
#include "platform/program_end.h"
#include "platform/timer.h"
#include "platform/gui/window_ops.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/window_registry.h"
#include "support/gui/fake_browser.h"
#include "support/fake_clock.h"
#include "support/gui/views.h"
#include "shell/gui/main_window_view.h"
#include "shell/gui/window_display.h"

namespace {
// The window's timers are made with the window: switch to manual timers before that. The
// login page's engine is not needed here.
const bool kManualTimers = (ManualTimers::enable(true), true);
// Held for the whole program so that any browser box the window makes is a FakeBrowserBox;
// StartPageButtons reads the latest one to see which address was loaded.
const ScopedFakeBrowser kFakeBrowser;

class MainWindowTest : public ::testing::Test {
protected:
    // Runs once before any case. load builds the window and show makes it a top-level widget, so
    // the idle-time page construction has something to build before the loop is pumped.
    static void SetUpTestSuite() {
        main_window().load();
        as_widget(main_window())->show();
        QApplication::processEvents();  // the pages not on show are built when the loop is idle
    }
    // Undoes what earlier cases may leave behind: log lines, another page, a minimised window
    // (showNormal) or a window hidden to the tray (show).
    void SetUp() override {
        log_box().reset_for_tests();
        w.main_tabs().set_page(1);
        as_widget(w)->showNormal();
        as_widget(w)->show();
    }
    // Null puts back the default dialog, animation, process-end and tray behaviour. A responder
    // left installed would otherwise answer close clicks in later cases.
    void TearDown() override {
        set_message_box_responder(nullptr);
        set_animation_recorder(nullptr);
        set_process_end_for_tests(nullptr);
        TrayIcon::reset_available_for_tests();
    }
    // The log always begins with the design text, so dropping that many bytes leaves only what the
    // case wrote. One stamped line therefore comes back as "[10-3  09:05:07]  " plus the text plus
    // "\r\n".
    Text log_after_design() const { return log_box().text().substr(Text(LogBox::kDesignText).size()); }
    // A reference to the single window, so state such as the side panel's visibility carries from
    // one case to the next.
    MainWindow& w = main_window();
    // Fixes the time that every log stamp shows, which is why each expected line starts with [10-3
    // 09:05:07].
    ScopedFakeClock clock;
};
}  // namespace

// Answering No must leave the window shown, skip the process end and log exactly one line. The
// captured request pins the text, caption, Yes/No buttons, no icon, and the window as owner.
TEST_F(MainWindowTest, CloseConfirmationNoKeepsTheWindowAndLogsOneLine) {
    MessageBoxRequest asked;
    set_message_box_responder([&](const MessageBoxRequest& r) {
        asked = r;
        return kMessageNo;
    });
    bool ended = false;
    set_process_end_for_tests([&](int) { ended = true; });
    w.control(MainRole::close_button).fire(ControlEvent::LeftReleased);
    EXPECT_EQ(asked.text, "真的要退出嘛？？？");
    EXPECT_EQ(asked.caption, "喵喵喵？");
    EXPECT_EQ(asked.buttons, MessageButtons::YesNo);
    EXPECT_EQ(asked.icon, MessageIcon::None);
    EXPECT_EQ(asked.owner, as_widget(w));
    EXPECT_FALSE(ended);
    EXPECT_TRUE(as_widget(w)->isVisible());
    EXPECT_EQ(log_after_design(), "[10-3  09:05:07]  我就知道你不会离开我的~\r\n");
}

// Answering Yes records the exit animation (effect -12, action 2) strictly before the end call
// with code 0, and nothing is logged on this path.
TEST_F(MainWindowTest, CloseConfirmationYesAnimatesThenEndsWithCodeZero) {
    std::vector<std::string> events;
    set_message_box_responder([](const MessageBoxRequest&) { return kMessageYes; });
    set_animation_recorder([&](int effect, int action) { events.push_back("animate " + std::to_string(effect) + "," + std::to_string(action)); });
    set_process_end_for_tests([&](int code) { events.push_back("end " + std::to_string(code)); });
    w.control(MainRole::close_button).fire(ControlEvent::LeftReleased);
    EXPECT_EQ(events, (std::vector<std::string>{"animate -12,2", "end 0"}));
    EXPECT_EQ(log_after_design(), "");
}

// With a tray available, the button hides the window and puts an icon with the program's tip.
// Right click, double click and the raw codes 0 and 4 all leave it hidden; only kTrayLeftClick
// brings it back.
TEST_F(MainWindowTest, TrayOnlyALeftClickBringsTheWindowBack) {
    TrayIcon::set_available_for_tests(true);
    int puts_before = main_window_tray().put_count();
    w.control(MainRole::tray_button).fire(ControlEvent::Clicked);
    EXPECT_FALSE(as_widget(w)->isVisible());
    EXPECT_TRUE(main_window_tray().shown());
    EXPECT_EQ(main_window_tray().tip(), "岚舟助手");
    for (int code : {kTrayRightClick, kTrayDoubleClick, 0, 4}) {
        main_window_tray().deliver(code);
        EXPECT_FALSE(as_widget(w)->isVisible()) << code;
    }
    main_window_tray().deliver(kTrayLeftClick);
    EXPECT_TRUE(as_widget(w)->isVisible());
    EXPECT_TRUE(main_window_tray().shown());
    w.hide_to_tray();  // putting the icon again replaces it
    // Two puts in this case, one from the tray button and one from hide_to_tray: the icon is put
    // again even while it is already shown.
    EXPECT_EQ(main_window_tray().put_count(), puts_before + 2);
    // Brings the window back from the tray so the case ends with it visible.
    main_window_tray().deliver(kTrayLeftClick);
}

// With no tray, the button falls back to minimising, so the window is still visible but minimised.
// SetUp's showNormal undoes this for the next case.
TEST_F(MainWindowTest, WithoutATrayTheWindowIsMinimisedNeverHidden) {
    TrayIcon::set_available_for_tests(false);
    w.control(MainRole::tray_button).fire(ControlEvent::Clicked);
    EXPECT_TRUE(as_widget(w)->isVisible());
    EXPECT_TRUE(as_widget(w)->isMinimized());
}

TEST_F(MainWindowTest, SidePanelToggleFlipsOnEveryClick) {
    bool start = w.side_panel().visible();
    EXPECT_FALSE(start);
    // Four clicks starting from a hidden panel: odd counts show it and even counts hide it again,
    // so the panel ends as it began.
    for (int i = 1; i <= 4; ++i) {
        w.control(MainRole::side_panel_button).fire(ControlEvent::Clicked);
        EXPECT_EQ(w.side_panel().visible(), (i % 2 == 1) ? !start : start);
    }
}

// The developer cookie button has no handler (see EveryControlIsWiredToItsHandler), so the page
// stays 1. The cookie page button goes to page 3. The login button goes to page 2 and puts the
// login address both in the control's caption and in the fake browser.
TEST_F(MainWindowTest, StartPageButtons) {
    EXPECT_EQ(w.main_tabs().page(), 1);
    w.control(MainRole::developer_cookie_button).fire(ControlEvent::Clicked);
    EXPECT_EQ(w.main_tabs().page(), 1);
    w.control(MainRole::cookie_page_button).fire(ControlEvent::Clicked);
    EXPECT_EQ(w.main_tabs().page(), 3);
    w.control(MainRole::start_login_button).fire(ControlEvent::Clicked);
    EXPECT_EQ(w.main_tabs().page(), 2);
    EXPECT_EQ(w.control(MainRole::login_browser).caption(), addresses().login_page());
    ASSERT_NE(FakeBrowserBox::latest(), nullptr);
    EXPECT_EQ(FakeBrowserBox::latest()->address(), QString::fromUtf8(addresses().login_page().c_str()));
    EXPECT_EQ(addresses().login_page().rfind("https://", 0), 0u);
}

// The periods are read straight after load with manual timers. The heartbeat and gift-server
// timers are expected to have period 0 at that point.
TEST_F(MainWindowTest, TimersRunWithTheirPeriodsFromLoad) {
    EXPECT_EQ(w.daily_timer.period(), 600000);
    EXPECT_EQ(w.heartbeat_timer.period(), 0);
    EXPECT_EQ(w.user_info_timer.period(), 7200000);
    EXPECT_EQ(w.update_timer.period(), 800000);
    EXPECT_EQ(w.gift_server_timer.period(), 0);
}

TEST_F(MainWindowTest, UserInfoTimerLogsAndStartsAWorker) {
    std::atomic<bool> ran{false};
    std::atomic<std::thread::id> on;
    // Atomics because the hook writes from the worker while the test thread reads.
    w.hooks().fetch_user_info_thread = [&] {
        on.store(std::this_thread::get_id());
        ran.store(true);
    };
    // One manual tick logs the wait line at once on this thread, before the worker runs. qWaitFor
    // then pumps events for up to 10000 ms until the worker sets ran.
    w.user_info_timer.tick();
    EXPECT_EQ(log_after_design(), "[10-3  09:05:07]  正在更新用户信息中，请稍后\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran.load(); }, 10000));
    EXPECT_NE(on.load(), std::this_thread::get_id());
    w.hooks().fetch_user_info_thread = nullptr;
}

TEST_F(MainWindowTest, UpdateTimerChecksOnAWorkerAndFetchesTheNoticeHere) {
    std::atomic<bool> checked{false};
    // A plain id is enough here because fetch_notice is expected to run on this same thread.
    std::thread::id notice_thread;
    w.hooks().check_for_update = [&] { checked.store(true); };
    w.hooks().fetch_notice = [&] { notice_thread = std::this_thread::get_id(); };
    // Advancing by exactly the update period fires that timer once. The notice fetch completes
    // synchronously before advance returns, while the update check runs later on a worker and is
    // awaited.
    ManualTimers::advance(800000);
    EXPECT_EQ(notice_thread, std::this_thread::get_id());
    EXPECT_TRUE(QTest::qWaitFor([&] { return checked.load(); }, 10000));
    w.hooks().check_for_update = nullptr;
    w.hooks().fetch_notice = nullptr;
}

// The first press disables the label and starts exactly one refresh. The hook only counts, so
// nothing re-enables the label; the case does that itself at the end.
TEST_F(MainWindowTest, UserLabelStartsOneRefreshAndIsDisabledMeanwhile) {
    int refreshes = 0;
    w.hooks().fetch_user_info = [&] { ++refreshes; };
    Control& label = w.control(MainRole::user_label);
    label.fire(ControlEvent::LeftPressed);
    EXPECT_FALSE(label.enabled());
    // A press on the disabled label, also through the widget's event filter, starts nothing.
    label.fire(ControlEvent::LeftPressed);
    QTest::mouseClick(as_widget(label), Qt::LeftButton);
    EXPECT_EQ(refreshes, 1);
    label.set_enabled(true);
    w.hooks().fetch_user_info = nullptr;
}

// Opens are keyed by the registered name. A second click while the window is open reuses it, and a
// click after it is closed and deleted builds a new one.
TEST_F(MainWindowTest, WindowButtonsOpenOneInstance) {
    int made = 0;
    register_window("AboutWindow", [&] {
        ++made;
        return new QWidget();
    });
    w.control(MainRole::about_button).fire(ControlEvent::Clicked);
    w.control(MainRole::about_button).fire(ControlEvent::Clicked);
    EXPECT_EQ(made, 1);
    ASSERT_NE(open_widget("AboutWindow"), nullptr);
    EXPECT_TRUE(open_widget("AboutWindow")->isVisible());
    open_widget("AboutWindow")->close();
    // Flushing the deferred deletes lets the closed window actually go before the next click;
    // otherwise made would stay 1.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w.control(MainRole::about_button).fire(ControlEvent::Clicked);
    EXPECT_EQ(made, 2);
    // Closes the second instance so no extra window stays open for later cases.
    open_widget("AboutWindow")->close();
}

TEST_F(MainWindowTest, EveryControlIsWiredToItsHandler) {
    struct Wire {
        ControlRole role;
        ControlEvent event;
    } wired[] = {
        {MainRole::title_bar, ControlEvent::LeftPressed},        {MainRole::title_label, ControlEvent::LeftPressed},
        {MainRole::version_label, ControlEvent::LeftPressed},    {MainRole::side_panel_button, ControlEvent::Clicked},
        {MainRole::minimise_button, ControlEvent::Clicked},      {MainRole::tray_button, ControlEvent::Clicked},
        {MainRole::close_button, ControlEvent::LeftReleased},    {MainRole::start_login_button, ControlEvent::Clicked},
        {MainRole::cookie_page_button, ControlEvent::Clicked},   {MainRole::about_button, ControlEvent::Clicked},
        {MainRole::function_centre_button, ControlEvent::Clicked}, {MainRole::custom_cookie_button, ControlEvent::Clicked},
        {MainRole::medals_button, ControlEvent::Clicked},        {MainRole::user_label, ControlEvent::LeftPressed},
        {MainRole::side_avatar_button, ControlEvent::Clicked},   {MainRole::guard_monitor_button, ControlEvent::LeftPressed},
    };
    // Each listed role must have a handler for its own event. The three idle roles below must have
    // none for Clicked. The role name is printed on failure.
    for (const Wire& wire : wired) EXPECT_TRUE(w.control(wire.role).connected(wire.event)) << wire.role.name();
    for (ControlRole idle : {MainRole::developer_cookie_button, MainRole::side_panel_close_button, MainRole::start_title_label})
        EXPECT_FALSE(w.control(idle).connected(ControlEvent::Clicked)) << idle.name();
}

TEST_F(MainWindowTest, DesignCaptions) {
    const std::pair<ControlRole, Text> captions[] = {
        {MainRole::title_label, "岚舟助手"},
        {MainRole::update_flag_label, "检测到更新"},
        {MainRole::version_label, "Ver 1.0.0"},
        {MainRole::start_title_label, "岚舟哔哩哔哩助手 - 起始页"},
        {MainRole::broadcast_label, "哔哩哔哩，[]~(￣▽￣)~*干杯"},
        {MainRole::start_login_button, "阅读完毕，开启新世界"},
        {MainRole::cookie_page_button, "转到第3夹层，并不做登录"},
        {MainRole::developer_cookie_button, "转到第3夹层并登录开发者cookies"},
        {MainRole::skip_login_button, "跳过登录"},
        {MainRole::login_hint_label, "如果登录出现错误的话点击右上角刷新即可\r\n缺少浏览器模块liblanzhou_browser.so或Qt WebEngine时，请运行scripts/setup安装后重新构建"},
        {MainRole::cookie_box, ""},
        {MainRole::cookie_note_box, "暂无更多..."},
        {MainRole::save_cookie_button, "核对完毕，登录我的账户"},
        {MainRole::cookie_back_button, "这并不是我的账户，或者登录错误请点击这里返回到起始页"},
        {MainRole::survey_button, "岚舟调查问卷"},
        {MainRole::changelog_button, "更新日志"},
        {MainRole::custom_cookie_button, "自定义cookie"},
        {MainRole::function_centre_button, "功能中心"},
        {MainRole::gift_bag_button, "礼物背包"},
        {MainRole::medals_button, "我的勋章"},
        {MainRole::about_button, "关于/捐赠"},
        {MainRole::tray_button, "最小化到托盘"},
        {MainRole::guard_monitor_button, "舰长奖励 - 测试"},
        {MainRole::black_room_label, "账号可能进入小黑屋"},
        {MainRole::cookie_status_caption, "Cookie状态"},
        {MainRole::status_label, "Invalid"},
        {MainRole::uname_caption, "用户名称"},
        {MainRole::uname_label, "Unknown"},
        {MainRole::main_level_caption, "主站等级"},
        {MainRole::live_level_caption, "直播站"},
        {MainRole::following_caption, "关注"},
        {MainRole::follower_caption, "粉丝"},
        {MainRole::coins_caption, "硬币"},
        {MainRole::bcoin_caption, "B币"},
        {MainRole::silver_caption, "银瓜子"},
        {MainRole::gold_caption, "金瓜子"},
        {MainRole::user_label, "用户信息每两小时刷新一次，点此手动刷新"},
        {MainRole::heartbeat_heading, "直播间心跳"},
        {MainRole::heartbeat_pc_caption, "客户端心跳"},
        {MainRole::heartbeat_pc_label, "Waiting"},
        {MainRole::heartbeat_mobile_caption, "移动端心跳"},
        {MainRole::heartbeat_mobile_label, "Waiting"},
        {MainRole::heartbeat_countdown_caption, "下次心跳操作"},
        {MainRole::heartbeat_countdown_label, ""},
        {MainRole::side_heading_label, "岚舟助手の自动控制中心"},
        {MainRole::side_note_label, "该功能暂未启用，请等待后续更新"},
        {MainRole::side_panel_close_button, "关闭控制台"},
    };
    // Compares every design caption as raw program text, including the empty cookie box and
    // countdown captions and the CRLF inside the login hint.
    for (const auto& [role, caption] : captions) EXPECT_EQ(w.control(role).caption(), caption) << role.name();
    const char* checks[] = {"主站签到",     "直播站签到",   "热门视频投币", "每日辣条赠送",       "直播在线经验",
                            "风纪投票",     "UP主动态提醒", "番剧更新提醒", "专栏更新提醒",       "消息中心提醒",
                            "程序启动自动登录", "开机静默启动程序", "崩溃后重启（实验）"};
    const ControlRole side_checks[] = {MainRole::side_check_1,  MainRole::side_check_2,  MainRole::side_check_3,
                                       MainRole::side_check_4,  MainRole::side_check_5,  MainRole::side_check_6,
                                       MainRole::side_check_7,  MainRole::side_check_8,  MainRole::side_check_9,
                                       MainRole::side_check_10, MainRole::side_check_11, MainRole::side_check_12,
                                       MainRole::side_check_13};
    // The thirteen side checks are matched by index, checks[i] against side_check_(i+1).
    for (int i = 0; i < 13; ++i) EXPECT_EQ(w.control(side_checks[i]).caption(), Text(checks[i]));
    // These three controls start hidden at design time.
    EXPECT_FALSE(w.control(MainRole::update_flag_label).visible());
    EXPECT_FALSE(w.control(MainRole::black_room_label).visible());
    EXPECT_FALSE(w.control(MainRole::command_box).visible());
    // "の" is A4 CE in GBK.
    EXPECT_NE(w.control(MainRole::side_heading_label).caption().find("\xA4\xCE"), Text::npos);
}

TEST_F(MainWindowTest, QtViewIsABorderlessFixedWindowDrivenByClicks) {
    QWidget* view = as_widget(w);
    EXPECT_TRUE(view->windowFlags() & Qt::FramelessWindowHint);
    // The window has a fixed design size, 1055 by 586.
    EXPECT_EQ(view->size(), QSize(1055, 586));
    EXPECT_EQ(view->windowTitle(), QString::fromUtf8(u8"岚舟助手"));
    auto* button = view->findChild<QPushButton*>("cookie_page_button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromUtf8(u8"转到第3夹层，并不做登录"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(view->findChild<QStackedWidget*>("main_tabs")->currentIndex(), 3);
    auto* label = view->findChild<QLabel*>("broadcast_label");
    // Plain text format is why the markup set below shows literally instead of as bold.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // A worker's caption change reaches the widget on the UI thread.
    std::thread([&] { w.control(MainRole::uname_label).set_caption("<b>名字</b>"); }).join();
    QApplication::processEvents();
    EXPECT_EQ(view->findChild<QLabel*>("uname_label")->text(), QString::fromUtf8(u8"<b>名字</b>"));
    // Puts the design caption back for later cases.
    w.control(MainRole::uname_label).set_caption("Unknown");
    // Closing through the window manager does nothing: only the close button ends the program.
    view->close();
    EXPECT_TRUE(view->isVisible());
}

// A screen reader names each icon button of the title bar by its tip.
TEST_F(MainWindowTest, TheTitleBarsIconButtonsHaveNames) {
    // A set keeps only distinct names: seven buttons must give seven names, so no two buttons
    // share a tip.
    std::set<QString> names;
    for (ControlRole role : {MainRole::side_panel_button, MainRole::page_switch_button, MainRole::update_button, MainRole::web_link_button,
                             MainRole::reload_login_button, MainRole::minimise_button, MainRole::close_button}) {
        QWidget* button = as_widget(w.control(role));
        EXPECT_FALSE(button->accessibleName().isEmpty()) << role.name();
        EXPECT_EQ(button->accessibleName(), button->toolTip()) << role.name();
        names.insert(button->accessibleName());
    }
    EXPECT_EQ(names.size(), 7u);
}
