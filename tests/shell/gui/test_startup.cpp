// The start-up sequence with each of its switches, run by the real subsystems against the fake
// site, maker and gift server: its log lines and requests in order, the page, the window.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "automation/lottery/gift_lottery.h"
#include "automation/gui/install.h"
#include "automation/account/session.h"
#include "common/addresses.h"
#include "common/settings_file.h"
#include "fakes/fake_gift_server.h"
#include "fakes/fake_maker.h"
#include "fakes/fake_site.h"
#include "platform/tcp_client.h"
#include "platform/timer.h"
#include "platform/ui_thread.h"
#include "platform/gui/window_ops.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/gui/program_entry.h"
#include "shell/startup.h"
#include "shell/startup_stopwatch.h"
#include "support/fake_clock.h"
#include "support/log_lines.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "update/notices.h"
#include "update/version_check.h"
#include "support/gui/views.h"
#include "shell/gui/main_window_view.h"

using fixture::MakerHost;
using fixture::SiteHost;

namespace {
// No tick of the stopwatch runs unless a test advances the timers.
const bool kManualTimers = (ManualTimers::enable(true), true);

const DateTime kNow{2019, 10, 3, 9, 5, 7};
const char* const kCookie = "SESSDATA=s1; bili_jct=tok";

const std::vector<Text> kOpening = {"当前版本：1.5.0", "带*号的功能暂不可用，请等待后期更新添加", "正在从云端获取数据..."};
const std::vector<Text> kClosing = {"[ 公 告 ] 今日公告", "[版本检测] 当前版本最新", "[启动完成] 共耗时：00.000秒"};
const std::vector<std::string> kMakerRequests = {"second /vl/broadcast.txt", "first /vl/mistlantern_broad.txt",
                                                 "first /vl/forceupdate.txt", "first /vl/version2.txt"};
const std::vector<Text> kGiftSearch = {"[抽奖线程] 正在寻找礼物服务器中...", "[抽奖线程] 已搜索到礼物服务器，正在尝试连接中",
                                       "[抽奖线程] 礼物服务器的状态：已连接，正在二次验证",
                                       "[抽奖线程] 二次验证完毕，礼物抽奖已加入线程"};

std::vector<Text> joined(std::initializer_list<std::vector<Text>> parts) {
    std::vector<Text> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct Setting {
    const char* section;
    const char* key;
    const char* value;
};

// What the window looked like at one pump point of a request on the UI thread.
struct PumpSnapshot {
    int page;
    int tray_puts;
    bool visible;
    std::size_t log_lines;
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        maker.set_file(fixture::kBroadcastFile, u8"广播");
        maker.set_file(fixture::kNoticeFile, "%E4%BB%8A%E6%97%A5%E5%85%AC%E5%91%8A");  // 今日公告
        maker.set_file(fixture::kVersionFile, "1.5.0|10013|http://127.0.0.1:1/x.exe|notes|0");
        maker.set_file(fixture::kForceUpdateFile, "");
        maker.set_file(fixture::kGiftServerFile, gift.address_file());
        maker.write_hosts_ini(run.dir().path(), site.hosts_ini());
        site.script_user_info();

        MainWindow& w = main_window();
        if (!w.loaded()) {
            w.hooks().on_main_window_created = nullptr;  // each test runs the sequence itself
            run_startup();
        }
        // Another test may have loaded the window without the start-up that sets these.
        g_version_text.set("1.5.0");
        g_build_number.store(10013);
        install_startup_sequence();
        install_automation();
        install_notices();
        install_version_check();
        startup_hooks().install_crash_handler = nullptr;  // a fault here is the test's to report
        fresh_start();
    }
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor(startup_stopwatch_workers_done, 30000));
        set_pump_hook(nullptr);
        set_animation_recorder(nullptr);
        TrayIcon::reset_available_for_tests();
        gift_server_client().disconnect();
        replace_session("", "");
        as_widget(main_window())->showNormal();
    }

    // Every start-up begins as from a freshly loaded window, with nothing recorded yet.
    void fresh_start() {
        ASSERT_TRUE(QTest::qWaitFor(startup_stopwatch_workers_done, 30000));
        MainWindow& w = main_window();
        gift_server_client().disconnect();
        log_box().reset_for_tests();
        site.clear_journal();
        maker.clear_journal();
        animations.clear();
        pumps.clear();
        w.main_tabs().set_page(1);
        as_widget(w)->showNormal();
        replace_session("", "");
        g_auto_update_enabled.store(0);
        g_auto_login_enabled.store(1);  // a sentinel: with a settings file the sequence sets it either way
        set_animation_recorder([this](int effect, int action) {
            animations.push_back(std::to_string(effect) + "," + std::to_string(action));
        });
        set_pump_hook([this] {
            MainWindow& m = main_window();
            pumps.push_back({m.main_tabs().page(), main_window_tray().put_count(), as_widget(m)->isVisible(),
                             unstamped_log_lines(kNow).size()});
        });
    }

    void write_settings(const std::vector<Setting>& settings) {
        for (const Setting& s : settings) ASSERT_TRUE(write_setting(s.section, s.key, s.value));
    }
    // Runs the sequence and returns the tray icon's new puts.
    int start(bool tray) {
        TrayIcon::set_available_for_tests(tray);
        const int puts_before = main_window_tray().put_count();
        on_main_window_created();
        return main_window_tray().put_count() - puts_before;
    }
    // The requests to the site and the maker, in arrival order: "<host> <target>".
    std::vector<std::string> requests() const {
        std::vector<std::pair<std::uint64_t, std::string>> all;
        for (const auto& r : maker.journal())
            all.emplace_back(r.request.sequence,
                             std::string(r.host == MakerHost::kFirst ? "first " : "second ") + r.request.target());
        for (const auto& r : site.journal())
            all.emplace_back(r.request.sequence, std::string("site ") + r.request.target());
        std::sort(all.begin(), all.end());
        std::vector<std::string> out;
        for (auto& [sequence, text] : all) out.push_back(text);
        return out;
    }
    static bool window_minimised() { return as_widget(main_window())->windowState() & Qt::WindowMinimized; }

    ScopedFakeClock clock{{kNow}};
    ScopedRunDir run;
    TempDir config;
    ScopedEnv config_home{"XDG_CONFIG_HOME", config.path().c_str()};
    fixture::FakeSite site;
    fixture::FakeMaker maker;
    fixture::FakeGiftServer gift;
    std::vector<std::string> animations;
    std::vector<PumpSnapshot> pumps;
};
}  // namespace

