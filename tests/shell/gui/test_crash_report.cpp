#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

#include "common/fatal.h"
#include "common/ini.h"
#include "common/paths.h"
#include "common/row_list.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/gui/fatal_notice.h"
#include "platform/process_spawn.h"
#include "platform/program_end.h"
#include "platform/ui_thread.h"
#include "shell/gui/command_box.h"
#include "shell/gui/crash_report.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/gui/program_entry.h"
#include "shell/startup.h"
#include "fakes/fake_site.h"
#include "support/fake_clock.h"
#include "support/scoped_env.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "web/http_request.h"

namespace {
const DateTime kCrashTime{2019, 10, 3, 14, 5, 9};
const char* const kCrashFile = u8"Crashdump2019年10月3日14时5分9秒.txt";

Text report_head(int code, const Text& text) {
    return "错误代码：" + int_to_text(code) + "，错误文本：" + text + "\r\n最后输出框内容：\r\n";
}

// The program as it was started: outside the run directory, as with LANZHOU_RUN_DIR.
const char* const kProgram = "/opt/lanzhou/bin/lanzhou";

class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        log_box().reset_for_tests();
        append_log_line("a line");
        set_spawner_for_tests([this](const SpawnRequest& request) {
            const std::string& program = request.program;
            const std::vector<std::string>& args = request.args;
            std::string report;
            events.push_back("spawn " + program + (args.empty() ? "" : " +args") +
                             (read_file_bytes(run.file(kCrashFile), report) ? " after report" : ""));
            return spawn_succeeds;
        });
        on_program_end([this] { events.push_back("exit routine"); });
        set_process_end_for_tests([this](int code) { events.push_back("end " + std::to_string(code)); });
        set_exe_path_for_tests(kProgram);
    }
    void TearDown() override {
        set_exe_path_for_tests("");
        set_spawner_for_tests(nullptr);
        set_process_end_for_tests(nullptr);
        on_program_end(nullptr);
    }
    std::string report(const char* name = kCrashFile) const {
        std::string bytes;
        EXPECT_TRUE(read_file_bytes(run.file(name), bytes)) << name;
        return bytes;
    }

    ScopedRunDir run;
    ScopedFakeClock clock{{kCrashTime}};
    std::vector<std::string> events;
    bool spawn_succeeds = true;
};

// Crash tests that must end a process run in a child: a fresh copy of the test program.
class CrashDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// In the child: the handler registered as the start-up sequence does, and a spawner that
// checks the report written before it and tells what it started.
void prepare_child(const ScopedRunDir& run, int code, const Text& text, const Text& log_tail, bool install = true) {
    if (install) install_crash_handler();
    on_program_end([dir = run.dir().path()] { std::filesystem::remove_all(dir); });  // the child's own folder
    set_spawner_for_tests([=, &run](const SpawnRequest& request) {
        const std::string& program = request.program;
        const std::vector<std::string>& args = request.args;
        std::string bytes;
        const Text head = report_head(code, text) + LogBox::kDesignText;
        bool ok = read_file_bytes(run.file(kCrashFile), bytes) && bytes.rfind(head, 0) == 0 &&
                  bytes.size() >= log_tail.size() &&
                  bytes.compare(bytes.size() - log_tail.size(), Text::npos, log_tail) == 0;
        std::fprintf(stderr, "restart %s args %zu report %s\n", std::filesystem::path(program).filename().c_str(),
                     args.size(), ok ? "ok" : "wrong");
        return true;
    });
}
}  // namespace

