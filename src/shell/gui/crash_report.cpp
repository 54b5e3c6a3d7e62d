#include "shell/gui/crash_report.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "common/clock.h"
#include "common/fatal.h"
#include "common/ini.h"
#include "common/paths.h"
#include "platform/codepage.h"
#include "platform/gui/fatal_notice.h"
#include "platform/process_spawn.h"
#include "platform/program_end.h"
#include "shell/log_box.h"
#include "shell/startup.h"

namespace {
// The thread that is writing the report; empty while no handler runs.
std::atomic<std::thread::id> g_handling_thread{};

// The exit routine takes the locks of the program-wide values. A fault raised while its own
// thread held one of them (or while another faulting thread parks holding one) would leave
// the exit waiting forever after the new instance has started: end the process regardless.
constexpr auto kExitGrace = std::chrono::seconds(3);
// The log lock is held only while finished bytes are appended; should a fault have left it
// taken, the report goes out without the log rather than never.
constexpr auto kLogWait = std::chrono::seconds(2);

class ExitWatchdog {
public:
    ExitWatchdog() : state_(std::make_shared<State>()) {
        std::thread([s = state_] {
            std::unique_lock lock(s->mutex);
            if (s->done.wait_for(lock, kExitGrace, [&] { return s->cancelled; })) return;
            std::fflush(nullptr);
            std::_Exit(0);
        }).detach();
    }
    ~ExitWatchdog() {
        {
            std::lock_guard lock(state_->mutex);
            state_->cancelled = true;
        }
        state_->done.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool cancelled = false;
    };
    std::shared_ptr<State> state_;
};

}  // namespace

Text copy_text_or_empty(const Text* text) { return text ? *text : Text(); }

std::string crash_dump_path(const DateTime& t) {
    return run_file(gbk_to_utf8("Crashdump" + datetime_file_text(t) + ".txt"));
}

// The run directory may lie anywhere (LANZHOU_RUN_DIR): only the file this process was
// started from is sure to be the program.
std::string restart_program_path() { return exe_path(); }

void handle_runtime_error(int code, const Text* text) {
    std::thread::id idle{};
    std::thread::id self = std::this_thread::get_id();
    if (!g_handling_thread.compare_exchange_strong(idle, self)) {
        if (idle == self) {
            // A fault inside the handler itself: no second report and no second restart.
            std::fflush(nullptr);
            std::_Exit(0);
        }
        // Another thread is writing the report; its end of the process ends this thread.
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    write_crash_dump_and_restart(code, copy_text_or_empty(text));
    g_handling_thread.store(std::thread::id{});
}

void write_crash_dump_and_restart(int code, const Text& text) {
    std::string path = crash_dump_path(now_local());
    Text content = "错误代码：" + int_to_text(code) + "，错误文本：" + text + "\r\n最后输出框内容：\r\n" +
                   log_box().text_within(kLogWait).value_or(Text());
    (void)write_file_atomic(path, content);  // nothing to tell of a failure: the program is ending
    std::string program = restart_program_path();
    SpawnOptions options;
    options.working_dir = run_dir();
    options.environment = {run_dir_environment()};
    if (!program.empty()) (void)spawn_detached(program, {}, options);
    ExitWatchdog watchdog;
    end_program(0);
}

void install_crash_handler() {
    install_fatal_error_routes();
    set_fatal_handler([](int code, const Text& text) { handle_runtime_error(code, &text); });
}

void install_crash_report() { startup_hooks().install_crash_handler = install_crash_handler; }
