// The version check's idle restart of the gift-server search, end to end: the real search,
// the fake maker's files, the fake gift server and the fake site.
#include <gtest/gtest.h>

#include <QTest>

#include <cstring>
#include <string>

#include "automation/lottery/gift_lottery.h"
#include "common/settings_file.h"
#include "fakes/fake_gift_server.h"
#include "fakes/fake_maker.h"
#include "fakes/fake_site.h"
#include "platform/tcp_client.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/startup.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "update/version_check.h"

using fixture::MakerHost;
using fixture::SiteHost;

namespace {

constexpr const char* kLatest = "[版本检测] 当前版本最新";
constexpr const char* kRestart = "[自动重连] 长时间未收到数据，正在重新连接监控服务器";
constexpr const char* kConnected = "[抽奖线程] 二次验证完毕，礼物抽奖已加入线程";

Text logged() { return log_box().text().substr(std::strlen(LogBox::kDesignText)); }
// Matches a whole entry, from the stamp's closing bracket and two spaces to CR LF, so the same
// text inside a longer entry doesn't count.
bool logged_line(const Text& line) { return logged().find("]  " + line + "\r\n") != Text::npos; }

class IdleRestartTest : public ::testing::Test {
protected:
    // The maker serves the gift server's address file and a version file matching the running
    // build, so every check here is a quiet one that counts.
    void SetUp() override {
        maker.write_hosts_ini(run.dir().path(), site.hosts_ini());
        maker.set_file(fixture::kGiftServerFile, server.address_file());
        maker.set_file(MakerHost::kFirst, fixture::kVersionFile, "1.5.0|10013|http://127.0.0.1:1/x.exe|notes|0");
        maker.set_file(MakerHost::kFirst, fixture::kForceUpdateFile, "");
        site.script(SiteHost::kLiveApi, "/xlive/lottery-interface/v3/smalltv/Join",
                    fixture::SiteReply{200, R"({"code":0,"data":{}})", {}});
        install_gift_lottery();
        install_version_check();
        replace_session("SESSDATA=s1; bili_jct=tok", "tok");
        g_version_text.set("1.5.0");
        g_build_number.store(10013);
        g_auto_update_enabled.store(0);
        // Cleared so no earlier search reads as running; TearDown waits for it to drop back to 0.
        g_gift_server_search_busy.store(0);
    }
    void TearDown() override {
        // Waits for a started search to finish before the client disconnects and the fakes are
        // destroyed.
        EXPECT_TRUE(QTest::qWaitFor([] { return g_gift_server_search_busy.load() == 0; }, 15000));
        gift_server_client().disconnect();
        g_autogift.store(0);
    }
    // The start-up sequence with none of the other subsystems' steps: it reads the switch.
    void start() {
        // Empties the hooks so on_main_window_created runs only its own steps, among them reading
        // the autogift switch, and restores them afterwards.
        const StartupHooks saved = startup_hooks();
        startup_hooks() = StartupHooks{};
        on_main_window_created();
        startup_hooks() = saved;
        log_box().reset_for_tests();
    }
    // True once any request to the maker asked for the gift-server address file, which a search
    // makes.
    bool gift_server_file_fetched() const {
        for (const fixture::MakerRequest& r : maker.journal())
            if (r.request.target() == fixture::kGiftServerFile) return true;
        return false;
    }

    ScopedFakeClock clock;
    ScopedRunDir run;
    fixture::FakeSite site;
    fixture::FakeMaker maker;
    fixture::FakeGiftServer server;
};

}  // namespace

TEST_F(IdleRestartTest, WithoutTheSwitchQuietChecksOnlyCount) {
    g_autogift.store(1);
    start();  // no settings file: the switch reads off
    EXPECT_EQ(g_autogift.load(), 0);
    for (int run = 1; run <= 5; ++run) check_for_update();
    EXPECT_EQ(g_gift_server_idle_checks.load(), 5);
    QTest::qWait(200);  // a search would have asked for the address by now
    // No address request and no connection: the switch read off, so the idle checks start no
    // search.
    EXPECT_FALSE(gift_server_file_fetched());
    EXPECT_EQ(server.accepted(), 0u);
    EXPECT_FALSE(logged_line(kRestart));
    EXPECT_FALSE(logged_line("[抽奖线程] 正在寻找礼物服务器中..."));
}

TEST_F(IdleRestartTest, WithTheSwitchOnTheFourthQuietCheckRenewsTheConnection) {
    ASSERT_TRUE(write_setting("tools", "autogift", "1"));
    start();
    EXPECT_EQ(g_autogift.load(), 1);
    for (int run = 1; run <= 3; ++run) check_for_update();
    EXPECT_FALSE(logged_line(kRestart));

    check_for_update();
    ASSERT_TRUE(QTest::qWaitFor([] { return logged_line(kConnected) && g_gift_server_search_busy.load() == 0; },
                                15000));
    // The restart entry must follow the latest-version entry directly.
    EXPECT_NE(logged().find(Text("]  ") + kLatest + "\r\n[10-3  09:05:07]  " + kRestart + "\r\n"), Text::npos);
    // Two connections, with the client closing connection 0: the restart replaces the first
    // connection instead of adding one alongside it.
    ASSERT_TRUE(server.wait_for_connections(2));
    EXPECT_TRUE(server.wait_for_client_close(0));

    // The renewed connection delivers, and the announcement resets the count.
    ASSERT_TRUE(server.send("x|123|456|g"));
    ASSERT_TRUE(QTest::qWaitFor([] { return logged_line("[参加抽奖] 房间ID：123 轮数ID：456 礼物名称：g"); }, 15000));
    EXPECT_EQ(g_gift_server_idle_checks.load(), 0);
}
