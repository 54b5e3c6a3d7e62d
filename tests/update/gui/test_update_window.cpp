/*
 * Tests the update window against a fake maker and a fixture download server. The window reads the
 * version file and shows the version and notes. It downloads the named program with a resumable
 * Range request and checks it against a detached ".sig" signature under a pinned test key. If the
 * check passes, it makes the file executable, starts it and removes the running program's file
 * before ending the process. The fixture swaps message boxes, spawning, process end and the
 * executable path for recorders guarded by one mutex. Tests drive the progress timer with manual
 * timers and read the download globals it reports.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>

#include "common/ini.h"
#include "common/paths.h"
#include "fakes/fake_maker.h"
#include "platform/code_signature.h"
#include "platform/dialogs.h"
#include "platform/process_spawn.h"
#include "platform/program_end.h"
#include "platform/timer.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/window_registry.h"
#include "support/release_files.h"
#include "support/signing_key.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "update/update_download.h"
#include "update/update_window.h"
#include "update/version_check.h"
#include "shell/gui/window_display.h"
#include "update/gui/update_window_view.h"

using fixture::Action;
using fixture::FakeMaker;
using fixture::FixtureServer;
using fixture::RecordedRequest;

namespace {
// Manual timers must be on before any window, and so any window timer, is made.
const bool kManualTimers = (ManualTimers::enable(true), true);

// The headers the download request must send, in this order, before its Range line. Tests compare
// the request block without its Host line against this plus the Range line.
const std::string kHeaderBlock =
    "Accept: */*\r\nAccept-Language: zh-cn\r\nAccept-Encoding: gzip, deflate\r\n"
    "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)\r\n";
// The message recorder joins text and caption with "/". So kFailed is the text 下载失败 with the
// caption 信息：, and kExists differs only in its text.
const Text kFailed = "下载失败/信息：";
const Text kExists = "文件已存在,无法下载/信息：";

