/*
 * Drives the update window end to end against fakes. The fake maker's version file announces a
 * version and URL. Loading the window downloads the package into a .temp file in the run directory
 * and checks it against an Ed25519 signature fetched from the URL plus .sig. On success it leaves
 * the named target, removes the running program's file, spawns the target and ends with code 0.
 * Message boxes, spawning and process end are replaced by recording hooks, and timers move only
 * when a test advances them. Progress travels through the g_download_* globals that the window's
 * progress timer reads.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <openssl/evp.h>

#include <atomic>
#include <mutex>

#include "common/ini.h"
#include "common/paths.h"
#include "fakes/fake_maker.h"
#include "platform/code_signature.h"
#include "platform/dialogs.h"
#include "platform/process_spawn.h"
#include "platform/program_end.h"
#include "platform/timer.h"
#include "shell/globals.h"
#include "shell/window_registry.h"
#include "support/temp_dir.h"
#include "update/update_download.h"
#include "update/update_window.h"

using fixture::Action;
using fixture::FakeMaker;
using fixture::FixtureServer;
using fixture::RecordedRequest;

namespace {
// Switches timers to manual mode during static initialisation, before any test creates a window.
const bool kManualTimers = (ManualTimers::enable(true), true);

// The target's name on disk: UTF-8 bytes of 岚舟 then the version.
const std::string kTargetName = "\xE5\xB2\x9A\xE8\x88\x9F" "1.6.0.exe";
const std::string kHeaderBlock =
    "Accept: */*\r\nAccept-Language: zh-cn\r\nAccept-Encoding: gzip, deflate\r\n"
    "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)\r\n";

// A test signing key; the test build verifies against its public half.
class SigningKey {
public:
    // Each fixture gets a fresh Ed25519 pair. Its 32-byte raw public half is handed to the code
    // under test.
    SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
        unsigned char raw[32];
        size_t len = sizeof raw;
        EVP_PKEY_get_raw_public_key(key_, raw, &len);
        set_update_public_key_for_tests(std::string(reinterpret_cast<char*>(raw), len));
    }
    ~SigningKey() {
        set_update_public_key_for_tests("");
        EVP_PKEY_free(key_);
    }
    // Ed25519 signs in one shot with no separate digest, hence the null digest and a single
    // EVP_DigestSign over all the data. The result is 64 bytes.
    std::string sign(const std::string& data) const {
        unsigned char sig[64];
        size_t len = sizeof sig;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size());
        EVP_MD_CTX_free(ctx);
        return std::string(reinterpret_cast<char*>(sig), len);
    }

private:
    EVP_PKEY* key_;
};

std::string file_bytes(const std::string& path) {
    std::string out;
    read_file_bytes(path, out);
    return out;
}

