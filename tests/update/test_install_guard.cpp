// What an install does about the files it finds in the run directory and about a second
// instance of the program installing into the same directory.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>

#include "common/ini.h"
#include "fakes/fixture_server.h"
#include "platform/code_signature.h"
#include "platform/dialogs.h"
#include "platform/process_spawn.h"
#include "platform/program_end.h"
#include "support/release_files.h"
#include "support/signing_key.h"
#include "support/temp_dir.h"
#include "update/install_files.h"
#include "update/update_window.h"

using fixture::Action;
using fixture::FixtureServer;
using fixture::RecordedRequest;

namespace {
const Text kFailed = "下载失败";
const Text kExists = "文件已存在,无法下载";

std::string hex_of(const std::string& raw) {
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : raw) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return hex;
}

// The calling thread without one capability for the life of the object (capabilities are
// per thread): root may then no longer change the mode of a file it does not own.
class WithoutCapability {
public:
    explicit WithoutCapability(int capability) {
        ok_ = ::syscall(SYS_capget, &header_, saved_) == 0;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[capability / 32].effective &= ~(1u << (capability % 32));
        ok_ = ok_ && ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutCapability() { ::syscall(SYS_capset, &header_, saved_); }
    bool ok() const { return ok_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool ok_ = false;
};

class InstallGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_message_box_responder([this](const MessageBoxRequest& r) {
            std::lock_guard<std::mutex> lock(mutex);
            messages.push_back(r.text);
            return kMessageOk;
        });
        set_spawner_for_tests([this](const std::string& program, const std::vector<std::string>&) {
            std::lock_guard<std::mutex> lock(mutex);
            spawned.push_back(program);
            return true;
        });
        set_process_end_for_tests([this](int code) { end_code = code; });
        body = program_bytes(30000);
        server.on("/pkg.exe", fixture::Handler([b = body](const RecordedRequest& r) { return serve_with_range(b, r); }));
        server.on("/pkg.exe.sig", Action::reply(fixture::http_reply(200, "OK", {}, key.sign_release(body, "1.6.0", 10014))));
    }
    void TearDown() override {
        set_message_box_responder(nullptr);
        set_spawner_for_tests(nullptr);
        set_process_end_for_tests(nullptr);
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
    FixtureServer server;
    SigningKey key;
    ScopedUpdateKey pinned{key};
    std::string body;
    std::mutex mutex;
    std::vector<Text> messages;
    std::vector<std::string> spawned;
    std::atomic<int> end_code{-100};
};
}  // namespace

TEST_F(InstallGuardTest, ALinkOrAFifoAtThePartialNameIsLeftAloneAndNothingIsFetched) {
    TempDir outside;
    outside.write("victim", "outside the run directory");
    struct Case {
        const char* what;
        std::function<void(const std::string&)> plant;
        std::filesystem::file_type type;
    };
    const Case cases[] = {
        {"a link to a file elsewhere",
         [&](const std::string& path) { std::filesystem::create_symlink(outside.file("victim"), path); },
         std::filesystem::file_type::symlink},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
         std::filesystem::file_type::fifo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(run.file(kPartialName));
        c.plant(run.file(kPartialName));
        messages.clear();
        server.clear_requests();
        install();
        EXPECT_EQ(message_list(), std::vector<Text>{kExists});
        EXPECT_EQ(server.request_count(), 0u);
        EXPECT_EQ(spawn_count(), 0u);
        EXPECT_EQ(std::filesystem::symlink_status(run.file(kPartialName)).type(), c.type);
        EXPECT_TRUE(file_bytes(outside.file("victim")) == "outside the run directory");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(run.file(kTargetName))));
    }
}