// lstat, so a directory or a dangling link at the path also counts as present.
bool exists_any(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Permission bits only, and 0 when stat fails, so a missing file reads as not executable.
unsigned mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

class UpdateWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        install_update_window();
        maker.write_hosts_ini(run.dir().path());
        // Records each box as "text/caption" under the mutex that message_list also takes, and
        // answers OK.
        set_message_box_responder([this](const MessageBoxRequest& r) {
            std::lock_guard<std::mutex> lock(mutex);
            messages.push_back(r.text + "/" + r.caption);
            return kMessageOk;
        });
        // Records the request and the permission bits of the descriptor it would start from. Tests
        // use those bits to check the file was executable before it started. Returns success
        // without starting anything.
        set_spawner_for_tests([this](const SpawnRequest& request) {
            std::lock_guard<std::mutex> lock(mutex);
            spawned.push_back(request.program);
            spawn_args = request.args;
            spawn_options = request.options;
            struct stat st {};
            spawned_mode = ::fstat(request.fd, &st) == 0 ? st.st_mode & 0777 : 0;
            return true;
        });
        // end_code stays -100 until the process-end hook is called, which marks "no end
        // requested".
        set_process_end_for_tests([this](int code) { end_code = code; });
        // The download globals outlive each test, so they are zeroed here.
        g_download_total = 0;
        g_download_received = 0;
        g_download_session_bytes = 0;
        // The running program's own file lies elsewhere (LANZHOU_RUN_DIR); a file of its name in
        // the run directory is not the program.
        self_file = program_dir.file("lanzhou");
        restore_self();
        run.dir().write("lanzhou", "not the program");
    }
    // A started install deletes self_file, and some tests move the executable path. This puts both
    // back.
    void restore_self() {
        program_dir.write("lanzhou", "old");
        set_exe_path_for_tests(self_file);
    }
    // Closing the window and waiting for its worker keeps one test's download from running into
    // the next. Then every hook is reset.
    void TearDown() override {
        close_window();
        EXPECT_TRUE(wait_for_worker_end());
        set_message_box_responder(nullptr);
        set_spawner_for_tests(nullptr);
        set_process_end_for_tests(nullptr);
        set_exe_path_for_tests("");
        set_update_window_newer_only(false);
    }
    // Posted deferred deletes are flushed so the widget is really gone and update_window() reads
    // nullptr afterwards.
    static void close_window() {
        if (QWidget* w = open_widget("UpdateWindow")) w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static bool wait_for_worker_end() {
        return QTest::qWaitFor([] { return !update_worker_running(); }, 30000);
    }
    // The version file is pipe-separated: version, build, download URL, notes, then a final field.
    void announce(const std::string& version, const std::string& url, const std::string& build = "10014") {
        maker.set_file(fixture::kVersionFile, version + "|" + build + "|" + url + "|\xE4\xBF\xAE\xE5\xA4\x8D|y");  // 修复
    }
    // The program answers Range requests through serve_with_range. The signature is served at the
    // program URL plus ".sig", where the window asks for it.
    void serve(const std::string& body, const std::string& signature) {
        server.on("/pkg.exe", fixture::Handler([body](const RecordedRequest& r) { return serve_with_range(body, r); }));
        server.on("/pkg.exe.sig", Action::reply(fixture::http_reply(200, "OK", {}, signature)));
    }
    std::string url() const { return server.base_url() + "/pkg.exe"; }
    std::vector<Text> message_list() {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }
    std::size_t spawn_count() {
        std::lock_guard<std::mutex> lock(mutex);
        return spawned.size();
    }
    // Only program requests count; signature requests are left out.
    std::vector<RecordedRequest> downloads() {
        std::vector<RecordedRequest> all;
        for (const RecordedRequest& r : server.requests())
            if (r.target() == "/pkg.exe") all.push_back(r);
        return all;
    }
    // Opens the window and waits for its worker to end.
    void install() {
        // A failed open or a worker still running after 30 s stops the test.
        ASSERT_TRUE(load_window("UpdateWindow"));
        ASSERT_TRUE(wait_for_worker_end());
    }

    ScopedRunDir run;
    TempDir program_dir;
    FakeMaker maker;
    FixtureServer server;
    SigningKey key;
    // Declared after key because it is built from it, so the window verifies against key for the
    // fixture's lifetime.
    ScopedUpdateKey pinned{key};
    std::mutex mutex;
    std::vector<Text> messages;
    std::vector<std::string> spawned, spawn_args;
    SpawnOptions spawn_options;
    unsigned spawned_mode = 0;
    // Atomic because the tests poll it with qWaitFor while the install runs.
    std::atomic<int> end_code{-100};
    std::string self_file;
};
}  // namespace

// The full path with nothing on disk. The request asks from byte 0, the target gets the whole body
// and the partial file is gone. The program's own file is removed, while the same-named file in
// the run directory stays. The new program starts in the run directory with LANZHOU_RUN_DIR as its
// only environment entry.
TEST_F(UpdateWindowTest, AFullDownloadThatVerifiesIsMadeExecutableStartedAndTheOldProgramRemoved) {
    const std::string body = program_bytes(20000);
    serve(body, key.sign_release(body, "1.6.0", 10014));
    announce("1.6.0", url());
    ASSERT_TRUE(load_window("UpdateWindow"));
    UpdateWindow* w = update_window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->version_label.caption(), "版本信息：1.6.0");
    EXPECT_EQ(w->notes_label.caption(), "版本信息：修复");
    EXPECT_EQ(g_update_url.get(), url());
    // The progress timer ticks every 100 ms while the download runs.
    EXPECT_EQ(w->progress_timer.period(), 100);
    // The process-end hook is reached only after the new program has been started.
    ASSERT_TRUE(QTest::qWaitFor([this] { return end_code.load() != -100; }, 10000));
    EXPECT_EQ(end_code.load(), 0);
    ASSERT_EQ(downloads().size(), 1u);
    EXPECT_EQ(downloads()[0].block_without_host(), kHeaderBlock + "Range:bytes=0-\r\n");
    EXPECT_EQ(file_bytes(run.file(kTargetName)), body);
    EXPECT_FALSE(exists_any(run.file(kPartialName)));
    // The file the program runs from goes; the one of its name in the run directory stays.
    EXPECT_FALSE(exists_any(self_file));
    EXPECT_EQ(file_bytes(run.file("lanzhou")), "not the program");
    ASSERT_EQ(spawn_count(), 1u);
    EXPECT_EQ(spawned[0], run.file(kTargetName));
    EXPECT_TRUE(spawn_args.empty());
    EXPECT_EQ(spawn_options.working_dir, run.dir().path());
    EXPECT_EQ(spawn_options.environment, std::vector<std::string>{"LANZHOU_RUN_DIR=" + run.dir().path()});
    EXPECT_EQ(spawned_mode & 0111, 0111u);  // executable before it was started
    EXPECT_TRUE(message_list().empty());
    EXPECT_EQ(get_download_received(), 20000);
    EXPECT_EQ(get_download_session_bytes(), 20000);
    // One 100 ms step fires the progress timer once.
    ManualTimers::advance(100);
    // 20000 / 1024 = 19.53125, shown with two decimals as 19.53 KB. At 100 percent the timer stops
    // itself (period 0).
    EXPECT_EQ(w->size_label.caption(), "文件大小：19.53 KB");
    EXPECT_EQ(w->job->progress.load(), 100);
    EXPECT_EQ(w->progress_timer.period(), 0);
}