std::string program_bytes(std::size_t n) {
    std::string s;
    // Deterministic bytes. The i / 251 term breaks the 256-byte period of i * 7, so a resumed
    // download joined at the wrong offset would not compare equal.
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

// Serves body at /pkg.exe, honouring "Range:bytes=N-" with a 206 of the rest.
Action serve_with_range(const std::string& body, const RecordedRequest& r) {
    const std::string range = r.header("Range");
    // rfind at position 0 is a prefix test. stoul reads "4096-" as 4096 and stops at the dash. A
    // start of 0, as a fresh download sends, gets a plain 200.
    if (range.rfind("bytes=", 0) == 0) {
        const std::size_t from = std::stoul(range.substr(6));
        if (from > 0)
            return Action::reply(fixture::http_reply(
                206, "Partial Content",
                {"Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
                 std::to_string(body.size())},
                body.substr(from)));
    }
    return Action::reply(fixture::http_reply(200, "OK", {}, body));
}

class UpdateWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        install_update_window();
        maker.write_hosts_ini(run.dir().path());
        // Hooks may be raised from the download's thread, so every record is taken under the
        // mutex. Each message is stored as text/caption.
        set_message_box_responder([this](const MessageBoxRequest& r) {
            std::lock_guard<std::mutex> lock(mutex);
            messages.push_back(r.text + "/" + r.caption);
            return kMessageOk;
        });
        set_spawner_for_tests([this](const std::string& program, const std::vector<std::string>& args) {
            std::lock_guard<std::mutex> lock(mutex);
            spawned.push_back(program);
            spawn_args = args;
            return true;
        });
        // Stores the code instead of ending the test process. end_code's -100 means the program
        // has not ended.
        set_process_end_for_tests([this](int code) { end_code = code; });
        // These globals outlive each test, so they start at zero.
        g_download_total = 0;
        g_download_received = 0;
        g_download_session_bytes = 0;
        // The running program's own file, as it lies in the run directory.
        const std::string& exe = exe_path();
        // The file named like the running executable. It is written with "old" so tests can see
        // whether the update removes it.
        self_file = run.file(exe.substr(exe.find_last_of('/') + 1));
        run.dir().write(self_file.substr(self_file.find_last_of('/') + 1), "old");
    }
    void TearDown() override {
        if (QWidget* w = open_window("UpdateWindow")) w->close();
        // Flushes deferred deletes so that a closed window is destroyed before the hooks are
        // removed and before the next test loads a fresh one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        set_message_box_responder(nullptr);
        set_spawner_for_tests(nullptr);
        set_process_end_for_tests(nullptr);
    }
    void announce(const std::string& version, const std::string& url) {
        // Fields are split on |: version, x, URL, the notes the window shows, y.
        maker.set_file(fixture::kVersionFile, version + "|x|" + url + "|\xE4\xBF\xAE\xE5\xA4\x8D|y");  // 修复
    }
    void serve(const std::string& body, const std::string& signed_bytes) {
        server.on("/pkg.exe", fixture::Handler([body](const RecordedRequest& r) { return serve_with_range(body, r); }));
        // The signature covers signed_bytes rather than body, so passing different bytes makes
        // verification fail.
        server.on("/pkg.exe.sig", Action::reply(fixture::http_reply(200, "OK", {}, key.sign(signed_bytes))));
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
    bool wait_for_message() {
        return QTest::qWaitFor([this] { return !message_list().empty(); }, 10000);
    }
    RecordedRequest download_request(std::size_t i = 0) {
        std::vector<RecordedRequest> all;
        // Keeps only the program's own requests, not the .sig fetch. at() throws when fewer were
        // made.
        for (const RecordedRequest& r : server.requests())
            if (r.target() == "/pkg.exe") all.push_back(r);
        return all.at(i);
    }

    ScopedRunDir run;
    FakeMaker maker;
    FixtureServer server;
    SigningKey key;
    std::mutex mutex;
    std::vector<Text> messages;
    std::vector<std::string> spawned, spawn_args;
    std::atomic<int> end_code{-100};
    std::string self_file;
};
}  // namespace

TEST(FormatByteSize, PicksTheFirstUnitWithAWholePartFrom1To1023) {
    const std::pair<double, Text> cases[] = {
        {0, ""},           {1023, ""},          {1024, "1 KB"},         {1536, "1.5 KB"},
        {1048575, "1024 KB"}, {1048576, "1 MB"}, {5000000, "4.77 MB"},  {1073741824.0 * 3.25, "3.25 GB"},
        {1099511627776.0, "1 TB"}, {1099511627776.0 * 1024, ""},
    };
    // 1048575 keeps KB because its whole part there is 1023, then rounds to 1024. 5000000 is 4.768
    // MB, shown as 4.77.
    for (const auto& c : cases) EXPECT_EQ(format_byte_size(c.first), c.second) << c.first;
}

