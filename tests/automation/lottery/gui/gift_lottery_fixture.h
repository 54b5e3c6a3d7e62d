// Shared ground of the gift lottery tests: the fake site, maker host and gift server, the
// program's lottery state as a fresh start leaves it, and helpers to search, announce and read
// the log.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "automation/function_centre.h"
#include "automation/lottery/gift_lottery.h"
#include "automation/lottery/gift_server_limits.h"
#include "automation/lottery/gui/guard_monitor_view.h"
#include "automation/lottery/guard_monitor.h"
#include "common/settings_file.h"
#include "fakes/fake_gift_server.h"
#include "fakes/fake_maker.h"
#include "fakes/fake_site.h"
#include "platform/qt_text.h"
#include "platform/tcp_client.h"
#include "platform/timer.h"
#include "platform/gui/tray.h"
#include "platform/gui/widgets.h"
#include "platform/ui_thread.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "shell/window_registry.h"
#include "common/text.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "support/gui/views.h"
#include "shell/gui/window_display.h"
#include "automation/gui/function_centre_view.h"

namespace lottery_test {

using fixture::FakeGiftServer;
using fixture::FakeMaker;
using fixture::FakeSite;
using fixture::MakerHost;
using fixture::SiteHost;
using fixture::SiteReply;

// The main window's timers are made with the window: every retry tick below is one the test gives.
inline const bool kManualTimers = (ManualTimers::enable(true), true);

constexpr const char* kStamp = "[10-3  09:05:07]  ";
constexpr const char* kCookie = "SESSDATA=s1; bili_jct=tok";
constexpr const char* kSmallTv = "/xlive/lottery-interface/v3/smalltv/Join";
constexpr const char* kGuard = "/xlive/lottery-interface/v3/guard/join";

constexpr const char* kSearching = "[抽奖线程] 正在寻找礼物服务器中...";
constexpr const char* kFound = "[抽奖线程] 已搜索到礼物服务器，正在尝试连接中";
constexpr const char* kFirstOk = "[抽奖线程] 礼物服务器的状态：已连接，正在二次验证";
constexpr const char* kConnected = "[抽奖线程] 二次验证完毕，礼物抽奖已加入线程";
constexpr const char* kBadFile = "[抽奖线程] 礼物服务器获取出错";
constexpr const char* kUnavailable = "[抽奖线程] 礼物服务器的状态：服务器不可用";
constexpr const char* kSecondFailed = "[抽奖线程] 礼物服务器二次验证失败";
constexpr const char* kLost1 = "与礼物抽奖服务器的连接已断开...";
constexpr const char* kLost2 = "一分钟后尝试重连，再次重连失败将结束线程";
constexpr const char* kShapeError = "抽奖信息错误";

inline Text lines(std::initializer_list<Text> texts) {
    Text all;
    for (const Text& t : texts) all += Text(kStamp) + t + "\r\n";
    return all;
}

class GiftLotteryTest : public ::testing::Test {
protected:
    void SetUp() override {
        install_function_centre();
        install_gift_lottery();
        install_guard_monitor();
        // Counts each announcement once its handler has returned.
        gift_server_client().on_data([this](const Bytes& message) {
            on_gift_server_data_arrived(message);
            ++handled;
        });
        maker.write_hosts_ini(run.dir().path(), site.hosts_ini());
        maker.set_file(fixture::kGiftServerFile, server.address_file());
        replace_session(kCookie, "tok");
        log_box().reset_for_tests();
        // The program's state as a fresh start leaves it (a test program may run every case).
        g_in_black_room.store(0);
        g_gift_lottery_enabled.store(0);
        g_gift_server_idle_checks.store(0);
        g_autogift.store(1);  // as a start with the lottery switched on leaves it
        reset_gift_server_limits();
        w.control(MainRole::black_room_label).set_visible(false);
        w.gift_server_timer.set_period(0);
        gift_server_client().set_connect_timeout_ms(TcpClient::kDefaultConnectTimeoutMs);
    }
    void TearDown() override {
        g_autogift.store(0);  // closing the monitor below starts no search
        EXPECT_TRUE(QTest::qWaitFor([] { return g_gift_server_search_busy.load() == 0; }, 15000));
        gift_server_client().disconnect();
        if (auto monitor = open_guard_monitor()) as_widget(monitor)->close();
        if (QWidget* v = open_widget("FunctionCentreWindow")) v->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static Text logged() { return log_box().text().substr(std::strlen(LogBox::kDesignText)); }
    static std::size_t count(const Text& line) {
        const Text all = logged(), wanted = Text(kStamp) + line + "\r\n";
        std::size_t n = 0;
        for (auto at = all.find(wanted); at != Text::npos; at = all.find(wanted, at + 1)) ++n;
        return n;
    }
    // A search on the UI thread, as at start-up, through the start-up step's hook.
    void connect_at_startup() {
        startup_hooks().connect_gift_server();
        ASSERT_TRUE(gift_server_client().connected());
        ASSERT_TRUE(server.wait_for_connections(2));
        log_box().reset_for_tests();
    }
    // Sends one announcement, in a second of the clock of its own (so the gift server's budget
    // shows only where a test looks for it), and waits until it has been handled.
    void announce(const std::string& message) {
        clock->set_tick(clock->tick_ms() + 1000);
        announce_at_once(message);
    }
    void announce_at_once(const std::string& message) {
        const int before = handled;
        ASSERT_TRUE(server.send(message));
        ASSERT_TRUE(QTest::qWaitFor([&] { return handled > before; }, 5000)) << message;
    }
    void script_small_tv(const std::string& body_utf8) {
        site.script(SiteHost::kLiveApi, kSmallTv, SiteReply{200, body_utf8, {}});
    }
    // The one join the site saw: a POST with the session cookie.
    std::string only_join(const char* path) {
        const std::vector<fixture::SiteRequest> journal = site.journal();
        EXPECT_EQ(journal.size(), 1u);
        if (journal.empty()) return {};
        const fixture::RecordedRequest& r = journal[0].request;
        EXPECT_EQ(journal[0].host, SiteHost::kLiveApi);
        EXPECT_EQ(r.method(), "POST");
        EXPECT_EQ(r.target(), path);
        EXPECT_EQ(r.header("Cookie"), kCookie);
        return r.body;
    }
    void open_monitor() { main_window().control(MainRole::guard_monitor_button).fire(ControlEvent::Clicked); }
    bool search_ended(std::size_t connected_lines) {
        return QTest::qWaitFor(
            [&] { return count(kConnected) == connected_lines && g_gift_server_search_busy.load() == 0; }, 15000);
    }

    ScopedFakeClock clock;
    ScopedRunDir run;
    FakeSite site;
    FakeMaker maker;
    FakeGiftServer server;
    MainWindow& w = main_window();
    int handled = 0;
};

}  // namespace lottery_test