// A 4096-byte partial is resumed with bytes=4096-. The total is the rest's Content-Length, 25904.
// Received counts from the offset, giving 30000. Only 25904 bytes are fetched in this session.
TEST_F(UpdateWindowTest, APartialFileIsResumedWithARangeRequest) {
    const std::string body = program_bytes(30000);
    serve(body, key.sign_release(body, "1.6.0", 10014));
    announce("1.6.0", url());
    run.dir().write(kPartialName, body.substr(0, 4096));
    // A stale target is removed before the finished download takes its name.
    run.dir().write(kTargetName, "stale");  // an old target goes first
    ASSERT_TRUE(load_window("UpdateWindow"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return end_code.load() != -100; }, 10000));
    EXPECT_EQ(downloads().at(0).block_without_host(), kHeaderBlock + "Range:bytes=4096-\r\n");
    EXPECT_EQ(file_bytes(run.file(kTargetName)), body);
    EXPECT_EQ(g_download_resume_offset.load(), 4096);
    EXPECT_EQ(get_download_total(), 30000 - 4096);
    EXPECT_EQ(get_download_received(), 30000);
    EXPECT_EQ(get_download_session_bytes(), 30000 - 4096);
    ManualTimers::advance(100);
    // The size shows the rest, not the whole file: 25904 / 1024 = 25.296, shown as 25.3 KB with
    // the trailing zero dropped.
    EXPECT_EQ(update_window()->size_label.caption(), "文件大小：25.3 KB");
    EXPECT_EQ(update_window()->job->progress.load(), 100);  // against the rest plus the offset
}

