// The version file and the forced list, as the maker's host serves them, through the version
// check: nothing installs unless the file announces a newer build in its five fields and
// automatic updates are on, or the file marks it forced, or the forced list names the running
// version; the log says what the check found. The expectation is worked out here from the
// file's rules, none of the program's text routines.
//
// Input: version file NUL forced list NUL "1" for automatic updates on.

#include <QObject>

#include <atomic>
#include <climits>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "reference.h"
#include "platform/program_end.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/window_registry.h"
#include "update/version_check.h"

namespace {

constexpr long long kRunningBuild = 10013;
constexpr const char* kRunningVersion = "1.5.0";

std::string gbk(const char* utf8) { return ref::gbk_encode(ref::utf8_decode(utf8)); }

bool has_line(const std::string& line) {
    return log_box().text().find(line + "\r\n") != std::string::npos;
}

bool printable(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') return false;
    return true;
}

std::atomic<int> g_window_loads{0}, g_ends{0};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_init_app(argc, argv);
    fuzz_use_hosts("", FuzzServer::shared().base_url());
    g_version_text.set(kRunningVersion);
    g_build_number.store(kRunningBuild);
    set_gift_server_restart([] {});
    // Stands in for the update window: shown modally, it closes at once, as its cancel button
    // would.
    register_window("UpdateWindow", [] {
        g_window_loads.fetch_add(1);
        return new QObject;
    });
    WindowDisplay closes_at_once;
    closes_at_once.show = [](QObject* window, bool) { delete window; };
    set_window_display(closes_at_once);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzServer::Settled settled(FuzzServer::shared());
    const std::vector<std::string> p = fuzz_parts(data, size, 3);
    FuzzServer::shared().set_replies(fixture::http_reply(200, "OK", {}, p[1]),
                                     {{"/vl/version2.txt", fixture::http_reply(200, "OK", {}, p[0])}});
    log_box().reset_for_tests();
    const bool automatic = p[2].compare(0, 1, "1") == 0;
    g_auto_update_enabled.store(automatic ? 1 : 0);
    g_gift_server_idle_checks.store(0);
    // An end is counted, and the next input starts with the program running again.
    set_process_end_for_tests([](int) { g_ends.fetch_add(1); });
    const int loads = g_window_loads.load(), ends = g_ends.load();

    check_for_update();

    const std::vector<std::string> fields = ref::split(ref::gbk_encode(ref::utf8_decode(p[0])), "|");
    if (fields.size() != 5) {
        FUZZ_CHECK(has_line(gbk("[错误] 检测更新出现错误")));
        FUZZ_CHECK(g_window_loads.load() == loads && g_ends.load() == ends);
        return 0;
    }
    const long long published = ref::leading_number(fields[1], LLONG_MAX);
    const bool newer = published > kRunningBuild;
    FUZZ_CHECK(has_line(gbk("[版本检测] 当前为测试版本")) == (published < kRunningBuild));
    FUZZ_CHECK(has_line(gbk("[版本检测] 当前版本最新")) == !newer);
    if (printable(fields[0])) FUZZ_CHECK(has_line(gbk("[版本检测] 检测到新版本：") + fields[0]) == newer);
    // A page naming a charset is decoded from it: the forced list is then not its bytes.
    if (ref::lower_bytes(p[1]).find("charset") != std::string::npos) return 0;
    const bool install = newer && (automatic || fields[4] == "1" || p[1].find(kRunningVersion) != std::string::npos);
    FUZZ_CHECK(g_window_loads.load() - loads == (install ? 1 : 0));
    FUZZ_CHECK(g_ends.load() - ends == (install ? 1 : 0));
    return 0;
}
