// The update's download and the names and sizes its window shows, apart from the window.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "common/version_name.h"
#include "fakes/fake_maker.h"
#include "fakes/fixture_server.h"
#include "support/release_files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "update/update_download.h"

using fixture::Action;
using fixture::FakeMaker;
using fixture::FixtureServer;

namespace {
// lstat counts any directory entry, including a dangling link, as a file left behind.
bool exists_any(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}
}  // namespace

// Zero, negatives and sizes below 1024 show nothing. 1152 (1.125 KB) shows 1.13 and 2176 shows
// 2.13, so halves round up. 1048575 has whole part 1023 in KB, so it stays in KB and rounds to
// 1024. From 1024 TB upward there is no unit, and nothing is shown.
TEST(FormatByteSize, PicksTheFirstUnitWithAWholePartFrom1To1023) {
    const std::pair<double, Text> cases[] = {
        {0, ""},           {-5, ""},          {1023, ""},          {1024, "1 KB"},         {1536, "1.5 KB"},
        {1152, "1.13 KB"}, {2176, "2.13 KB"}, {1048575, "1024 KB"}, {1048576, "1 MB"}, {5000000, "4.77 MB"},
        {1073741824.0 * 3.25, "3.25 GB"}, {1099511627776.0, "1 TB"}, {1099511627776.0 * 1024, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(format_byte_size(c.first), c.second) << c.first;
}

// Every listed file-name-breaking character fails, alone or in a traversal. The two GBK cases
// pass, so the check steps over a lead byte together with its trailing byte instead of testing
// each byte alone.
TEST(VersionName, OnlyPlainFileNameCharactersPass) {
    const std::pair<Text, bool> cases[] = {
        {"1.6.0", true},    {"1.6\x81\x5C", true}, {"1.6\x81\x7C", true},  // GBK characters ending in "\" or "|"
        {"..\\x", false},   {"../x", false},        {"a/b", false}, {"a\\b", false}, {"..", false},
        {"a:b", false},     {"a*b", false},         {"a?b", false}, {"a\"b", false}, {"a<b", false},
        {"a>b", false},     {"a|b", false},         {"a\x01" "b", false}, {"a\tb", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_safe_version_name(c.first), c.second) << c.first;
}

TEST(DownloadFileResumable, ResultCodesAndWhatTheFileKeeps) {
    ScopedRunDir run;
    FakeMaker maker;  // its address file names the test CA for the https listener
    // Puts that address file in the run directory, so the downloader accepts the https listener's
    // certificate.
    maker.write_hosts_ini(run.dir().path());
    TempDir dir;
    FixtureServer server;
    FixtureServer secure({/*tls=*/true});
    server.on("/short", Action::reply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"));
    server.on("/ok", Action::reply(fixture::http_reply(200, "OK", {}, "whole")));
    server.on("/loop", Action::reply(fixture::redirect_reply(302, server.base_url() + "/loop")));
    // Streams 8192-byte pieces with no length and never ends. The 65536 ceiling passed below cuts
    // it off as a read failure that keeps exactly 65536 bytes.
    server.on("/endless", Action::endless("HTTP/1.1 200 OK\r\n\r\n", std::string(8192, 'e')));
    // This redirects https to plain http. The cases show the downgrade is refused, even when the
    // starting URL spells its scheme HTTPS (base_url's first five characters are swapped).
    secure.on("/down", Action::reply(fixture::redirect_reply(302, server.base_url() + "/ok")));
    secure.on("/ok", Action::reply(fixture::http_reply(200, "OK", {}, "secure")));
    struct Case {
        const char* what;
        std::string url;
        int result;
        std::optional<std::string> file;
    };
    // In these cases a NotOpened result leaves no file at all, while a body that ends early keeps
    // what arrived.
    const Case cases[] = {
        {"body shorter than its length", server.base_url() + "/short", kDownloadReadFailed, "abc"},
        {"404", server.base_url() + "/missing", kDownloadNotOpened, std::nullopt},
        {"redirect loop", server.base_url() + "/loop", kDownloadNotOpened, std::nullopt},
        {"https redirected to http", secure.base_url() + "/down", kDownloadNotOpened, std::nullopt},
        {"HTTPS in capitals redirected to http", "HTTPS" + secure.base_url().substr(5) + "/down", kDownloadNotOpened,
         std::nullopt},
        {"https", secure.base_url() + "/ok", kDownloadComplete, "secure"},
        {"a name that never resolves", "http://update.invalid/x", kDownloadNotOpened, std::nullopt},
        {"endless body stops at the ceiling", server.base_url() + "/endless", kDownloadReadFailed,
         std::string(65536, 'e')},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("f" + std::to_string(n++));
        // The last argument is the byte ceiling. No progress callback and no resume offset are
        // passed.
        EXPECT_EQ(download_file_resumable(c.url, path, {}, std::nullopt, nullptr, 65536), c.result);
        EXPECT_EQ(exists_any(path), c.file.has_value());
        if (c.file) {
            EXPECT_TRUE(file_bytes(path) == *c.file);  // (no dump of long bodies)
        }
    }
    // A path whose directory does not exist fails on the file, not the network.
    EXPECT_EQ(download_file_resumable(server.base_url() + "/ok", dir.file("no/such/dir")), kDownloadFileFailed);
    // Without an offset the file is emptied first, and no Range line goes out.
    dir.write("d", "old content");
    std::vector<int> seen;
    // The callback reports total, received, a value this test ignores, and session bytes. After
    // the whole 5-byte body, all three are 5.
    EXPECT_EQ(download_file_resumable(server.base_url() + "/ok", dir.file("d"),
                                      [&seen](int total, int received, int, int session) {
                                          seen = {total, received, session};
                                      }),
              kDownloadComplete);
    EXPECT_EQ(file_bytes(dir.file("d")), "whole");
    EXPECT_EQ(seen, (std::vector<int>{5, 5, 5}));
    EXPECT_FALSE(server.requests().back().has_header("Range"));
}

TEST(DownloadFileResumable, GoesThroughTheEnvironmentsProxy) {
    TempDir dir;
    FixtureServer proxy;
    // Keyed by the absolute URL, because a proxied request carries the full URL as its target.
    proxy.on("http://127.0.0.2:9/pkg.exe", Action::reply(fixture::http_reply(200, "OK", {}, "via proxy")));
    ScopedEnv http_proxy("http_proxy", proxy.base_url().c_str());
    // With http_proxy set to the fixture, the download must go there. The proxy must see exactly
    // one request, in absolute form.
    EXPECT_EQ(download_file_resumable("http://127.0.0.2:9/pkg.exe", dir.file("f")), kDownloadComplete);
    EXPECT_EQ(file_bytes(dir.file("f")), "via proxy");
    ASSERT_EQ(proxy.request_count(), 1u);
    EXPECT_EQ(proxy.requests()[0].request_line(), "GET http://127.0.0.2:9/pkg.exe HTTP/1.1");
}
