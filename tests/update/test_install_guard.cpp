// What an install does about the files it finds in the run directory and about a second
// instance of the program installing into the same directory.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>

#include "common/ini.h"
#include "common/paths.h"
#include "fakes/fixture_server.h"
#include "platform/code_signature.h"
#include "platform/dialogs.h"
#include "platform/process_spawn.h"
#include "platform/program_end.h"
#include "shell/log_box.h"
#include "support/release_files.h"
#include "support/signing_key.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "update/install_files.h"
#include "update/update_window.h"
#include "web/decode.h"

using fixture::Action;
using fixture::FixtureServer;
using fixture::RecordedRequest;

namespace {
const Text kFailed = "下载失败";
const Text kExists = "文件已存在,无法下载";

// Lowercase hex, two digits per byte, high nibble first, e.g. byte 0xA5 gives a5; the probe gets
// the public key this way on its command line.
std::string hex_of(const std::string& raw) {
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : raw) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return hex;
}

class InstallGuardTest : public ::testing::Test {
protected:
    // Every outside effect of an install is hooked: boxes answered OK and recorded, spawns
    // recorded and reported started, the end recorded, and the program path pointed at a file of
    // the test's own.
    void SetUp() override {
        set_message_box_responder([this](const MessageBoxRequest& r) {
            // The mutex guards messages and spawned, which the hooks fill and message_list and
            // spawn_count read.
            std::lock_guard<std::mutex> lock(mutex);
            messages.push_back(r.text);
            return kMessageOk;
        });
        set_spawner_for_tests([this](const SpawnRequest& request) {
            std::lock_guard<std::mutex> lock(mutex);
            spawned.push_back(request.program);
            return true;
        });
        set_process_end_for_tests([this](int code) { end_code = code; });
        // A finished install removes the running program's file: here a file of the test's own.
        program_dir.write("lanzhou", "the running program");
        set_exe_path_for_tests(program_dir.file("lanzhou"));
        // A 30000-byte package served with range support, with a signature over it for 1.6.0 build
        // 10014, the version and build install() asks for.
        body = program_bytes(30000);
        server.on("/pkg.exe", fixture::Handler([b = body](const RecordedRequest& r) { return serve_with_range(b, r); }));
        server.on("/pkg.exe.sig", Action::reply(fixture::http_reply(200, "OK", {}, key.sign_release(body, "1.6.0", 10014))));
    }
    void TearDown() override {
        set_message_box_responder(nullptr);
        set_spawner_for_tests(nullptr);
        set_process_end_for_tests(nullptr);
        set_exe_path_for_tests("");
    }
    // One install on this thread, to its end.
    void install() {
        InstallJob job;
        install_update(job, InstallRequest{server.base_url() + "/pkg.exe", "1.6.0", 10014});
    }
    std::vector<Text> message_list() {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }
    std::size_t spawn_count() {
        std::lock_guard<std::mutex> lock(mutex);
        return spawned.size();
    }

    ScopedRunDir run;
    TempDir program_dir;
    FixtureServer server;
    SigningKey key;
    // Declared after key because members are built in declaration order and pinned is built from
    // key.
    ScopedUpdateKey pinned{key};
    std::string body;
    std::mutex mutex;
    std::vector<Text> messages;
    std::vector<std::string> spawned;
    // -100 stays when the end hook is never called.
    std::atomic<int> end_code{-100};
};
}  // namespace

