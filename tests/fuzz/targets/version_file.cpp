// The version file and the forced list, as the maker's host serves them, through the version
// check: nothing installs unless the file announces a newer build in its five fields and
// either marks it forced or the forced list names the running version.
#include <QDialog>
#include <QTimer>

#include <atomic>
#include <string>
#include <vector>

#include "common/text.h"
#include "fuzz_support.h"
#include "platform/program_end.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/window_registry.h"
#include "update/version_check.h"
#include "web/decode.h"

namespace {

constexpr long long kRunningBuild = 10013;
constexpr const char* kRunningVersion = "1.5.0";

std::atomic<int> g_window_loads{0}, g_ends{0};

FuzzServer& maker() {
    static auto* s = new FuzzServer;
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_init_app(argc, argv);
    fuzz_use_hosts("", maker().base_url());
    g_version_text.set(kRunningVersion);
    g_build_number.store(kRunningBuild);
    set_gift_server_restart([] {});
    // Stands in for the update window: it closes itself, as its cancel button would.
    register_window("UpdateWindow", [] {
        g_window_loads.fetch_add(1);
        auto* dialog = new QDialog;
        QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
        QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
        return dialog;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> p = fuzz_parts(data, size, 2);
    maker().set_replies(fixture::http_reply(200, "OK", {}, p[1]),
                        {{"/vl/version2.txt", fixture::http_reply(200, "OK", {}, p[0])}});
    log_box().reset_for_tests();
    g_auto_update_enabled.store(0);
    g_gift_server_idle_checks.store(0);
    // An end is counted, and the next input starts with the program running again.
    set_process_end_for_tests([](int) { g_ends.fetch_add(1); });
    const int loads = g_window_loads.load(), ends = g_ends.load();

    check_for_update();

    // A page naming a charset is decoded from it: the forced list is then not its bytes.
    if (ascii_lower_text(p[1]).find("charset") != std::string::npos) return 0;
    const Text version_text = utf8_to_gbk(p[0]);
    const std::vector<Text> fields = split_text(version_text, "|");
    const bool newer = fields.size() == 5 && int_from_text(fields[1]) > kRunningBuild;
    const bool forced =
        newer && (fields[4] == "1" || find_text(p[1], kRunningVersion) != 0);
    FUZZ_CHECK(g_window_loads.load() - loads == (forced ? 1 : 0));
    FUZZ_CHECK(g_ends.load() - ends == (forced ? 1 : 0));
    return 0;
}
