/*
 * Runs the version check against a fake maker host serving the forced-update list and version
 * file, then checks its log lines, the update label, the gift-server idle count, and when it loads
 * the update window and ends the program. SetUp resets the globals the check reads and swaps the
 * process end, the gift-server restart and the update window for lambdas that record into atomics,
 * so a check on a worker thread can be observed from the test thread. Installing tests call
 * install_version_check first and wait in QTest::qWaitFor, which keeps the event loop turning for
 * work sent to the UI thread.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "fakes/fake_maker.h"
#include "platform/program_end.h"
#include "platform/timer.h"
#include "platform/ui_thread.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "shell/window_registry.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "update/version_check.h"
#include "shell/gui/window_display.h"

using fixture::FakeMaker;
using fixture::MakerHost;

namespace {
// Runs ManualTimers::enable(true) during static initialisation, before main and so before any
// fixture exists; the comma expression only lets the call serve as a namespace-scope initialiser.
const bool kManualTimers = (ManualTimers::enable(true), true);

// Prefix that each log entry is expected to carry under ScopedFakeClock; lines() puts it before
// every expected entry.
const Text kStamp = "[10-3  09:05:07]  ";
const char* const kDesignCaption = "检测到更新";
const Text kLatest = "[版本检测] 当前版本最新";
const Text kTestBuild = "[版本检测] 当前为测试版本";
const Text kError = "[错误] 检测更新出现错误";
const Text kRestart = "[自动重连] 长时间未收到数据，正在重新连接监控服务器";
// UTF-8 of 新版 and of 億 (whose GBK form 83 7C ends in "|").
const std::string kNewUtf8 = "\xE6\x96\xB0\xE7\x89\x88";
const std::string kYiUtf8 = "\xE5\x84\x84";

Text logged() { return log_box().text().substr(std::strlen(LogBox::kDesignText)); }
// Builds the exact expected log text, e.g. {kLatest} gives kStamp + kLatest + CR LF, and an empty
// list gives an empty text.
Text lines(const std::vector<Text>& ls) {
    Text out;
    for (const Text& l : ls) out += kStamp + l + "\r\n";
    return out;
}
Control& label() { return main_window().control(MainRole::update_flag_label); }

class VersionCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        maker.write_hosts_ini(run.dir().path());
        log_box().reset_for_tests();
        // Running version 1.5.0, build 10013: a file with build 10013 reads as current, a lower
        // build as a test build and a higher one as new.
        g_version_text.set("1.5.0");
        g_build_number.store(10013);
        g_auto_update_enabled.store(0);
        g_gift_server_idle_checks.store(0);
        label().set_visible(false);
        label().set_caption(kDesignCaption);
        restarts.store(0);
        set_gift_server_restart([this] { restarts.fetch_add(1); });
        // Ending the process is replaced by recording the exit code and the window load count at
        // that moment, so a test can tell whether the end came after the window.
        set_process_end_for_tests([this](int code) {
            end_code.store(code);
            loads_at_end.store(loads.load());
            ended.store(true);
        });
        // Stands in for the update window: records how it was loaded and closes itself, as
        // the cancel button would.
        register_window("UpdateWindow", [this] {
            loads.fetch_add(1);
            if (!is_ui_thread()) loaded_off_ui.store(true);
            auto* dialog = new QDialog;
            QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
            // Modality is read on a later event-loop turn, after the loader has had its chance to
            // set it; the reject then closes the dialog and the finished connection deletes it.
            QTimer::singleShot(0, dialog, [this, dialog] {
                if (dialog->windowModality() == Qt::ApplicationModal) modal_loads.fetch_add(1);
                dialog->reject();
            });
            return dialog;
        });
    }
    void TearDown() override {
        set_process_end_for_tests(nullptr);
        set_gift_server_restart(nullptr);
        QTest::qWait(10);  // lets the closed window be deleted
    }
    void version_file(const std::string& body_utf8) { maker.set_file(MakerHost::kFirst, fixture::kVersionFile, body_utf8); }
    void forced_list(const std::string& body) { maker.set_file(MakerHost::kFirst, fixture::kForceUpdateFile, body); }

    ScopedFakeClock clock;
    ScopedRunDir run;
    FakeMaker maker;
    // Atomics because the hooks can run on a thread from start_detached while the test thread
    // polls these values.
    std::atomic<int> restarts{0}, loads{0}, modal_loads{0}, end_code{-1}, loads_at_end{-1};
    std::atomic<bool> ended{false}, loaded_off_ui{false};
};
}  // namespace

// Exactly two requests are expected, both to the first host and the forced list before the version
// file, with the raw version text kept and split into five fields.
TEST_F(VersionCheckTest, FetchesTheForcedListThenTheVersionFileFromTheFirstHost) {
    version_file("1.5.0|10013|u|n|0");
    check_for_update();
    std::vector<fixture::MakerRequest> journal = maker.journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].host, MakerHost::kFirst);
    EXPECT_EQ(journal[0].request.request_line(), "GET /vl/forceupdate.txt HTTP/1.1");
    EXPECT_EQ(journal[1].host, MakerHost::kFirst);
    EXPECT_EQ(journal[1].request.request_line(), "GET /vl/version2.txt HTTP/1.1");
    EXPECT_EQ(g_version_check_text.get(), "1.5.0|10013|u|n|0");
    g_field_lists.with([](FieldLists& l) { EXPECT_EQ(l.version_check_fields.size(), 5u); });
}

// Automatic updates stay off and 1.5.0 is not in the forced list, so no case installs: the window
// never loads and the program never ends.
TEST_F(VersionCheckTest, ComparesBuildsWithoutInstalling) {
    struct Case {
        const char* what;
        std::string file_utf8;
        std::vector<Text> log;
        bool flagged;
        Text caption;
        int idle_checks;
    };
    // idle_checks is 1 when nothing newer was found, whether the same or a test build, and 0 when
    // a newer build was; a build of abc reads 0, below 10013, so it counts as a test build.
    const Case cases[] = {
        {"same build", "1.5.0|10013|u|n|0", {kLatest}, false, kDesignCaption, 1},
        {"test build", "1.4.9|10012|u|n|0", {kTestBuild, kLatest}, true, "测试版本", 1},
        {"build not a number reads 0", "x|abc|u|n|0", {kTestBuild, kLatest}, true, "测试版本", 1},
        {"newer, optional",
         kNewUtf8 + kYiUtf8 + "|10014|http://x/a.exe|" + kNewUtf8 + "|0",
         {"[版本检测] 检测到新版本：新版億", "[版本检测] 下载地址：http://x/a.exe", "[版本检测] 更新内容：新版"},
         true, kDesignCaption, 0},
        {"huge build saturates, still newer", "v|99999999999999999999999999|u|n|0",
         {"[版本检测] 检测到新版本：v", "[版本检测] 下载地址：u", "[版本检测] 更新内容：n"}, true, kDesignCaption, 0},
        {"forced field with CR LF is not forced", "v|10014|u|n|1\r\n",
         {"[版本检测] 检测到新版本：v", "[版本检测] 下载地址：u", "[版本检测] 更新内容：n"}, true, kDesignCaption, 0},
        {"five fields and one trailing bar", "v|10014|u|n|0|",
         {"[版本检测] 检测到新版本：v", "[版本检测] 下载地址：u", "[版本检测] 更新内容：n"}, true, kDesignCaption, 0},
    };
    forced_list("1.4.0 1.5.1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log, label and idle count carry over from one case to the next, so each case starts
        // from the SetUp state again.
        log_box().reset_for_tests();
        label().set_visible(false);
        label().set_caption(kDesignCaption);
        g_gift_server_idle_checks.store(0);
        version_file(c.file_utf8);
        check_for_update();
        EXPECT_EQ(logged(), lines(c.log));
        EXPECT_EQ(update_label_flagged(), c.flagged);
        EXPECT_EQ(label().visible(), c.flagged);
        EXPECT_EQ(label().caption(), c.caption);
        if (c.caption == "测试版本") {
            ASSERT_TRUE(label().colour().has_value());
            EXPECT_EQ(*label().colour(), 33023u);
        }
        EXPECT_EQ(g_gift_server_idle_checks.load(), c.idle_checks);
    }
    EXPECT_EQ(loads.load(), 0);
    EXPECT_FALSE(ended.load());
}

// Order matters: the test-build caption set by the first check stays when the second check finds a
// newer build and flags the label.
TEST_F(VersionCheckTest, ANewerBuildKeepsTheTestCaptionOfAnEarlierCheck) {
    version_file("v|10012|u|n|0");
    check_for_update();
    version_file("v|10014|u|n|0");
    check_for_update();
    EXPECT_EQ(label().caption(), "测试版本");
    EXPECT_TRUE(update_label_flagged());
}

TEST_F(VersionCheckTest, MalformedOrMissingVersionFilesOnlyLogTheError) {
    // Each breaks the five-field form: too few fields, an empty fifth field, a sixth field, two
    // trailing bars, a long run of bars, or a NUL byte kept by the explicit length 15.
    const std::string files[] = {
        "", "|", "a|b", "v|10014|u|n", "v|10014|u|n|", "v|10014|u|n|0|x", "v|10014|u|n|0||", std::string(100000, '|'),
        std::string("v|10014|u|n|\0|0", 15),
    };
    // Starts at 2 to show that a failed check neither adds to the count nor clears it.
    g_gift_server_idle_checks.store(2);
    for (const std::string& f : files) {
        SCOPED_TRACE(f.substr(0, 40));
        log_box().reset_for_tests();
        version_file(f);
        check_for_update();
        EXPECT_EQ(logged(), lines({kError}));
    }
    log_box().reset_for_tests();
    maker.take_down(MakerHost::kFirst);
    check_for_update();
    EXPECT_EQ(logged(), lines({kError}));
    EXPECT_FALSE(update_label_flagged());
    EXPECT_EQ(g_gift_server_idle_checks.load(), 2);
    EXPECT_EQ(loads.load(), 0);
    EXPECT_FALSE(ended.load());
}

// The first three quiet checks only count; from the fourth on each one restarts, e.g. run 5
// expects 5 - 3 = 2 restarts in total.
TEST_F(VersionCheckTest, TheFourthIdleCheckAndEveryLaterOneRestartTheGiftServerSearch) {
    version_file("v|10013|u|n|0");
    g_autogift.store(1);
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE(run);
        log_box().reset_for_tests();
        check_for_update();
        EXPECT_EQ(g_gift_server_idle_checks.load(), run);
        const int expected_restarts = run > 3 ? run - 3 : 0;
        // Polled with the event loop running, as the restart need not have happened yet when
        // check_for_update returns.
        EXPECT_TRUE(QTest::qWaitFor([&] { return restarts.load() == expected_restarts; }, 5000));
        EXPECT_EQ(logged(), run > 3 ? lines({kLatest, kRestart}) : lines({kLatest}));
    }
    // A newer build leaves the count and starts nothing.
    version_file("v|10014|u|n|0");
    check_for_update();
    EXPECT_EQ(g_gift_server_idle_checks.load(), 5);
    QTest::qWait(50);
    EXPECT_EQ(restarts.load(), 2);
    // Without a search installed the restart is only logged.
    set_gift_server_restart(nullptr);
    version_file("v|10013|u|n|0");
    log_box().reset_for_tests();
    check_for_update();
    EXPECT_EQ(logged(), lines({kLatest, kRestart}));
    // SetUp does not reset g_autogift, so it is cleared here for the tests that follow.
    g_autogift.store(0);
}

TEST_F(VersionCheckTest, AnInstallNowLoadsTheWindowModallyOnTheUiThreadFromAWorkerThenEnds) {
    struct Case {
        const char* what;
        int auto_update;
        std::string file_utf8;
        std::string forced;
    };
    install_version_check();  // the update timer's worker
    // In the third case 1.5.0 occurs only inside 11.5.0, and that case still expects an install.
    const Case cases[] = {
        {"automatic updates on", 1, "v|10014|u|n|0", ""},
        {"forced field", 0, "v|10014|u|n|1", ""},
        {"running version in the forced list", 0, "v|10014|u|n|0", "1.4.0,11.5.0,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_process_end_for_tests([this](int code) {
            end_code.store(code);
            loads_at_end.store(loads.load());
            ended.store(true);
        });
        ended.store(false);
        loads.store(0);
        modal_loads.store(0);
        g_auto_update_enabled.store(c.auto_update);
        version_file(c.file_utf8);
        forced_list(c.forced);
        // The check runs on a detached thread while this thread turns the event loop in qWaitFor,
        // so the window can be loaded on the UI thread.
        start_detached([] { main_window().check_for_update_thread(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, 10000));
        EXPECT_EQ(end_code.load(), 0);
        EXPECT_EQ(loads_at_end.load(), 1);  // the end comes after the window closed
        EXPECT_EQ(modal_loads.load(), 1);
        EXPECT_FALSE(loaded_off_ui.load());
        EXPECT_FALSE(update_label_flagged());
        QTest::qWait(10);
    }
}

TEST_F(VersionCheckTest, TheStartUpCheckOnTheUiThreadInstallsToo) {
    install_version_check();
    g_auto_update_enabled.store(1);
    version_file("v|10014|u|n|0");
    startup_hooks().check_for_update();
    // Run on the UI thread, the install finishes inside the call, so ended is read at once without
    // waiting.
    EXPECT_TRUE(ended.load());
    EXPECT_EQ(loads_at_end.load(), 1);
    EXPECT_EQ(modal_loads.load(), 1);
}

// A current build leaves the label unflagged and the click only logs; once a test build flags it,
// the click loads the window modally and the program keeps running.
TEST_F(VersionCheckTest, TheUpdateButtonOpensTheWindowOnlyWhenFlagged) {
    install_version_check();
    Control& button = main_window().control(MainRole::update_button);
    version_file("v|10013|u|n|0");
    check_for_update();
    log_box().reset_for_tests();
    button.fire(ControlEvent::Clicked);
    EXPECT_EQ(logged(), lines({"无可用更新"}));
    EXPECT_EQ(loads.load(), 0);

    version_file("v|10012|u|n|0");  // a test build flags the label too
    check_for_update();
    log_box().reset_for_tests();
    button.fire(ControlEvent::Clicked);
    EXPECT_EQ(logged(), "");
    EXPECT_EQ(loads.load(), 1);
    EXPECT_EQ(modal_loads.load(), 1);
    EXPECT_FALSE(ended.load());  // the program goes on running
}

TEST_F(VersionCheckTest, AForcedInstallWithTheWindowOpenWaitsForItToCloseThenEnds) {
    install_version_check();
    // This window does not close itself, so it stays open until the timer below closes it.
    register_window("UpdateWindow", [this] {
        loads.fetch_add(1);
        return new QDialog;
    });
    ASSERT_TRUE(load_window("UpdateWindow"));  // opened from the button, not modal
    QPointer<QWidget> open = open_widget("UpdateWindow");
    ASSERT_TRUE(open);
    version_file("v|10014|u|n|1");
    // The user closes the window a while after the check has found the forced version; the
    // check's wait runs the window's events meanwhile.
    std::atomic<bool> ended_before_close{true};
    int ticks_after_find = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Waits until the check has logged the update notes plus six more 50 ms ticks, about 300
        // ms, and records whether the end came before the close.
        if (logged().find("更新内容") == Text::npos || ++ticks_after_find < 6) return;
        closer.stop();
        ended_before_close = ended.load();
        if (open) open->close();
    });
    closer.start(50);
    start_detached([] { main_window().check_for_update_thread(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, 20000));
    EXPECT_FALSE(ended_before_close.load());
    EXPECT_EQ(end_code.load(), 0);
    EXPECT_EQ(loads.load(), 1);  // no second window
}

// Both files answer with a head and then 64 KiB chunks without end; the check must give up with
// the error logged, both connections must close, and under 32 << 20 bytes, 32 MiB, may be sent.
TEST_F(VersionCheckTest, EndlessMakerFilesAreAFailedCheck) {
    auto sent = std::make_shared<std::atomic<std::size_t>>(0);
    const fixture::Action endless = fixture::Action::endless("HTTP/1.1 200 OK\r\n\r\n", std::string(65536, '1'), sent);
    maker.server(MakerHost::kFirst).on(fixture::kForceUpdateFile, endless);
    maker.server(MakerHost::kFirst).on(fixture::kVersionFile, endless);
    check_for_update();
    EXPECT_EQ(logged(), lines({kError}));
    ASSERT_TRUE(maker.server(MakerHost::kFirst).wait_for_closed(2, std::chrono::seconds(30)));
    EXPECT_LT(sent->load(), std::size_t{32} << 20);
}