// What stands in the way is left as it is, and the log says what and where it is.
TEST_F(InstallGuardTest, ALinkAFifoOrAnotherAccountsFileAtTheLockOrPartialNameIsLeftAloneAndNamed) {
    TempDir outside;
    outside.write("victim", "outside the run directory");
    const std::string lock = run.file("\xE5\xB2\x9A\xE8\x88\x9F" "update.lock");  // 岚舟update.lock
    const bool root = ::geteuid() == 0;
    // Writes a file, then gives it owner and group 65534 and mode 0666, so another account owns it
    // yet anyone may write it.
    auto foreign = [](const std::string& path) {
        ASSERT_TRUE(write_file_atomic(path, "someone else's"));
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    };
    struct Case {
        const char* what;
        std::string path;
        std::function<void(const std::string&)> plant;
        std::filesystem::file_type type;
        Text kind;
        Text box;
    };
    // A planted object at the partial name gives the file-exists box, one at the lock name the
    // download-failed box; each link points outside the run directory.
    std::vector<Case> cases = {
        {"a link at the partial name", run.file(kPartialName),
         [&](const std::string& path) { std::filesystem::create_symlink(outside.file("victim"), path); },
         std::filesystem::file_type::symlink, "符号链接", kExists},
        {"a FIFO at the partial name", run.file(kPartialName),
         [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, std::filesystem::file_type::fifo,
         "命名管道", kExists},
        {"a link at the lock name", lock,
         [&](const std::string& path) { std::filesystem::create_symlink(outside.file("victim"), path); },
         std::filesystem::file_type::symlink, "符号链接", kFailed},
        {"a FIFO at the lock name", lock, [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
         std::filesystem::file_type::fifo, "命名管道", kFailed},
    };
    // Only root can make a file of another owner.
    if (root) {
        cases.push_back({"another account's file at the lock name", lock, foreign, std::filesystem::file_type::regular,
                         "其他用户的文件", kFailed});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both names are cleared first so only this case's object stands in the way.
        for (const std::string& p : {run.file(kPartialName), lock}) std::filesystem::remove(p);
        c.plant(c.path);
        messages.clear();
        server.clear_requests();
        log_box().reset_for_tests();
        install();
        // Nothing is fetched or spawned, the planted object keeps its type, the file behind the
        // link is unchanged and no target is made.
        EXPECT_EQ(message_list(), std::vector<Text>{c.box});
        EXPECT_EQ(server.request_count(), 0u);
        EXPECT_EQ(spawn_count(), 0u);
        EXPECT_EQ(std::filesystem::symlink_status(c.path).type(), c.type);
        EXPECT_TRUE(file_bytes(outside.file("victim")) == "outside the run directory");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(run.file(kTargetName))));
        // The log holds the path in GBK, so the expected text converts it first.
        EXPECT_NE(log_box().text().find("[自动更新] " + utf8_to_gbk(c.path) + " 是" + c.kind + "，更新未改动它"),
                  Text::npos)
            << log_box().text();
    }
}

// A file system that offers neither a no-replace rename nor hard links: the finished file could
// never take its name, so nothing is fetched.
TEST_F(InstallGuardTest, WithoutANoReplaceRenameOrHardLinksNothingIsDownloaded) {
    log_box().reset_for_tests();
    // Both naming calls fail, one with EPERM and one with EINVAL, so the install stops before any
    // request or partial file.
    set_naming_calls_for_tests([](const char*, const char*) { return errno = EPERM, -1; },
                               [](const char*, const char*) { return errno = EINVAL, -1; });
    install();
    // Restored at once so later installs use the real calls.
    set_naming_calls_for_tests(nullptr, nullptr);
    EXPECT_EQ(message_list(), std::vector<Text>{kFailed});
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(run.file(kPartialName)));
    EXPECT_NE(log_box().text().find("[自动更新] 运行目录的文件系统既不能不覆盖地改名，也不能建立硬链接，无法安装更新"),
              Text::npos);

    // Either way alone will do.
    for (int way = 0; way < 2; ++way) {
        // way 0 breaks only the first call and way 1 only the second; each time the install
        // completes, spawns once and leaves the package under the target name.
        SCOPED_TRACE(way);
        messages.clear();
        spawned.clear();
        // Removes the previous pass's target so each install makes its own.
        std::filesystem::remove(run.file(kTargetName));
        if (way == 0) set_naming_calls_for_tests([](const char*, const char*) { return errno = EPERM, -1; }, nullptr);
        else set_naming_calls_for_tests(nullptr, [](const char*, const char*) { return errno = EINVAL, -1; });
        install();
        set_naming_calls_for_tests(nullptr, nullptr);
        EXPECT_TRUE(message_list().empty());
        EXPECT_EQ(spawn_count(), 1u);
        EXPECT_TRUE(file_bytes(run.file(kTargetName)) == body);
    }
}