TEST(VersionName, OnlyPlainFileNameCharactersPass) {
    const std::pair<Text, bool> cases[] = {
        {"1.6.0", true},    {"1.6\x95\x5C", true},  // a GBK character whose second byte is "\"
        {"..\\x", false},   {"../x", false},        {"a/b", false}, {"a\\b", false}, {"..", false},
        {"a:b", false},     {"a*b", false},         {"a?b", false}, {"a\"b", false}, {"a<b", false},
        {"a>b", false},     {"a|b", false},         {"a\x01" "b", false}, {"a\tb", false},
    };
    // The GBK case passes, so a lead byte and its trailing backslash are judged together as one
    // character.
    for (const auto& c : cases) EXPECT_EQ(is_safe_version_name(c.first), c.second) << c.first;
}

TEST_F(UpdateWindowTest, AFullDownloadThatVerifiesStartsTheNewProgramAndEnds) {
    const std::string body = program_bytes(20000);
    serve(body, body);
    announce("1.6.0", url());
    ASSERT_TRUE(load_window("UpdateWindow"));
    UpdateWindow* w = update_window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->version_label.caption(), "版本信息：1.6.0");
    EXPECT_EQ(w->notes_label.caption(), "版本信息：修复");
    EXPECT_EQ(g_update_url.get(), url());
    // Loading starts the 100-period progress timer. The end hook firing marks download,
    // verification and hand-over as done.
    EXPECT_EQ(w->progress_timer.period(), 100);
    ASSERT_TRUE(QTest::qWaitFor([this] { return end_code.load() != -100; }, 10000));
    EXPECT_EQ(end_code.load(), 0);
    // Even a fresh download sends a Range line from 0, which serve_with_range answers with a 200.
    EXPECT_EQ(download_request().block_without_host(), kHeaderBlock + "Range:bytes=0-\r\n");
    EXPECT_EQ(file_bytes(run.file(kTargetName)), body);
    EXPECT_FALSE(file_exists(run.file(kTargetName + ".temp")));
    EXPECT_FALSE(file_exists(self_file));
    ASSERT_EQ(spawn_count(), 1u);
    EXPECT_EQ(spawned[0], run.file(kTargetName));
    EXPECT_TRUE(spawn_args.empty());
    EXPECT_TRUE(message_list().empty());
    EXPECT_EQ(get_download_received(), 20000);
    EXPECT_EQ(get_download_session_bytes(), 20000);
    // One tick after the end, 20000 bytes show as 19.53 KB, progress is 100 and the timer has
    // stopped itself with period 0.
    ManualTimers::advance(100);
    EXPECT_EQ(w->size_label.caption(), "文件大小：19.53 KB");
    EXPECT_EQ(w->progress.load(), 100);
    EXPECT_EQ(w->progress_timer.period(), 0);
}

TEST_F(UpdateWindowTest, APartialFileIsResumedWithARangeRequest) {
    const std::string body = program_bytes(30000);
    serve(body, body);
    announce("1.6.0", url());
    // 4096 bytes are already present, so the request must start at 4096. The stale target must not
    // survive.
    run.dir().write(kTargetName + ".temp", body.substr(0, 4096));
    run.dir().write(kTargetName, "stale");  // an old target goes first
    ASSERT_TRUE(load_window("UpdateWindow"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return end_code.load() != -100; }, 10000));
    const RecordedRequest r = download_request();
    EXPECT_EQ(r.block_without_host(), kHeaderBlock + "Range:bytes=4096-\r\n");
    EXPECT_EQ(file_bytes(run.file(kTargetName)), body);
    EXPECT_EQ(g_download_resume_offset.load(), 4096);
    // Total is the 206 body's length, 25904. Received counts from the offset up to 30000. Session
    // bytes cover only the rest.
    EXPECT_EQ(get_download_total(), 30000 - 4096);
    EXPECT_EQ(get_download_received(), 30000);
    EXPECT_EQ(get_download_session_bytes(), 30000 - 4096);
    ManualTimers::advance(100);
    EXPECT_EQ(update_window()->progress.load(), 100);  // against the rest plus the offset
}

