// The program as main runs it, in a process of its own, with the platform seams a test reads
// from outside: the desktop has a tray, the window's animations are recorded, and no other
// program or browser is started. When the start-up sequence is done it writes what the
// program shows to <run dir>/startup_state.txt and ends the program.
//   page=<n> visible=<0|1> minimised=<0|1> tray_puts=<n> tray_tip=<text> animations=<e,a;...>
//   auto_update=<flag> auto_login=<flag> started=<programs and addresses>, one per line,
//   then "log:" and the log box's text as it is.
#include <QApplication>
#include <QWidget>

#include <mutex>
#include <string>

#include "common/ini.h"
#include "common/paths.h"
#include "platform/process_spawn.h"
#include "platform/program_end.h"
#include "platform/gui/tray.h"
#include "platform/url_opener.h"
#include "platform/gui/window_ops.h"
#include "program.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/gui/program_entry.h"
#include "shell/gui/main_window_view.h"

namespace {
std::mutex g_mutex;
std::string g_animations, g_started;

void record(std::string& into, const std::string& what) {
    std::lock_guard lock(g_mutex);
    into += (into.empty() ? "" : ";") + what;
}

void write_state() {
    MainWindow& w = main_window();
    std::string state;
    auto line = [&state](const char* key, const std::string& value) { state += std::string(key) + "=" + value + "\n"; };
    line("page", std::to_string(w.main_tabs().page()));
    line("visible", main_window_widget()->isVisible() ? "1" : "0");
    line("minimised", main_window_widget()->isMinimized() ? "1" : "0");
    line("tray_puts", std::to_string(main_window_tray().put_count()));
    line("tray_tip", main_window_tray().tip());
    line("auto_update", std::to_string(g_auto_update_enabled.load()));
    line("auto_login", std::to_string(g_auto_login_enabled.load()));
    {
        std::lock_guard lock(g_mutex);
        line("animations", g_animations);
        line("started", g_started);
    }
    state += "log:\n" + log_box().text();
    write_file_atomic(run_file("startup_state.txt"), state);
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    prepare_run_time(argc > 0 ? argv[0] : nullptr);
    install_program();

    TrayIcon::set_available_for_tests(true);
    set_animation_recorder([](int effect, int action) { record(g_animations, std::to_string(effect) + "," + std::to_string(action)); });
    set_spawner_for_tests([](const SpawnRequest& request) {
        record(g_started, request.program);
        return true;
    });
    set_url_opener_for_tests([](const Text& url) { record(g_started, url); });
    auto& created = main_window().hooks().on_main_window_created;
    created = [sequence = created] {
        sequence();
        write_state();
        end_program(0);
    };
    int code = program_entry();
    end_program(code);
    return code;
}