TEST_F(UpdateWindowTest, ADownloadBrokenOffIsResumedByTheNextInstall) {
    const std::string body = program_bytes(20000);
    // The reply promises 20000 bytes but sends 5000 and ends. The install fails and keeps the 5000
    // bytes as the partial.
    server.on("/pkg.exe", Action::reply("HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + body.substr(0, 5000)));
    server.on("/pkg.exe.sig", Action::reply(fixture::http_reply(200, "OK", {}, key.sign_release(body, "1.6.0", 10014))));
    announce("1.6.0", url());
    install();
    EXPECT_EQ(message_list(), std::vector<Text>{kFailed});
    EXPECT_EQ(file_bytes(run.file(kPartialName)), body.substr(0, 5000));
    close_window();

    serve(body, key.sign_release(body, "1.6.0", 10014));
    install();
    ASSERT_EQ(downloads().size(), 2u);
    // The second install resumes at 5000. Its size label shows the rest: 15000 / 1024 = 14.648, so
    // 14.65 KB.
    EXPECT_EQ(downloads()[1].block_without_host(), kHeaderBlock + "Range:bytes=5000-\r\n");
    EXPECT_EQ(file_bytes(run.file(kTargetName)), body);
    EXPECT_EQ(end_code.load(), 0);
    ManualTimers::advance(100);
    EXPECT_EQ(update_window()->size_label.caption(), "文件大小：14.65 KB");
    EXPECT_EQ(update_window()->job->progress.load(), 100);
}

// Each case starts from a partial file (or none), lets the fake answer, and checks what the
// run directory holds afterwards and whether the new program was started.
TEST_F(UpdateWindowTest, WhatEachReplyLeavesBehind) {
    const std::string body = program_bytes(20000);
    const std::string good = key.sign_release(body, "1.6.0", 10014);
    std::string tampered = body;
    // One flipped bit at byte 15000 makes the served bytes differ from what the good signature
    // covers.
    tampered[15000] ^= 1;
    SigningKey foreign;
    std::string refused_url;
    {
        // The server is destroyed at the end of this block, so nothing listens at its URL
        // afterwards.
        FixtureServer gone;
        refused_url = gone.base_url() + "/pkg.exe";
    }
    const std::string head4096 = body.substr(0, 4096);
    struct Case {
        const char* what;
        std::optional<std::string> partial_before;
        std::function<void()> setup;
        std::string url;  // "" for the fake's
        Text box;          // "" for none
        bool started;
        std::optional<std::string> target, partial_after;
        std::string range;  // of the first download request, "" when none was made
    };
    // A raw program reply, paired with the good signature.
    const auto program_reply = [&](std::string raw) {
        return [this, raw, good] {
            server.on("/pkg.exe", Action::reply(raw));
            server.on("/pkg.exe.sig", Action::reply(fixture::http_reply(200, "OK", {}, good)));
        };
    };
    const Case cases[] = {
        {"200 ignoring the range starts afresh", std::string(4096, 'x'),
         program_reply(fixture::http_reply(200, "OK", {}, body)), "", "", true, body, std::nullopt, "bytes=4096-"},
        {"416: the partial was whole", body, [&] { serve(body, good); }, "", "", true, body, std::nullopt,
         "bytes=20000-"},
        {"206 starting elsewhere", head4096, program_reply(range_reply(body, 0)), "", kFailed, false, std::nullopt,
         head4096, "bytes=4096-"},
        {"404", head4096, program_reply(fixture::http_reply(404, "Not Found", {}, "<html>404</html>")), "", kFailed,
         false, std::nullopt, head4096, "bytes=4096-"},
        {"503", head4096, program_reply(fixture::http_reply(503, "Unavailable", {}, "busy")), "", kFailed, false,
         std::nullopt, head4096, "bytes=4096-"},
        {"refused connection", head4096, [] {}, refused_url, kFailed, false, std::nullopt, head4096, ""},
        {"ftp address", std::nullopt, [] {}, "ftp://127.0.0.1:1/pkg.exe", kFailed, false, std::nullopt, std::nullopt,
         ""},
        {"cut after 5000 bytes", std::nullopt,
         program_reply("HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + body.substr(0, 5000)), "", kFailed, false,
         std::nullopt, body.substr(0, 5000), "bytes=0-"},
        {"no signature", std::nullopt,
         [&] {
             serve(body, good);
             server.on("/pkg.exe.sig", Action::reply(fixture::http_reply(404, "Not Found", {}, "")));
         },
         "", kFailed, false, std::nullopt, body, "bytes=0-"},
        {"tampered", std::nullopt, [&] { serve(tampered, good); }, "", kFailed, false, std::nullopt, std::nullopt,
         "bytes=0-"},
        {"foreign key", std::nullopt, [&] { serve(body, foreign.sign_release(body, "1.6.0", 10014)); }, "", kFailed,
         false, std::nullopt, std::nullopt, "bytes=0-"},
        {"an older release served as the new one", std::nullopt,
         [&] { serve(body, key.sign_release(body, "1.5.0", 10012)); }, "", kFailed, false, std::nullopt,
         std::nullopt, "bytes=0-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with neither the target nor the partial file present.
        std::filesystem::remove(run.file(kTargetName));
        std::filesystem::remove(run.file(kPartialName));
        if (c.partial_before) run.dir().write(kPartialName, *c.partial_before);
        // A started case deleted self_file, so the next case needs it back.
        restore_self();
        server.clear_requests();
        c.setup();
        messages.clear();
        spawned.clear();
        end_code = -100;
        set_process_end_for_tests([this](int code) { end_code = code; });  // may end again
        announce("1.6.0", c.url.empty() ? url() : c.url);
        install();
        EXPECT_EQ(message_list(), c.box.empty() ? std::vector<Text>{} : std::vector<Text>{c.box});
        EXPECT_EQ(spawn_count(), c.started ? 1u : 0u);
        EXPECT_EQ(end_code.load(), c.started ? 0 : -100);
        // The program's own file goes exactly when the new program was started.
        EXPECT_EQ(exists_any(self_file), !c.started);
        EXPECT_EQ(exists_any(run.file(kTargetName)), c.target.has_value());
        if (c.target) {
            EXPECT_EQ(file_bytes(run.file(kTargetName)), *c.target);
        }
        EXPECT_EQ(exists_any(run.file(kPartialName)), c.partial_after.has_value());
        if (c.partial_after) {
            EXPECT_EQ(file_bytes(run.file(kPartialName)), *c.partial_after);
            // A kept partial is never left executable.
            EXPECT_EQ(mode_of(run.file(kPartialName)) & 0111, 0u);
        }
        const std::vector<RecordedRequest> made = downloads();
        EXPECT_EQ(made.empty() ? "" : made[0].header("Range"), c.range);
        if (!made.empty()) {
            // The Range line is sent with no space after the colon.
            EXPECT_NE(made[0].head.find("\r\nRange:" + c.range + "\r\n"), std::string::npos);
        }
        close_window();
    }
}

// The executable path is set to the target name, so the install refuses with kExists. It makes no
// request and leaves the file as it is.
TEST_F(UpdateWindowTest, TheRunningProgramsOwnFileIsNeverTheTarget) {
    // The maker re-publishes the running version's name with a higher build.
    run.dir().write(kTargetName, "the running program");
    set_exe_path_for_tests(run.file(kTargetName));
    const std::string body = program_bytes(5000);
    serve(body, key.sign_release(body, "1.6.0", 10014));
    announce("1.6.0", url());
    install();
    // Puts the executable path back on self_file before the removal checks below.
    restore_self();
    EXPECT_EQ(message_list(), std::vector<Text>{kExists});
    EXPECT_EQ(file_bytes(run.file(kTargetName)), "the running program");
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_EQ(spawn_count(), 0u);
    EXPECT_EQ(end_code.load(), -100);

    // Removing the running program spares a file that is also the one just started.
    ASSERT_EQ(::link(self_file.c_str(), run.file("same").c_str()), 0);
    delete_self_and_exit(run.file("same"));
    EXPECT_EQ(end_code.load(), 0);
    EXPECT_TRUE(exists_any(self_file));
    // And another file that took the program's name since it started.
    std::filesystem::remove(self_file);
    program_dir.write("lanzhou", "another file under the name");
    // The file now at self_file is not the one that was there when the executable path was set, so
    // it stays.
    delete_self_and_exit(run.file(kTargetName));
    EXPECT_EQ(file_bytes(self_file), "another file under the name");
    restore_self();
}

// A directory at the target name gives kExists and no request, and the directory stays.
TEST_F(UpdateWindowTest, ADirectoryAtTheTargetNameIsNotReplaced) {
    std::filesystem::create_directory(run.file(kTargetName));
    serve("x", "x");
    announce("1.6.0", url());
    install();
    EXPECT_EQ(message_list(), std::vector<Text>{kExists});
    EXPECT_TRUE(std::filesystem::is_directory(run.file(kTargetName)));
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(UpdateWindowTest, UnsafeNamesAndShortVersionFilesDownloadNothing) {
    // Each of these versions, with a path separator, "..", a backslash or a control character,
    // fails before any request.
    for (const std::string version : {"..\\x", "../x", "a/b", "a\x01", "a\t"}) {
        SCOPED_TRACE(version);
        messages.clear();
        serve("bytes", "bytes");
        announce(version, url());
        install();
        EXPECT_EQ(message_list(), std::vector<Text>{kFailed});
        close_window();
    }
    // A second fetch with three pieces: no label, no worker, no timer.
    messages.clear();
    // Only three fields: the window shows an empty version, starts no worker and no timer, and
    // reports the failure.
    maker.set_file(fixture::kVersionFile, "1.6.0|10014|" + url());
    ASSERT_TRUE(load_window("UpdateWindow"));
    EXPECT_EQ(message_list(), std::vector<Text>{kFailed});
    EXPECT_FALSE(update_worker_running());
    EXPECT_EQ(update_window()->version_label.caption(), "版本信息：");
    EXPECT_EQ(update_window()->progress_timer.period(), 0);
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_EQ(spawn_count(), 0u);
}

TEST_F(UpdateWindowTest, TheProgressDisplayFollowsTheDownloadValues) {
    // A blank URL starts no download, so the test sets the download globals itself and reads what
    // one tick shows.
    announce("1.6.0", " \xE3\x80\x80 ");  // only blanks (a full-width one too): nothing is downloaded
    ASSERT_TRUE(load_window("UpdateWindow"));
    UpdateWindow* w = update_window();
    struct Case {
        int total, offset;
        std::int64_t received;
        Text size;
        int percent;
    };
    // Percent is received / (total + offset), truncated. For example (4096 + 768) / (1536 + 4096)
    // = 4864 / 5632 = 86.4, giving 86. With total 0, the size is empty and the percent 0. 5000000
    // / 1048576 = 4.77 MB.
    const Case cases[] = {
        {0, 0, 5000, "文件大小：", 0},     // no Content-Length
        {0, 4096, 8192, "文件大小：", 0},  // a resume without one does not read as done
        {5000000, 0, 2500000, "文件大小：4.77 MB", 50},
        {1536, 4096, 4096 + 768, "文件大小：1.5 KB", 86},
    };
    for (const Case& c : cases) {
        // Set each case so that the period check shows the tick did not stop the timer; no case
        // reaches 100 percent.
        w->progress_timer.set_period(100);
        g_download_total = c.total;
        g_download_resume_offset = c.offset;
        g_download_received = c.received;
        ManualTimers::advance(100);
        EXPECT_EQ(w->size_label.caption(), c.size);
        EXPECT_EQ(w->job->progress.load(), c.percent);
        EXPECT_EQ(w->progress_timer.period(), 100);
    }
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_TRUE(message_list().empty());
}

TEST_F(UpdateWindowTest, CancelWhileTheSignatureIsHeldStartsNothing) {
    const std::string body = program_bytes(20000);
    server.on("/pkg.exe", Action::reply(fixture::http_reply(200, "OK", {}, body)));
    // The signature is held for 5000 ms. wait_for(2) means both requests arrived, so the cancel
    // lands while the signature is still awaited.
    server.on("/pkg.exe.sig",
              Action::reply(fixture::http_reply(200, "OK", {}, key.sign_release(body, "1.6.0", 10014)), 5000));
    announce("1.6.0", url());
    ASSERT_TRUE(load_window("UpdateWindow"));
    ASSERT_TRUE(server.wait_for(2));
    update_window()->cancel_button.fire(ControlEvent::Clicked);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(update_window(), nullptr);
    ASSERT_TRUE(wait_for_worker_end());
    EXPECT_EQ(spawn_count(), 0u);
    EXPECT_TRUE(message_list().empty());
    EXPECT_EQ(end_code.load(), -100);
    EXPECT_TRUE(exists_any(self_file));
    EXPECT_FALSE(exists_any(run.file(kTargetName)));
    // The whole body stays as the partial file; no target is made and nothing is started.
    EXPECT_EQ(file_bytes(run.file(kPartialName)), body);  // whole, for the next run
}

TEST_F(UpdateWindowTest, CancelDuringAStallThenReopenRunsOneDownloadAtATime) {
    const std::string body = program_bytes(40000);
    std::atomic<int> calls{0};
    // The first request stalls after 7000 bytes and then sends 17000 'Z' bytes. Later requests are
    // served normally with their Range.
    server.on("/pkg.exe", fixture::Handler([&, body](const RecordedRequest& r) {
        if (calls.fetch_add(1) > 0) return serve_with_range(body, r);
        // Stalls after 7,000 bytes, then sends bytes that belong nowhere.
        return Action::trickle({"HTTP/1.1 200 OK\r\nContent-Length: 40000\r\n\r\n" + body.substr(0, 7000),
                                std::string(17000, 'Z')},
                               3000);
    }));
    server.on("/pkg.exe.sig", Action::reply(fixture::http_reply(200, "OK", {}, key.sign_release(body, "1.6.0", 10014))));
    announce("1.6.0", url());
    ASSERT_TRUE(load_window("UpdateWindow"));
    ASSERT_TRUE(QTest::qWaitFor([] { return get_download_received() == 7000; }, 10000));
    // The window is still open, so this open only raises it; the download count stays 1.
    ASSERT_TRUE(load_window("UpdateWindow"));  // a second open raises the window: no second download
    EXPECT_EQ(downloads().size(), 1u);
    update_window()->cancel_button.fire(ControlEvent::Clicked);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(load_window("UpdateWindow"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return end_code.load() != -100; }, 20000));
    ASSERT_EQ(downloads().size(), 2u);
    EXPECT_EQ(downloads()[1].header("Range"), "bytes=7000-");
    ASSERT_TRUE(server.wait_for_closed(3, std::chrono::seconds(20)));  // the stalled reply has ended too
    // The target equals the body, so none of the 'Z' bytes from the stalled reply reached it.
    EXPECT_EQ(file_bytes(run.file(kTargetName)), body);
    EXPECT_EQ(spawn_count(), 1u);
    EXPECT_TRUE(message_list().empty());
}

TEST_F(UpdateWindowTest, AnEndlessSignatureIsAFailedRequest) {
    const std::string body = program_bytes(5000);
    auto sent = std::make_shared<std::atomic<std::size_t>>(0);
    server.on("/pkg.exe", Action::reply(fixture::http_reply(200, "OK", {}, body)));
    // An endless signature reply must end as a failure, with the client closing the connection
    // after less than 16 MiB.
    server.on("/pkg.exe.sig", Action::endless("HTTP/1.1 200 OK\r\n\r\n", std::string(65536, 's'), sent));
    announce("1.6.0", url());
    install();
    EXPECT_EQ(message_list(), std::vector<Text>{kFailed});
    EXPECT_EQ(spawn_count(), 0u);
    ASSERT_TRUE(server.wait_for_closed(2, std::chrono::seconds(20)));
    EXPECT_LT(sent->load(), std::size_t{16} << 20);  // what the sockets took before the client left
}

TEST_F(UpdateWindowTest, AReleaseSignedWithTheMakersToolIsStartedForReal) {
    TempDir keys;
    QProcess tool;
    // keygen prints the public key as 64 hex digits, 32 bytes, and writes the private key file
    // with mode 0600.
    tool.start(LANZHOU_SIGN_TOOL, {"keygen", QString::fromStdString(keys.file("maker.pem"))});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0);
    const std::string hex = tool.readAllStandardOutput().trimmed().toStdString();
    ASSERT_EQ(hex.size(), 64u);
    EXPECT_EQ(mode_of(keys.file("maker.pem")), 0600u);
    std::string raw;
    // Each pair of hex digits becomes one byte; "0a" gives 10.
    for (std::size_t i = 0; i < 64; i += 2) raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    set_update_public_key_for_tests(raw);
    // From here the program is really started, not recorded.
    set_spawner_for_tests(nullptr);

    // Only a machine-code program starts from the verified descriptor; a script's interpreter
    // would open it again by its name.
    struct Case {
        const char* what;
        std::string program;
        bool started;
    };
    // The stub program reports its working directory and open descriptors. /bin/false exits at
    // once and counts as not started. The script would touch "<target>.started" if it ran, and
    // that file must stay absent.
    const Case cases[] = {
        {"a program that runs", file_bytes(LANZHOU_STUB_PROGRAM), true},
        {"a program that fails at once", file_bytes("/bin/false"), false},
        {"a script", "#!/bin/sh\ntouch \"$0.started\"\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.program.empty());
        keys.write("new.exe", c.program);
        tool.start(LANZHOU_SIGN_TOOL, {"sign", QString::fromStdString(keys.file("maker.pem")),
                                       QString::fromStdString(keys.file("new.exe")), "1.6.0", "10014"});
        ASSERT_TRUE(tool.waitForFinished(30000));
        ASSERT_EQ(tool.exitCode(), 0);
        serve(c.program, file_bytes(keys.file("new.exe.sig")));
        std::filesystem::remove(run.file(kTargetName));
        restore_self();
        end_code = -100;
        messages.clear();
        announce("1.6.0", url());
        install();
        EXPECT_EQ(end_code.load(), c.started ? 0 : -100);
        EXPECT_EQ(exists_any(self_file), !c.started);
        EXPECT_EQ(message_list(), c.started ? std::vector<Text>{} : std::vector<Text>{kFailed});
        if (c.started) {
            auto report = wait_for_stub_report(run.file(kTargetName));
            ASSERT_TRUE(report);
            EXPECT_EQ(report->working_dir, std::filesystem::canonical(run.dir().path()).string());
            // Only descriptors 0, 1 and 2 are open in the started program.
            EXPECT_EQ(report->descriptors, (std::vector<int>{0, 1, 2})) << report->descriptor_line;
        }
        EXPECT_FALSE(exists_any(run.file(kTargetName) + ".started"));
        close_window();
    }
}

// Whoever serves the version file names a forced newer build to the check, then a genuinely
// signed older release to the window's own read: nobody confirmed it, so nothing is installed.
TEST_F(UpdateWindowTest, AForcedInstallNeverTakesAnOlderBuildFromASecondReadOfTheVersionFile) {
    const std::string old = program_bytes(6000);
    server.on("/old.exe", Action::reply(fixture::http_reply(200, "OK", {}, old)));
    server.on("/old.exe.sig", Action::reply(fixture::http_reply(200, "OK", {}, key.sign_release(old, "1.4.0", 10010))));
    // The first read names build 99999 with a final field of 1; the second names the older 1.4.0,
    // build 10010. Against the current 1.5.0 build 10013, the second read is refused without any
    // request to the server.
    maker.script(fixture::MakerHost::kFirst, fixture::kVersionFile,
                 {{200, "9.9.9|99999|" + server.base_url() + "/new.exe|n|1", {}},
                  {200, "1.4.0|10010|" + server.base_url() + "/old.exe|n|0", {}}});
    g_version_text.set("1.5.0");
    g_build_number.store(10013);
    g_auto_update_enabled.store(0);
    log_box().reset_for_tests();
    // The user closes the window once it has said what it did (the check waits for it).
    QTimer closer;
    // The check waits for the window, so this timer closes it every 50 ms once it has shown a
    // message or started something.
    QObject::connect(&closer, &QTimer::timeout, [this] {
        if (!message_list().empty() || spawn_count() > 0) close_window();
    });
    closer.start(50);
    check_for_update();
    EXPECT_EQ(message_list(), std::vector<Text>{kFailed});
    EXPECT_EQ(spawn_count(), 0u);
    EXPECT_TRUE(downloads().empty());
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_TRUE(exists_any(self_file));
    EXPECT_EQ(end_code.load(), 0);  // a forced version is not refused by a running assistant
    EXPECT_NE(log_box().text().find("[自动更新] 版本文件所列版本不比当前版本新，不自动安装"), Text::npos);
}

// The update button is the user's own choice: the window installs the build the version file
// names, and shows it.
TEST_F(UpdateWindowTest, TheUpdateButtonsWindowInstallsTheBuildItShowsEvenAnOlderOne) {
    const std::string old = program_bytes(6000);
    serve(old, key.sign_release(old, "1.4.0", 10010));
    announce("1.4.0", url(), "10010");
    g_build_number.store(10013);
    set_update_window_newer_only(false);
    install();
    ASSERT_NE(update_window(), nullptr);
    EXPECT_EQ(update_window()->version_label.caption(), "版本信息：1.4.0");
    EXPECT_EQ(spawn_count(), 1u);
    EXPECT_EQ(end_code.load(), 0);
}