// An account that may write the run directory renames its own program over the target once it
// was verified: what starts is still the release, as the descriptor that was hashed is started.
TEST_F(InstallGuardTest, WhatStartsIsTheVerifiedFileWhateverItsNameLeadsToMeanwhile) {
    // The spawner renames another file over the target name just before the start, then hashes
    // what the passed descriptor reads and what the name now reads.
    TempDir sums;
    sums.write("release", body);
    sums.write("planted", "#!/bin/sh\necho planted\n");
    std::string started, named;
    set_spawner_for_tests([&](const SpawnRequest& request) {
        std::filesystem::rename(sums.file("planted"), request.program);
        // /proc/self/fd/N reaches the file the descriptor is open on, whatever its name now leads
        // to.
        started = file_sha256_hex("/proc/self/fd/" + std::to_string(request.fd));
        named = file_sha256_hex(request.program);
        return true;
    });
    install();
    EXPECT_EQ(started, file_sha256_hex(sums.file("release")));
    EXPECT_EQ(named, file_sha256_hex(run.file(kTargetName)));  // the name led to the planted file
    EXPECT_NE(named, started);
    // The install still ends the program with code 0.
    EXPECT_EQ(end_code.load(), 0);
}

TEST_F(InstallGuardTest, AnInstallUnderWayInTheSameDirectoryFailsTheSecondAtOnce) {
    {
        // Holding the lock stands for another install in the same directory; while it is held the
        // install fails before any request or partial file.
        InstallLock other(run.dir().path());
        ASSERT_TRUE(other.held());
        install();
        EXPECT_EQ(message_list(), std::vector<Text>{kFailed});
        EXPECT_EQ(server.request_count(), 0u);
        EXPECT_FALSE(std::filesystem::exists(run.file(kPartialName)));
    }
    // The lock file stays after the lock is dropped, with read and write for its owner only.
    struct stat st {};
    ASSERT_EQ(::stat(run.file("\xE5\xB2\x9A\xE8\x88\x9F" "update.lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Once the other install is over, this one goes ahead.
    messages.clear();
    // With the lock released, this install takes it and goes ahead to a spawn.
    install();
    EXPECT_TRUE(message_list().empty());
    EXPECT_EQ(spawn_count(), 1u);
}

TEST_F(InstallGuardTest, AVerifiedFileThatThisProcessCanStillWriteIsNotStarted) {
    // A 4096-byte head of the package as the partial file, kept open for writing across the whole
    // install.
    run.dir().write(kPartialName, body.substr(0, 4096));
    const int writer = ::open(run.file(kPartialName).c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    install();
    ::close(writer);
    // The install verifies the file and leaves it under the target name, but with a writer still
    // open it shows the failure box, starts nothing and does not end.
    EXPECT_EQ(message_list(), std::vector<Text>{kFailed});
    EXPECT_EQ(spawn_count(), 0u);
    EXPECT_EQ(end_code.load(), -100);
    EXPECT_TRUE(file_bytes(run.file(kTargetName)) == body);  // verified, and nothing removed
}

// A partial file of another account would become a program that account can still change: it is
// left alone before anything is fetched, and named.
TEST_F(InstallGuardTest, AnotherAccountsPartialFileIsNeitherResumedNorMadeTheProgram) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another owner, which only root can make";
    // A 4096-byte partial file owned by another account and writable by anyone; the install must
    // neither resume it nor fetch anything.
    run.dir().write(kPartialName, body.substr(0, 4096));
    ASSERT_EQ(::chown(run.file(kPartialName).c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(run.file(kPartialName).c_str(), 0666), 0);
    log_box().reset_for_tests();
    install();
    EXPECT_EQ(message_list(), std::vector<Text>{kExists});
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_EQ(spawn_count(), 0u);
    EXPECT_TRUE(file_bytes(run.file(kPartialName)) == body.substr(0, 4096));
    EXPECT_FALSE(std::filesystem::exists(run.file(kTargetName)));
    EXPECT_NE(log_box().text().find("[自动更新] " + utf8_to_gbk(run.file(kPartialName)) + " 是其他用户的文件，更新未改动它"),
              Text::npos);
}

// Opens p read-only, changes it one way, then asks whether the name still leads to the unchanged
// file behind the descriptor; only the untouched case passes.
TEST(StillTheVerifiedFile, AnyChangeSinceTheHashCounts) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> change;
        bool same;
    };
    const Case cases[] = {
        {"untouched", [](const std::string&) {}, true},
        {"appended to",
         [](const std::string& path) {
             const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
             ASSERT_EQ(::write(fd, "x", 1), 1);
             ::close(fd);
         },
         false},
        {"rewritten in place, same size",
         [](const std::string& path) {
             const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_EQ(::write(fd, "Z", 1), 1);
             ::close(fd);
             // times[0] is the access time, left by UTIME_OMIT; times[1] sets the modification
             // time to 12345 s, so the check cannot count on the time moving forward.
             const timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         false},
        {"another file under the name",
         [&dir](const std::string& path) {
             dir.write("other", "program");
             std::filesystem::rename(dir.file("other"), path);
         },
         false},
        {"a link to it under the name",
         [&dir](const std::string& path) {
             // The content is unchanged and reachable through the name, but a link in its place
             // still counts as a change.
             std::filesystem::rename(path, dir.file("moved"));
             std::filesystem::create_symlink(dir.file("moved"), path);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir.file("p"));
        dir.write("p", "program");
        RegularFile file(dir.file("p"), O_RDONLY);
        ASSERT_EQ(file.result(), FileOpen::kOpened);
        c.change(dir.file("p"));
        EXPECT_EQ(still_the_verified_file(dir.file("p"), file.fd(), file.opened()), c.same);
    }
    // A descriptor of this process that can write it, even one that wrote nothing.
    dir.write("q", "program");
    RegularFile file(dir.file("q"), O_RDONLY);
    const int writer = ::open(dir.file("q").c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_FALSE(still_the_verified_file(dir.file("q"), file.fd(), file.opened()));
    ::close(writer);
    // Once the writer is closed the same file passes again.
    EXPECT_TRUE(still_the_verified_file(dir.file("q"), file.fd(), file.opened()));
}

namespace {
// A second instance of the program: install_probe (tests/helpers) in a process of its own.
struct Probe {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    std::string report_path;

    // The run directory goes through the environment; the arguments are report path, URL, version
    // 1.6.0, build 10014, the key in hex and, with really_start, start.
    void start(const std::string& run_dir, const std::string& report, const std::string& url,
               const SigningKey& key, bool really_start = false, const std::string& working_dir = "") {
        report_path = report;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LANZHOU_RUN_DIR", QString::fromStdString(run_dir));
        process->setProcessEnvironment(env);
        if (!working_dir.empty()) process->setWorkingDirectory(QString::fromStdString(working_dir));
        QStringList args = {QString::fromStdString(report), QString::fromStdString(url), "1.6.0", "10014",
                            QString::fromStdString(hex_of(key.public_raw()))};
        if (really_start) args << "start";
        process->start(LANZHOU_INSTALL_PROBE, args);
    }
    // The report once the install has returned; "" when it did not in time.
    std::string finish() {
        // An empty report also stands for a nonzero exit code.
        if (!process->waitForFinished(60000) || process->exitCode() != 0) return "";
        return file_bytes(report_path);
    }
};
}  // namespace

// Instance A's download stalls after its reply head with the partial file open; instance B
// installs into the same directory meanwhile. Then A's bytes arrive.
TEST(InstallAcrossProcesses, ASecondInstanceInstallingIntoTheSameDirectoryFailsAtOnce) {
    SigningKey key;
    const std::string genuine = program_bytes(40000);
    TempDir sums;
    sums.write("genuine", genuine);
    // Expected report line for starting the genuine file: start followed by its SHA-256 hex.
    const std::string started_genuine = "start " + file_sha256_hex(sums.file("genuine")) + "\n";
    struct Case {
        const char* what;
        std::string head, rest;
        std::string a_report;
    };
    // 55 bytes, as Content-Length says, so A's download completes yet A is expected to report only
    // the failure box.
    const std::string foreign(55, 'F');
    const Case cases[] = {
        {"A's late bytes are foreign", "HTTP/1.1 200 OK\r\nContent-Length: 55\r\n\r\n", foreign, "box 下载失败\n"},
        {"A's late bytes are the release",
         "HTTP/1.1 200 OK\r\nContent-Length: 40000\r\n\r\n" + genuine.substr(0, 1000), genuine.substr(1000),
         started_genuine + "end 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir run, reports;
        FixtureServer server;
        auto gate = std::make_shared<std::atomic<bool>>(false);
        // A's reply is held after its head, and in the release case after its first 1000 bytes,
        // until the gate opens.
        server.on("/a.exe", Action::held(c.head, gate, c.rest));
        server.on("/b.exe", Action::reply(fixture::http_reply(200, "OK", {}, genuine)));
        const std::string signature = key.sign_release(genuine, "1.6.0", 10014);
        for (const char* sig : {"/a.exe.sig", "/b.exe.sig"})
            server.on(sig, Action::reply(fixture::http_reply(200, "OK", {}, signature)));

        Probe a, b;
        a.start(run.path(), reports.file("a"), server.base_url() + "/a.exe", key);
        ASSERT_TRUE(server.wait_for(1, std::chrono::seconds(30)));
        // B starts only once A's partial file exists, so A is mid-install while B runs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(run.file(kPartialName)); }, 30000));
        b.start(run.path(), reports.file("b"), server.base_url() + "/b.exe", key);
        // B fails at once with the download-failed box while A still waits on its gate.
        EXPECT_EQ(b.finish(), "box 下载失败\n");
        // Releases the rest of A's reply.
        gate->store(true);
        EXPECT_EQ(a.finish(), c.a_report);
    }
}

// The run directory given relative to the folder the program started in: the new version runs
// in it and gets it absolute, as it starts elsewhere.
TEST(InstallAcrossProcesses, ARelativeRunDirectoryInstalls) {
    SigningKey key;
    TempDir parent;
    const std::string run = parent.file("data");
    std::filesystem::create_directory(run);
    const std::string program = file_bytes(LANZHOU_STUB_PROGRAM);
    FixtureServer server;
    server.on("/pkg.exe", Action::reply(fixture::http_reply(200, "OK", {}, program)));
    server.on("/pkg.exe.sig", Action::reply(fixture::http_reply(200, "OK", {}, key.sign_release(program, "1.6.0", 10014))));
    Probe probe;
    // The probe runs from parent with the run directory given as data, relative to it, and really
    // starts the installed program.
    probe.start("data", parent.file("report"), server.base_url() + "/pkg.exe", key, true, parent.path());
    EXPECT_EQ(probe.finish(), "end 0\n");
    EXPECT_FALSE(std::filesystem::exists(parent.file("report.program")));  // the running program's file
    // The stub program reports from its target path how it was started.
    auto started = wait_for_stub_report(run + "/" + kTargetName);
    ASSERT_TRUE(started);
    // The started program sees the run directory absolute, both as its working directory and in
    // its environment.
    EXPECT_EQ(started->working_dir, run);
    EXPECT_EQ(started->run_dir_env, run);
    // Only descriptors 0, 1 and 2 reach the new program.
    EXPECT_EQ(started->descriptors, (std::vector<int>{0, 1, 2})) << started->descriptor_line;
    EXPECT_TRUE(file_bytes(run + "/" + kTargetName) == program);
}
