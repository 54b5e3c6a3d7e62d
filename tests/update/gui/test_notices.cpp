/*
 * Tests how the broadcast label and the notice are fetched from a fake maker server. The broadcast
 * text comes from the second host and becomes the main window's broadcast-label caption. The
 * notice comes from the first host and is logged after a "[ 公 告 ] " prefix. The fixture points the
 * address settings at the fake maker and clears the log box. It also gives the label a design
 * caption, so a fetch that leaves the label alone stays visible. Each test then checks the label,
 * the text logged past the log box's design text, and the maker's journal of requests. One death
 * test runs the whole start-up sequence in a fresh process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <cstring>
#include <thread>

#include "common/addresses.h"
#include "common/ini.h"
#include "fakes/fake_maker.h"
#include "fakes/fake_site.h"
#include "platform/timer.h"
#include "platform/ui_thread.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/gui/program_entry.h"
#include "shell/startup.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "update/notices.h"
#include "web/body_limits.h"
#include "web/maker_file.h"

using fixture::FakeMaker;
using fixture::MakerHost;

namespace {
// The window's timers are made with the window: switch to manual timers before that.
const bool kManualTimers = (ManualTimers::enable(true), true);

// A caption unlike every expected result, so a fetch that leaves the label untouched fails the
// caption check.
const char* const kDesignCaption = "哔哩哔哩，[]~(￣▽￣)~*干杯";
// The prefix every log line carries in these tests; an expected line is built as kStamp + text +
// "\r\n".
const Text kStamp = "[10-3  09:05:07]  ";
// UTF-8 bytes of 公 and 告.
const std::string kGongUtf8 = "\xE5\x85\xAC";
const std::string kGaoUtf8 = "\xE5\x91\x8A";

// Drops the log box's design text, which the text starts with after reset_for_tests, so only lines
// added by the test remain.
Text logged() { return log_box().text().substr(std::strlen(LogBox::kDesignText)); }

class NoticesTest : public ::testing::Test {
protected:
    // write_hosts_ini aims the address settings at the fake maker's hosts. The session cookie is
    // set so expect_one_get can show it does not reach the maker.
    void SetUp() override {
        maker.write_hosts_ini(run.dir().path());
        log_box().reset_for_tests();
        label().set_caption(kDesignCaption);
        replace_session("SESSDATA=s1; bili_jct=tok", "tok");  // never sent to the maker
    }
    // Clears the session so later tests do not inherit it.
    void TearDown() override { replace_session("", ""); }
    static Control& label() { return main_window().control(MainRole::broadcast_label); }
    // The one request the maker saw: a GET without a cookie on this host.
    void expect_one_get(MakerHost host, const std::string& target) {
        // The journal holds every request since the last clear_journal. Exactly one entry means
        // the fetch made no retry and asked no second host.
        std::vector<fixture::MakerRequest> journal = maker.journal();
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(journal[0].host, host);
        EXPECT_EQ(journal[0].request.request_line(), "GET " + target + " HTTP/1.1");
        EXPECT_FALSE(journal[0].request.has_header("Cookie"));
        EXPECT_TRUE(journal[0].request.body.empty());
    }
    ScopedFakeClock clock;
    ScopedRunDir run;
    FakeMaker maker;
};
}  // namespace

// The second host's bytes are read as UTF-8 and shown as they are: no percent decoding, no markup,
// CR LF kept. The embedded NUL in "ab\0cd" ends the caption at "ab".
TEST_F(NoticesTest, TheBroadcastBecomesTheLabelCaptionAsItIs) {
    struct Case {
        std::string body_utf8;
        Text caption;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"%41", "%41"},  // never percent-decoded
        {kGongUtf8 + kGaoUtf8 + "\r\n2", "公告\r\n2"},
        {"<b>bold</b>", "<b>bold</b>"},
        {std::string("ab\0cd", 5), "ab"},
    };
    for (const Case& c : cases) {
        // Cleared per case so expect_one_get sees only this case's request.
        maker.clear_journal();
        // Reset per case so a case that leaves the caption unchanged cannot pass on the previous
        // case's result.
        label().set_caption(kDesignCaption);
        maker.set_file(MakerHost::kSecond, fixture::kBroadcastFile, c.body_utf8);
        fetch_broadcast_label();
        EXPECT_EQ(label().caption(), c.caption) << c.body_utf8;
        expect_one_get(MakerHost::kSecond, "/vl/broadcast.txt");
    }
}

// A 404 and an unreachable host both empty the label rather than keeping the design caption.
TEST_F(NoticesTest, AFailedBroadcastEmptiesTheLabel) {
    fetch_broadcast_label();  // nothing there: 404 with an empty body
    EXPECT_EQ(label().caption(), "");
    label().set_caption(kDesignCaption);
    // The file exists this time, so the second failure comes from the downed host, not from a
    // missing file.
    maker.set_file(fixture::kBroadcastFile, "abc");
    maker.take_down(MakerHost::kSecond);
    fetch_broadcast_label();
    EXPECT_EQ(label().caption(), "");
}

// The notice is percent-decoded before the UTF-8 conversion, so "%E5%85%AC" gives 公. A "%" not
// followed by hex digits, as in "100%", stays as it is.
TEST_F(NoticesTest, TheNoticeIsLoggedAfterItsPrefix) {
    struct Case {
        std::string body_utf8;
        Text line;
    };
    const Case cases[] = {
        {"%E5%85%AC", "[ 公 告 ] 公"},  // percent sequences first, then the UTF-8 conversion
        {kGongUtf8 + kGaoUtf8 + "\r\nline 2", "[ 公 告 ] 公告\r\nline 2"},
        {"100%", "[ 公 告 ] 100%"},
    };
    for (const Case& c : cases) {
        maker.clear_journal();
        // Reset per case so logged() holds only this case's line.
        log_box().reset_for_tests();
        maker.set_file(MakerHost::kFirst, fixture::kNoticeFile, c.body_utf8);
        fetch_notice();
        EXPECT_EQ(logged(), kStamp + c.line + "\r\n") << c.body_utf8;
        expect_one_get(MakerHost::kFirst, "/vl/mistlantern_broad.txt");
    }
}

// An update tick served inside the notice's own request would fetch and log it again.
TEST_F(NoticesTest, AFetchServedInsideTheNoticesOwnRequestDoesNothing) {
    maker.set_file(MakerHost::kFirst, fixture::kNoticeFile, "notice");
    int pumps = 0;
    // The hook runs while the notice request waits. Only the first pump re-enters fetch_notice, so
    // the hook does not recurse. One logged line and one GET show the inner call fetched nothing.
    set_pump_hook([&pumps] {
        if (pumps++ == 0) fetch_notice();
    });
    fetch_notice();
    set_pump_hook(nullptr);
    // Without a pump the re-entry never happened and the test would prove nothing.
    EXPECT_GT(pumps, 0);
    EXPECT_EQ(logged(), kStamp + "[ 公 告 ] notice\r\n");
    expect_one_get(MakerHost::kFirst, "/vl/mistlantern_broad.txt");
}

// With the first host down, each notice fetch logs the prefix with nothing after it. One fetch
// comes from the start-up hook and one from the update tick, giving two identical lines.
TEST_F(NoticesTest, InstalledHooksFetchAndAnUnreachableNoticeHostLogsTheBarePrefixEachTime) {
    install_notices();
    maker.set_file(fixture::kBroadcastFile, "abc");
    maker.set_file(fixture::kNoticeFile, "notice");
    maker.take_down(MakerHost::kFirst);
    startup_hooks().fetch_broadcast_label();
    EXPECT_EQ(label().caption(), "abc");
    startup_hooks().fetch_notice();
    // The tick's version check (installed by other tests of this program) runs on a worker and
    // would log its own line at any moment: only the notice is under test here.
    main_window().hooks().check_for_update = nullptr;
    // The tick fetches the notice a second time, which gives the second bare-prefix line.
    main_window().on_update_timer_tick();
    EXPECT_EQ(logged(), kStamp + "[ 公 告 ] \r\n" + kStamp + "[ 公 告 ] \r\n");
}

TEST_F(NoticesTest, TheNoticeNeedsTheTestCa) {
    // The first host's certificate is only trusted through the address settings' CA file.
    maker.set_file(fixture::kNoticeFile, "notice");
    // The settings are rewritten with only the first host's address and no CA file. After
    // reload_addresses, the TLS connection to the fake's first host fails and only the prefix is
    // logged.
    write_file_atomic(run.file("hosts.ini"), "[hosts]\nmaker_first=" + maker.base_url(MakerHost::kFirst) + "\n");
    reload_addresses();
    fetch_notice();
    EXPECT_EQ(logged(), kStamp + "[ 公 告 ] \r\n");
}

// write_hosts_ini merges the fake site's hosts into the same settings, so site hosts, maker hosts
// and the test CA all appear in addresses(). The first maker host is HTTPS, the second plain HTTP.
TEST(FakeMakerHosts, CombineWithTheFakeSitesHosts) {
    ScopedRunDir run;
    fixture::FakeSite site;
    FakeMaker maker;
    maker.write_hosts_ini(run.dir().path(), site.hosts_ini());
    const Addresses& a = addresses();
    EXPECT_EQ(a.live_api, site.base_url(fixture::SiteHost::kLiveApi));
    EXPECT_EQ(a.passport, site.base_url(fixture::SiteHost::kPassport));
    EXPECT_EQ(a.maker_first, maker.base_url(MakerHost::kFirst));
    EXPECT_EQ(a.maker_second, maker.base_url(MakerHost::kSecond));
    EXPECT_EQ(a.ca_file, fixture::test_ca_file());
    EXPECT_EQ(a.maker_first.rfind("https://", 0), 0u);
    EXPECT_EQ(a.maker_second.rfind("http://", 0), 0u);
}

// The whole start-up against the fake maker, in a fresh process: the broadcast before the
// window shows, the notice near the end, and the stopwatch ticking inside the notice's request.
TEST(NoticesStartup, TheSequenceShowsTheBroadcastLogsTheNoticeAndItsTime) {
    // The "threadsafe" style re-executes the test binary for the child instead of forking a
    // process that already runs Qt and worker threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child writes "startup ok" to stderr only if every check passes; the matcher on stderr
    // decides the outcome. The log text follows for diagnosis. _Exit(0) skips exit handlers, as
    // main does.
    EXPECT_EXIT(
        {
            ScopedFakeClock clock;
            ScopedRunDir run;
            FakeMaker maker;
            maker.set_file(fixture::kBroadcastFile, "abc");
            maker.set_file(fixture::kNoticeFile, "%E5%85%AC");
            maker.write_hosts_ini(run.dir().path());
            install_startup_sequence();
            install_notices();
            set_pump_hook([&clock] {
                // The stopwatch is started on its own worker, so its period may still be 0 when
                // the notice request first pumps. The hook polls for up to 30 s of real time.
                Timer& t = main_window().stopwatch_timer;
                // The stopwatch starts on a worker of its own.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (t.period() == 0 && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // A tick of 2345 is what the last line shows as "02.345秒". Advancing the manual
                // timers 10 ms lets the stopwatch fire inside the notice's request.
                clock->set_tick(2345);
                ManualTimers::advance(10);
            });
            run_startup();
            set_pump_hook(nullptr);
            const Text expected = kStamp + "当前版本：1.5.0\r\n" + kStamp + "带*号的功能暂不可用，请等待后期更新添加\r\n" + kStamp +
                                  "正在从云端获取数据...\r\n" + kStamp + "未检测到配置文件\r\n" + kStamp + "[ 公 告 ] 公\r\n" +
                                  kStamp + "[启动完成] 共耗时：02.345秒\r\n";
            std::vector<fixture::MakerRequest> journal = maker.journal();
            bool ok = logged() == expected && main_window().control(MainRole::broadcast_label).caption() == "abc" &&
                      journal.size() == 2 && journal[0].host == MakerHost::kSecond &&
                      journal[0].request.target() == "/vl/broadcast.txt" && journal[1].host == MakerHost::kFirst &&
                      journal[1].request.target() == "/vl/mistlantern_broad.txt";
            std::fputs(ok ? "startup ok\n" : "startup wrong\n", stderr);
            std::fputs(log_box().text().c_str(), stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "startup ok");
}

// With a 1500 ms deadline, a reply that would take about 20 s must end in under 10 s. It then
// counts as a failed fetch: an empty label, or the bare notice prefix.
TEST_F(NoticesTest, TrickledTextsEndAtTheDeadlineAsFailedFetches) {
    set_maker_file_deadline_for_tests(1500);
    // A byte every 100 ms for 20 s: never idle, and far below the ceiling.
    std::vector<std::string> chunks = {"HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n"};
    // The header plus 200 one-byte chunks, matching Content-Length: 200.
    chunks.resize(201, "a");
    const std::pair<MakerHost, const char*> files[] = {{MakerHost::kSecond, fixture::kBroadcastFile},
                                                       {MakerHost::kFirst, fixture::kNoticeFile}};
    for (const auto& [host, path] : files) {
        SCOPED_TRACE(path);
        maker.server(host).on(path, fixture::Action::trickle(chunks, 100));
        log_box().reset_for_tests();
        const auto start = std::chrono::steady_clock::now();
        if (host == MakerHost::kSecond) {
            fetch_broadcast_label();
            EXPECT_EQ(label().caption(), "");
        } else {
            fetch_notice();
            EXPECT_EQ(logged(), kStamp + "[ 公 告 ] \r\n");
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    // Set back to 0 so later tests do not run under the 1500 ms deadline.
    set_maker_file_deadline_for_tests(0);
}

// The reply has no Content-Length and sends 64 KiB chunks without end. The caption stays within
// kMakerTextMaxBytes, and the log within that limit plus 1000 bytes for the design text, stamp and
// prefix.
TEST_F(NoticesTest, EndlessTextsAreCutOffEarlyOnTheUiThread) {
    const std::pair<MakerHost, const char*> files[] = {{MakerHost::kSecond, fixture::kBroadcastFile},
                                                       {MakerHost::kFirst, fixture::kNoticeFile}};
    for (const auto& [host, path] : files) {
        SCOPED_TRACE(path);
        auto sent = std::make_shared<std::atomic<std::size_t>>(0);
        maker.server(host).on(path, fixture::Action::endless("HTTP/1.1 200 OK\r\n\r\n", std::string(65536, 'a'), sent));
        log_box().reset_for_tests();
        label().set_caption(kDesignCaption);
        if (host == MakerHost::kSecond) {
            fetch_broadcast_label();
        } else {
            fetch_notice();
        }
        EXPECT_LE(label().caption().size(), kMakerTextMaxBytes);
        EXPECT_LE(log_box().text().size(), kMakerTextMaxBytes + 1000);
        // One closed connection shows the client hung up instead of reading forever; the byte
        // count bounds what was sent before it did.
        ASSERT_TRUE(maker.server(host).wait_for_closed(1, std::chrono::seconds(30)));
        EXPECT_LT(sent->load(), std::size_t{16} << 20);  // what the sockets took before the client left
    }
}