TEST_F(UpdateWindowTest, AServerIgnoringTheRangeStartsTheFileAfresh) {
    const std::string body = program_bytes(9000);
    // Every request gets the full body with a 200, so the 4096 x's must be thrown away and the
    // offset falls back to 0.
    server.on("/pkg.exe", Action::reply(fixture::http_reply(200, "OK", {}, body)));
    server.on("/pkg.exe.sig", Action::reply(fixture::http_reply(200, "OK", {}, key.sign(body))));
    announce("1.6.0", url());
    run.dir().write(kTargetName + ".temp", std::string(4096, 'x'));
    ASSERT_TRUE(load_window("UpdateWindow"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return end_code.load() != -100; }, 10000));
    EXPECT_EQ(file_bytes(run.file(kTargetName)), body);
    EXPECT_EQ(g_download_resume_offset.load(), 0);
}

TEST_F(UpdateWindowTest, ABadSignatureDeletesTheDownloadAndStartsNothing) {
    const std::string body = program_bytes(5000);
    serve(body, "another program");
    announce("1.6.0", url());
    ASSERT_TRUE(load_window("UpdateWindow"));
    // A failure shows a single message, leaves neither the target nor the .temp, spawns nothing,
    // does not end, and keeps the old program.
    ASSERT_TRUE(wait_for_message());
    EXPECT_EQ(message_list(), std::vector<Text>{"下载失败/信息："});
    EXPECT_FALSE(file_exists(run.file(kTargetName)));
    EXPECT_FALSE(file_exists(run.file(kTargetName + ".temp")));
    EXPECT_EQ(spawn_count(), 0u);
    EXPECT_EQ(end_code.load(), -100);
    EXPECT_TRUE(file_exists(self_file));
    EXPECT_NE(update_window(), nullptr);  // the window stays
}

TEST_F(UpdateWindowTest, AnErrorPageOrAMissingSignatureFails) {
    announce("1.6.0", url());  // nothing served: 404 for the program and its signature
    ASSERT_TRUE(load_window("UpdateWindow"));
    ASSERT_TRUE(wait_for_message());
    EXPECT_EQ(message_list(), std::vector<Text>{"下载失败/信息："});
    EXPECT_FALSE(file_exists(run.file(kTargetName)));
    EXPECT_EQ(spawn_count(), 0u);
}