// The switches that change no request: each start-up's whole log, requests, page and window.
TEST_F(StartupTest, SwitchesThatOnlySetFlagsPagesAndTheWindow) {
    const std::vector<Text> file_read = {"检测到配置文件，正在自动读取"};
    const struct Case {
        const char* name;
        std::vector<Setting> settings;  // none: no settings file at all
        bool tray;
        std::vector<Text> middle;  // the lines between the opening and the notice
        int page;
        int auto_login;
        int auto_update;
        std::vector<std::string> animations;
        int tray_puts;
        bool visible, minimised;
    } cases[] = {
        // Without a file no page is selected and the login flag is left alone.
        {"no settings file", {}, true, {"未检测到配置文件"}, 3, 1, 0, {"-1,1"}, 0, true, false},
        {"autologin 0", {{"General", "autologin", "0"}}, true, file_read, 1, 0, 0, {"-1,1"}, 0, true, false},
        {"autologin true", {{"General", "autologin", "true"}}, true, file_read, 1, 0, 0, {"-1,1"}, 0, true, false},
        {"autologin empty", {{"General", "autologin", ""}}, true, file_read, 1, 0, 0, {"-1,1"}, 0, true, false},
        {"autoupdate", {{"tools", "autoupdate", "1"}}, true, file_read, 1, 0, 1, {"-1,1"}, 0, true, false},
        {"silencerun", {{"tools", "silencerun", "1"}}, true, file_read, 1, 0, 0, {}, 1, false, false},
        {"silencerun without a tray", {{"tools", "silencerun", "1"}}, false, file_read, 1, 0, 0, {}, 0, true, true},
        {"silencerun 2", {{"tools", "silencerun", "2"}}, true, file_read, 1, 0, 0, {"-1,1"}, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(SettingsFile::path().c_str());
        fresh_start();
        write_settings(c.settings);
        main_window().main_tabs().set_page(3);  // where a start with a file must not stay

        const int puts = start(c.tray);
        EXPECT_EQ(unstamped_log_lines(kNow), joined({kOpening, c.middle, kClosing}));
        EXPECT_EQ(requests(), kMakerRequests);
        EXPECT_EQ(main_window().main_tabs().page(), c.page);
        EXPECT_EQ(g_auto_login_enabled.load(), c.auto_login);
        EXPECT_EQ(g_auto_update_enabled.load(), c.auto_update);
        EXPECT_EQ(animations, c.animations);
        EXPECT_EQ(puts, c.tray_puts);
        if (puts > 0) {
            EXPECT_EQ(main_window_tray().tip(), "岚舟助手");
        }
        EXPECT_EQ(as_widget(main_window())->isVisible(), c.visible);
        EXPECT_EQ(window_minimised(), c.minimised);
        EXPECT_EQ(main_window().control(MainRole::version_label).caption(), "Ver 1.5.0");
        EXPECT_EQ(gift.accepted(), 0u);
        EXPECT_TRUE(site.journal().empty());
    }
}

// A hosts.ini value that is not a base URL is named at start-up with its reason; the built-in
// address stays.
TEST_F(StartupTest, AHostsValueNotTakenIsNamedWithItsReason) {
    maker.write_hosts_ini(run.dir().path(), fixture::merge_hosts_ini({site.hosts_ini(), "[hosts]\nsurvey_page=127.0.0.1:39811\n"}));
    start(true);
    EXPECT_EQ(unstamped_log_lines(kNow),
              joined({kOpening, {"[配置] hosts.ini中survey_page的值未采用：不以http://或https://开头，仍用内置地址",
                                 "未检测到配置文件"}, kClosing}));
    EXPECT_EQ(addresses().survey_page, Addresses{}.survey_page);
}

// The gift lottery searched for before the notice; a silent start hides again after it.
TEST_F(StartupTest, AutogiftSearchesBeforeTheNoticeAndASilentStartHidesAgainAfterIt) {
    write_settings({{"tools", "autogift", "1"}, {"tools", "silencerun", "1"}});
    const int puts = start(true);
    EXPECT_EQ(unstamped_log_lines(kNow), joined({kOpening, {"检测到配置文件，正在自动读取"}, kGiftSearch, kClosing}));
    EXPECT_EQ(requests(), (std::vector<std::string>{"second /vl/broadcast.txt", "first /vl/giftserver.txt",
                                                    "first /vl/mistlantern_broad.txt", "first /vl/forceupdate.txt",
                                                    "first /vl/version2.txt"}));
    EXPECT_TRUE(gift.wait_for_connections(2));
    EXPECT_EQ(puts, 2);
    EXPECT_FALSE(as_widget(main_window())->isVisible());
    EXPECT_TRUE(animations.empty());
    // The notice's request already saw the second put, and the search's lines before it.
    ASSERT_FALSE(pumps.empty());
    EXPECT_EQ(pumps.front().tray_puts, main_window_tray().put_count());
    EXPECT_EQ(pumps.front().log_lines, kOpening.size() + 1 + kGiftSearch.size());

    // Without a tray: minimised twice, never hidden.
    fresh_start();
    EXPECT_EQ(start(false), 0);
    EXPECT_EQ(unstamped_log_lines(kNow), joined({kOpening, {"检测到配置文件，正在自动读取"}, kGiftSearch, kClosing}));
    EXPECT_TRUE(as_widget(main_window())->isVisible());
    EXPECT_TRUE(window_minimised());
    EXPECT_TRUE(animations.empty());
}

// Automatic login: the saved session loaded, the main page selected before the refresh asks
// the site, the refresh with that session, and the start page never shown.
TEST_F(StartupTest, AutologinLoadsTheSessionAndShowsTheMainPageBeforeTheRefresh) {
    replace_session(kCookie, "tok");
    save_session();
    replace_session("", "");
    write_settings({{"General", "autologin", "1"}});
    start(true);

    const std::vector<Text> lines = unstamped_log_lines(kNow);
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(std::vector<Text>(lines.begin(), lines.begin() + 7),
              joined({kOpening, {"检测到配置文件，正在自动读取", "自动登录功能已启用", "正在获取用户详细信息...",
                                 "[核心线程] 开始调用API"}}));
    EXPECT_EQ(std::vector<Text>(lines.end() - 3, lines.end()), kClosing);
    EXPECT_NE(std::find(lines.begin(), lines.end(), Text("[用户] 用户基本信息获取完毕...")), lines.end());
    EXPECT_EQ(main_window().main_tabs().page(), 4);
    EXPECT_EQ(g_auto_login_enabled.load(), 1);
    EXPECT_EQ(g_csrf_token.get(), "tok");
    ASSERT_FALSE(pumps.empty());
    EXPECT_EQ(pumps.front().page, 4);

    // The broadcast, then the refresh with the saved session, then the notice and the check.
    const std::vector<std::string> seen = requests();
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(seen.front(), "second /vl/broadcast.txt");
    EXPECT_EQ(seen[1], "site /xlive/web-ucenter/user/get_user_info");
    EXPECT_EQ(std::vector<std::string>(seen.end() - 3, seen.end()),
              std::vector<std::string>(kMakerRequests.begin() + 1, kMakerRequests.end()));
    for (const auto& r : site.journal())
        if (r.host != SiteHost::kFiles) {  // the avatar is fetched without the session
            EXPECT_EQ(r.request.header("Cookie").rfind(kCookie, 0), 0u) << r.request.target();
        }
}

// Each switch is read where it is tested: silencerun switched on while the refresh runs takes
// effect at the second read, after the window was already shown.
TEST_F(StartupTest, SilencerunIsReadAgainAfterTheGiftServerSearch) {
    write_settings({{"General", "autologin", "1"}, {"tools", "autogift", "1"}, {"tools", "silencerun", "0"}});
    set_pump_hook([] {
        if (read_setting("tools", "silencerun") != "1") write_setting("tools", "silencerun", "1");
    });
    EXPECT_EQ(start(true), 1);
    EXPECT_EQ(animations, std::vector<std::string>{"-1,1"});
    EXPECT_FALSE(as_widget(main_window())->isVisible());
}