TEST_F(InstallGuardTest, AnInstallUnderWayInTheSameDirectoryFailsTheSecondAtOnce) {
    {
        InstallLock other(run.dir().path());
        ASSERT_TRUE(other.held());
        install();
        EXPECT_EQ(message_list(), std::vector<Text>{kFailed});
        EXPECT_EQ(server.request_count(), 0u);
        EXPECT_FALSE(std::filesystem::exists(run.file(kPartialName)));
    }
    struct stat st {};
    ASSERT_EQ(::stat(run.file("\xE5\xB2\x9A\xE8\x88\x9F" "update.lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Once the other install is over, this one goes ahead.
    messages.clear();
    install();
    EXPECT_TRUE(message_list().empty());
    EXPECT_EQ(spawn_count(), 1u);
}

TEST_F(InstallGuardTest, AVerifiedFileThatThisProcessCanStillWriteIsNotStarted) {
    run.dir().write(kPartialName, body.substr(0, 4096));
    const int writer = ::open(run.file(kPartialName).c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    install();
    ::close(writer);
    EXPECT_EQ(message_list(), std::vector<Text>{kFailed});
    EXPECT_EQ(spawn_count(), 0u);
    EXPECT_EQ(end_code.load(), -100);
    EXPECT_TRUE(file_bytes(run.file(kTargetName)) == body);  // verified, and nothing removed
}

TEST_F(InstallGuardTest, AFailureToMakeTheVerifiedFileExecutableSaysSo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another owner, which only root can make";
    run.dir().write(kPartialName, body.substr(0, 4096));
    ASSERT_EQ(::chown(run.file(kPartialName).c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(run.file(kPartialName).c_str(), 0666), 0);
    {
        WithoutCapability no_fowner(CAP_FOWNER);
        ASSERT_TRUE(no_fowner.ok());
        install();
    }
    EXPECT_EQ(message_list(), std::vector<Text>{kFailed});
    EXPECT_EQ(spawn_count(), 0u);
    EXPECT_TRUE(file_bytes(run.file(kTargetName)) == body);
}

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
    EXPECT_TRUE(still_the_verified_file(dir.file("q"), file.fd(), file.opened()));
}

namespace {
// A second instance of the program: install_probe (tests/helpers) in a process of its own.
struct Probe {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    std::string report_path;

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
    const std::string started_genuine = "start " + file_sha256_hex(sums.file("genuine")) + "\n";
    struct Case {
        const char* what;
        std::string head, rest;
        std::string a_report;
    };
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
        server.on("/a.exe", Action::held(c.head, gate, c.rest));
        server.on("/b.exe", Action::reply(fixture::http_reply(200, "OK", {}, genuine)));
        const std::string signature = key.sign_release(genuine, "1.6.0", 10014);
        for (const char* sig : {"/a.exe.sig", "/b.exe.sig"})
            server.on(sig, Action::reply(fixture::http_reply(200, "OK", {}, signature)));

        Probe a, b;
        a.start(run.path(), reports.file("a"), server.base_url() + "/a.exe", key);
        ASSERT_TRUE(server.wait_for(1, std::chrono::seconds(30)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(run.file(kPartialName)); }, 30000));
        b.start(run.path(), reports.file("b"), server.base_url() + "/b.exe", key);
        EXPECT_EQ(b.finish(), "box 下载失败\n");
        gate->store(true);
        EXPECT_EQ(a.finish(), c.a_report);
    }
}

TEST(InstallAcrossProcesses, ARelativeRunDirectoryInstalls) {
    SigningKey key;
    TempDir parent;
    const std::string run = parent.file("data");
    std::filesystem::create_directory(run);
    const std::string script = "#!/bin/sh\ntouch started\n";
    FixtureServer server;
    server.on("/pkg.exe", Action::reply(fixture::http_reply(200, "OK", {}, script)));
    server.on("/pkg.exe.sig", Action::reply(fixture::http_reply(200, "OK", {}, key.sign_release(script, "1.6.0", 10014))));
    Probe probe;
    probe.start("data", parent.file("report"), server.base_url() + "/pkg.exe", key, true, parent.path());
    EXPECT_EQ(probe.finish(), "end 0\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(run + "/started"); }, 30000));
    EXPECT_EQ(file_bytes(run + "/" + kTargetName), script);
}