TEST_F(UpdateWindowTest, AnUnsafeVersionNameIsRefusedBeforeAnyDownload) {
    // Each name must fail before any request is made. Cancel closes the window, so the next load
    // creates one that reads the next announcement.
    for (const std::string version : {"..\\x", "../x", "a/b", "a\x01"}) {
        messages.clear();
        serve("bytes", "bytes");
        announce(version, url());
        ASSERT_TRUE(load_window("UpdateWindow"));
        ASSERT_TRUE(wait_for_message()) << version;
        EXPECT_EQ(message_list(), std::vector<Text>{"下载失败/信息："});
        update_window()->cancel_button.fire(ControlEvent::Clicked);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_EQ(spawn_count(), 0u);
}

TEST_F(UpdateWindowTest, TheProgressDisplayFollowsTheDownloadValues) {
    // Nothing downloads, so the test sets the globals itself and ticks the timer.
    announce("1.6.0", " \xE3\x80\x80 ");  // only blanks (a full-width one too): nothing is downloaded
    ASSERT_TRUE(load_window("UpdateWindow"));
    UpdateWindow* w = update_window();
    struct Case {
        int total, offset;
        std::int64_t received;
        Text size;
        int percent;
    };
    // Percent is received over total plus offset: 2500000 of 5000000 is 50, and 4864 of 5632 is
    // 86.4, shown as 86. The size label shows total alone, so 1536 is 1.5 KB, and a zero total
    // shows no size and 0%.
    const Case cases[] = {
        {0, 0, 5000, "文件大小：", 0},  // no Content-Length
        {5000000, 0, 2500000, "文件大小：4.77 MB", 50},
        {1536, 4096, 4096 + 768, "文件大小：1.5 KB", 86},
    };
    for (const Case& c : cases) {
        // Reset for every case. None of these reaches 100 percent, so the period must still be 100
        // after the tick.
        w->progress_timer.set_period(100);
        g_download_total = c.total;
        g_download_resume_offset = c.offset;
        g_download_received = c.received;
        ManualTimers::advance(100);
        EXPECT_EQ(w->size_label.caption(), c.size);
        EXPECT_EQ(w->progress.load(), c.percent);
        EXPECT_EQ(w->progress_timer.period(), 100);
    }
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_TRUE(message_list().empty());
}

TEST_F(UpdateWindowTest, CancelClosesTheWindowAndKeepsThePartialFileForAResume) {
    const std::string body = program_bytes(40000);
    // The header and the first 10000 bytes go out first, then three more 10000-byte pieces 300
    // apart, so cancel lands while the body is still arriving.
    std::vector<std::string> chunks = {"HTTP/1.1 200 OK\r\nContent-Length: 40000\r\n\r\n" + body.substr(0, 10000)};
    for (int i = 1; i < 4; ++i) chunks.push_back(body.substr(i * 10000, 10000));
    server.on("/pkg.exe", Action::trickle(chunks, 300));
    announce("1.6.0", url());
    ASSERT_TRUE(load_window("UpdateWindow"));
    ASSERT_TRUE(QTest::qWaitFor([] { return get_download_received() > 0; }, 10000));
    update_window()->cancel_button.fire(ControlEvent::Clicked);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(update_window(), nullptr);
    EXPECT_EQ(open_window("UpdateWindow"), nullptr);
    QTest::qWait(1200);  // longer than the rest of the trickle
    // The .temp holds a strict prefix of the body that matches the received count. The download
    // stopped at the cancel and kept its bytes for a resume.
    const std::string partial = file_bytes(run.file(kTargetName + ".temp"));
    EXPECT_LT(partial.size(), body.size());
    EXPECT_EQ(partial, body.substr(0, partial.size()));
    EXPECT_EQ(static_cast<std::int64_t>(partial.size()), get_download_received());
    EXPECT_FALSE(file_exists(run.file(kTargetName)));
    EXPECT_TRUE(message_list().empty());
    EXPECT_EQ(spawn_count(), 0u);
    EXPECT_EQ(end_code.load(), -100);
}

TEST(DownloadFileResumable, ResultCodesAndWhatTheFileKeeps) {
    TempDir dir;
    FixtureServer server;
    server.on("/short", Action::reply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"));
    server.on("/ok", Action::reply(fixture::http_reply(200, "OK", {}, "whole")));
    std::string refused_url;
    {
        // The server is destroyed at the end of the block, leaving its address with nothing
        // listening.
        FixtureServer gone;
        refused_url = gone.base_url() + "/x";
    }
    EXPECT_EQ(download_file_resumable(server.base_url() + "/short", dir.file("a")), kDownloadReadFailed);
    // A read failure keeps what arrived. A refused connection or a 404 never creates the file.
    EXPECT_EQ(file_bytes(dir.file("a")), "abc");
    EXPECT_EQ(download_file_resumable(refused_url, dir.file("b")), kDownloadNotOpened);
    EXPECT_FALSE(file_exists(dir.file("b")));
    EXPECT_EQ(download_file_resumable(server.base_url() + "/missing", dir.file("c")), kDownloadNotOpened);
    EXPECT_FALSE(file_exists(dir.file("c")));
    EXPECT_EQ(download_file_resumable(server.base_url() + "/ok", dir.file("no/such/dir")), kDownloadFileFailed);
    // Without an offset the file is emptied first, and no Range line goes out.
    dir.write("d", "old content");
    std::vector<int> seen;
    EXPECT_EQ(download_file_resumable(server.base_url() + "/ok", dir.file("d"),
                                      [&seen](int total, int received, int, int session) {
                                          seen = {total, received, session};
                                      }),
              kDownloadComplete);
    // The old content must be replaced, not kept in front of the new bytes.
    EXPECT_EQ(file_bytes(dir.file("d")), "whole");
    EXPECT_EQ(seen, (std::vector<int>{5, 5, 5}));
    EXPECT_FALSE(server.requests().back().has_header("Range"));
}
