// One install of an announced release in a process of its own, as a second instance of the
// program would make it: the run directory from LANZHOU_RUN_DIR (taken at start-up as the
// program takes it), message boxes and the program's end recorded instead of shown.
//
//   install_probe <report> <url> <version> <build> <public key, 64 hex digits> [start]
//
// The running program's file is "<report>.program", made by the probe. Without "start" the new
// program is not started: what would be started is recorded with the SHA-256 of the bytes of the
// descriptor handed to the start. The report (written whole when the install returned):
//   box <text>          each message box (GBK)
//   start <sha256>      the program started
//   end <code>          the program's end
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "common/ini.h"
#include "common/paths.h"
#include "platform/code_signature.h"
#include "platform/dialogs.h"
#include "platform/process_spawn.h"
#include "platform/program_end.h"
#include "update/update_window.h"

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) return 2;
    init_paths(argv[0]);
    // The finished install removes the running program's file: a stand-in beside the report,
    // never this probe itself.
    const std::string self = std::string(argv[1]) + ".program";
    if (!write_file_atomic(self, "the running program")) return 3;
    set_exe_path_for_tests(self);
    std::mutex mutex;
    std::string report;
    auto note = [&](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        report += line + "\n";
    };
    std::string key;
    const std::string hex = argv[5];
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) key += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    set_update_public_key_for_tests(key);
    set_message_box_responder([&](const MessageBoxRequest& r) {
        note("box " + r.text);
        return kMessageOk;
    });
    if (argc == 6) {
        set_spawner_for_tests([&](const SpawnRequest& request) {
            note("start " + file_sha256_hex("/proc/self/fd/" + std::to_string(request.fd)));
            return true;
        });
    }
    set_process_end_for_tests([&](int code) { note("end " + std::to_string(code)); });

    InstallJob job;
    install_update(job, InstallRequest{argv[2], argv[3], std::atoll(argv[4])});

    const std::string part = std::string(argv[1]) + ".part";
    FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) return 3;
    bool ok = std::fwrite(report.data(), 1, report.size(), f) == report.size();
    ok = std::fclose(f) == 0 && ok;
    return ok && std::rename(part.c_str(), argv[1]) == 0 ? 0 : 4;
}