TEST_F(CrashReportTest, WritesTheReportThenRestartsThenEndsWithCodeZero) {
    const Text text = "boom";
    handle_runtime_error(7, &text);
    EXPECT_EQ(events, (std::vector<std::string>{std::string("spawn ") + kProgram + " after report", "exit routine",
                                                "end 0"}));
    // Nothing before the first line, and the log's last byte is the report's last byte.
    EXPECT_EQ(report(), report_head(7, "boom") + log_box().text());
    // It may hold the session cookie: the owner's alone.
    EXPECT_EQ(std::filesystem::status(run.file(kCrashFile)).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(CrashReportTest, TheNameDropsZeroTimePartsFromTheRight) {
    struct Case {
        DateTime t;
        const char* name;
    } cases[] = {
        {{2019, 10, 3, 14, 5, 0}, u8"Crashdump2019年10月3日14时5分.txt"},
        {{2019, 10, 3, 14, 0, 0}, u8"Crashdump2019年10月3日14时.txt"},
        {{2019, 10, 3, 0, 0, 0}, u8"Crashdump2019年10月3日.txt"},
    };
    for (const Case& c : cases) {
        ScopedFakeClock at({c.t});
        write_crash_dump_and_restart(1, "x");
        set_process_end_for_tests([](int) {});
        EXPECT_EQ(report(c.name), report_head(1, "x") + log_box().text()) << c.name;
    }
}

TEST_F(CrashReportTest, ASecondCrashInTheSameSecondRewritesTheReportAndAnAbsentTextIsEmpty) {
    run.dir().write(kCrashFile, std::string(5000, 'z'));
    handle_runtime_error(3, nullptr);
    EXPECT_EQ(report(), report_head(3, "") + log_box().text());
}

TEST_F(CrashReportTest, NeitherAnUnwritableReportNorAFailedRestartKeepsTheProgramAlive) {
    spawn_succeeds = false;
    std::string previous = run_dir();
    set_run_dir(run.file("missing folder"));
    handle_runtime_error(1, nullptr);
    set_run_dir(previous);
    EXPECT_EQ(events, (std::vector<std::string>{std::string("spawn ") + kProgram, "exit routine", "end 0"}));
}

// The whole path in a child: the command typed while a request hangs on a worker, the report,
// and the real start of the program, which lies outside the run directory (a stub that tells
// what it got), in the run directory. The run directory was given relative to the folder the
// program started in: the new instance gets it absolute, as it starts elsewhere.
TEST_F(CrashDeathTest, TheCrashCommandReportsAndStartsTheProgramWithOnlyTheStandardDescriptors) {
    // The child is a fresh copy of this program: it finds the test's folder in its environment.
    const char* const kDirVariable = "LANZHOU_CRASH_TEST_RUN_DIR";
    std::optional<TempDir> made;
    std::string top;
    if (const char* given = std::getenv(kDirVariable)) {
        top = given;
    } else {
        made.emplace();
        top = made->path();
        std::filesystem::create_directory(made->file("run dir"));  // a blank in the path
        std::filesystem::create_directory(made->file("bin"));
        install_stub_program(made->file("bin/lanzhou"));
    }
    const std::string dir = join_path(top, "run dir");
    const std::string program = join_path(top, "bin/lanzhou");
    ScopedEnv shared(kDirVariable, top.c_str());
    ScopedFakeClock clock({kCrashTime});
    EXPECT_EXIT(
        {
            set_run_dir(dir);
            ::setenv("LANZHOU_RUN_DIR", "run dir", 1);
            set_exe_path_for_tests(program);
            fixture::FakeSite site;
            auto hang = site.hold(fixture::SiteHost::kLiveApi, "/hang");
            install_startup_sequence();
            install_crash_report();
            install_command_box(main_window());
            run_startup();
            start_detached([url = site.base_url(fixture::SiteHost::kLiveApi) + "/hang"] { http_request(url); });
            if (!hang->wait_arrived(1, std::chrono::seconds(60))) std::_Exit(8);
            main_window().control(MainRole::command_box).set_caption_from_view("crash");
            main_window().control(MainRole::command_box).fire(ControlEvent::Clicked);
            std::_Exit(9);
        },
        ::testing::ExitedWithCode(0), "");

    // The error, then the whole log: the start-up's lines and the echo of the command last.
    Text expected = report_head(kFatalIndexOutOfRange, "数组成员引用下标超出定义范围: 1 / 0") + LogBox::kDesignText;
    for (const char* line : {"当前版本：1.5.0", "带*号的功能暂不可用，请等待后期更新添加", "正在从云端获取数据...",
                             "未检测到配置文件", "[启动完成] 共耗时：00.000秒", "命令:crash"})
        expected += log_stamp(kCrashTime) + line + "\r\n";
    std::string report;
    ASSERT_TRUE(read_file_bytes(join_path(dir, kCrashFile), report));
    EXPECT_EQ(report, expected);

    auto started = wait_for_stub_report(program);
    ASSERT_TRUE(started) << "the program was not started again";
    EXPECT_TRUE(started->args.empty());
    EXPECT_EQ(started->working_dir, dir);
    EXPECT_EQ(started->run_dir_env, dir);
    EXPECT_EQ(started->descriptors, (std::vector<int>{0, 1, 2})) << started->descriptor_line;
}

TEST_F(CrashDeathTest, AFaultOnAWorkerOrAnEscapingExceptionReachesTheHandlerToo) {
    ScopedRunDir run;
    ScopedFakeClock clock({kCrashTime});
    EXPECT_EXIT(
        {
            prepare_child(run, kFatalIndexOutOfRange, "数组成员引用下标超出定义范围: 2 / 1", "]  worker\r\n");
            append_log_line("worker");
            start_detached([] {
                RowList one;
                one.append("a");
                (void)one.at(2);
            });
            std::this_thread::sleep_for(std::chrono::seconds(30));  // a UI thread busy elsewhere
            std::_Exit(9);
        },
        ::testing::ExitedWithCode(0), "report ok");
    EXPECT_EXIT(
        {
            prepare_child(run, 2, "未处理的异常: boom", "");
            std::thread([] { throw std::runtime_error("boom"); }).detach();
            std::this_thread::sleep_for(std::chrono::seconds(30));
            std::_Exit(9);
        },
        ::testing::ExitedWithCode(0), "report ok");
}

TEST_F(CrashDeathTest, ASecondFaultWhileTheHandlerRunsGivesNoSecondReportOrRestart) {
    ScopedRunDir run;
    ScopedFakeClock clock({kCrashTime});
    // From another thread: it waits, and the first handler ends the process as usual.
    EXPECT_EXIT(
        {
            install_crash_handler();
            static std::atomic<int> spawns{0};
            set_spawner_for_tests([](const SpawnRequest&) {
                if (spawns.fetch_add(1) > 0) std::_Exit(7);
                static std::promise<void> faulting;
                std::thread([] {
                    faulting.set_value();
                    runtime_fatal(5, "second");
                }).detach();
                // The handler goes on only once the second fault is on its way, however late
                // that thread starts; then it leaves time for the fault to arrive.
                if (faulting.get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready)
                    std::_Exit(8);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                std::fputs("one restart\n", stderr);
                return true;
            });
            runtime_fatal(4, "first");
        },
        ::testing::ExitedWithCode(0), "one restart");
    // Inside the handler itself: the process ends at once, with code 0 and no exit routine.
    EXPECT_EXIT(
        {
            install_crash_handler();
            on_program_end([] { std::fputs("exit routine\n", stderr); });
            set_spawner_for_tests([](const SpawnRequest&) -> bool {
                std::fputs("restarting\n", stderr);
                runtime_fatal(5, "inside");
            });
            runtime_fatal(4, "first");
        },
        ::testing::ExitedWithCode(0),
        ::testing::AllOf(::testing::HasSubstr("restarting"), ::testing::Not(::testing::HasSubstr("exit routine"))));
}

TEST_F(CrashDeathTest, AFaultOnceTheProgramIsEndingEndsItWithoutAReportOrRestart) {
    EXPECT_EXIT(
        {
            ScopedRunDir run;
            install_crash_handler();
            set_spawner_for_tests([](const SpawnRequest&) {
                std::fputs("restart\n", stderr);
                return true;
            });
            // The exit routine empties the lists a worker may still read.
            on_program_end([] { runtime_fatal(5, "late"); });
            end_program(0);
            std::_Exit(9);
        },
        ::testing::ExitedWithCode(5), ::testing::Not(::testing::HasSubstr("restart")));
}

TEST_F(CrashDeathTest, AFaultWhileItsThreadHoldsAValueLockStillEndsTheProcess) {
    ScopedRunDir run;
    ScopedFakeClock clock({kCrashTime});
    EXPECT_EXIT(
        {
            prepare_child(run, kFatalIndexOutOfRange, "数组成员引用下标超出定义范围: 1 / 0", "");
            on_program_end(free_globals);  // takes the lock this thread still holds
            g_field_lists.with([](FieldLists& f) { (void)f.gift_server_fields.at(1); });
            std::_Exit(9);
        },
        ::testing::ExitedWithCode(0), "report ok");
}

TEST_F(CrashDeathTest, BeforeTheHandlerIsRegisteredAFaultIsToldAndEndsWithCodeOne) {
    const char* const told = u8"错误代码：1，错误文本：数组成员引用下标超出定义范围: 1 / 0";
    // On the UI thread the application is there: a message box tells it too.
    EXPECT_EXIT(
        {
            install_fatal_error_routes();
            set_message_box_responder([](const MessageBoxRequest& r) {
                std::fprintf(stderr, "box %s\n", gbk_to_utf8(r.text).c_str());
                return kMessageOk;
            });
            RowList none;
            (void)none.at(1);
        },
        ::testing::ExitedWithCode(1), ::testing::AllOf(::testing::HasSubstr(told), ::testing::HasSubstr(std::string("box ") + told)));
    // On a worker: stderr only.
    EXPECT_EXIT(
        {
            install_fatal_error_routes();
            set_message_box_responder([](const MessageBoxRequest&) {
                std::fputs("box\n", stderr);
                return kMessageOk;
            });
            std::thread([] { runtime_fatal(3, "worker"); }).join();
            std::_Exit(9);
        },
        ::testing::ExitedWithCode(1),
        ::testing::AllOf(::testing::HasSubstr(u8"错误代码：3，错误文本：worker"), ::testing::Not(::testing::HasSubstr("box"))));
}

namespace {
// A clock that never answers the thread appending the given line: that thread then holds the
// log's lock for good, as if it had faulted while appending.
class StuckAppendClock : public Clock {
public:
    DateTime now_local() override {
        if (std::this_thread::get_id() == stuck_thread.load()) {
            stuck.store(true);
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        }
        return kCrashTime;
    }
    std::int64_t tick_ms() override { return 0; }
    std::atomic<std::thread::id> stuck_thread{};
    std::atomic<bool> stuck{false};
};
}  // namespace

TEST_F(CrashDeathTest, ALogLockThatIsNeverFreedGivesAReportWithoutTheLog) {
    ScopedRunDir run;
    EXPECT_EXIT(
        {
            auto clock = std::make_shared<StuckAppendClock>();
            set_program_clock(clock);
            prepare_child(run, 6, "stuck", "");
            set_spawner_for_tests([&run](const SpawnRequest&) {
                std::string bytes;
                bool exact = read_file_bytes(run.file(kCrashFile), bytes) && bytes == report_head(6, "stuck");
                std::fputs(exact ? "report without the log\n" : "report wrong\n", stderr);
                return true;
            });
            std::thread appender([&] {
                clock->stuck_thread.store(std::this_thread::get_id());
                append_log_line("never finished");
            });
            appender.detach();
            while (!clock->stuck.load()) std::this_thread::yield();
            runtime_fatal(6, "stuck");
        },
        ::testing::ExitedWithCode(0), "report without the log");
}
