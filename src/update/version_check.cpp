#include "update/version_check.h"

#include "automation/lottery/gift_lottery.h"

#include <QPointer>

#include <mutex>
#include <vector>

#include "common/addresses.h"
#include "common/text.h"
#include "platform/program_end.h"
#include "platform/ui_thread.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "shell/window_registry.h"
#include "update/update_window.h"
#include "web/decode.h"
#include "web/maker_file.h"

namespace {

constexpr std::uint32_t kTestBuildColour = 33023;  // red 255, green 128, blue 0
constexpr std::size_t kVersionFieldCount = 5;
constexpr int kIdleChecksBeforeRestart = 3;

std::mutex g_restart_mutex;
std::function<void()> g_gift_server_restart;

Control& update_label() { return main_window().control(MainRole::update_flag_label); }

void flag_update_label() { update_label().set_visible(true); }

// The window's own loop runs on the UI thread; a worker waits for it there, holding nothing.
// A window already open is raised and waited for: one window, and no end while it downloads.
void load_update_window_modal(bool newer_only) {
    call_on_ui_and_wait<bool>([newer_only] {
        QPointer<QObject> open = open_window("UpdateWindow");
        if (!open) {
            set_update_window_newer_only(newer_only);
            return load_window("UpdateWindow", true);
        }
        load_window("UpdateWindow", true);
        wait_for_window(open);
        return true;
    });
}

void restart_gift_server_search() {
    // Joining acts on the account: a background restart needs the user's switch.
    if (g_autogift.load() != 1) return;
    append_log_line("[自动重连] 长时间未收到数据，正在重新连接监控服务器");
    std::function<void()> body;
    {
        std::lock_guard lock(g_restart_mutex);
        body = g_gift_server_restart;
    }
    if (body) start_detached(std::move(body));
}

bool running_version_forced(const Text& forced_list) {
    Text version = g_version_text.get();
    return !version.empty() && find_text(forced_list, version) != 0;
}

}  // namespace

void check_for_update() {
    const Text forced_list = fetch_maker_file(MakerRoutine::kRequest, addresses().maker_first + "/vl/forceupdate.txt");
    Bytes bytes = fetch_maker_file(MakerRoutine::kWininet, addresses().maker_first + "/vl/version2.txt");
    // As text the reply ends at its first zero byte.
    const Text version_text = utf8_to_gbk(bytes.substr(0, bytes.find('\0')));
    g_version_check_text.set(version_text);

    std::vector<Text> fields = split_text(version_text, "|");
    g_field_lists.with([&](FieldLists& lists) {
        lists.version_check_fields.clear();
        for (const Text& f : fields) lists.version_check_fields.append(f);
    });
    if (fields.size() != kVersionFieldCount) {
        append_log_line("[错误] 检测更新出现错误");
        return;
    }

    const long long published = int64_from_text(fields[1]);
    const long long running = g_build_number.load();
    if (running > published) {
        update_label().set_caption("测试版本");
        update_label().set_colour(kTestBuildColour);
        flag_update_label();
        append_log_line("[版本检测] 当前为测试版本");
    }
    if (running >= published) {
        append_log_line("[版本检测] 当前版本最新");
        if (g_gift_server_idle_checks.fetch_add(1) + 1 > kIdleChecksBeforeRestart) restart_gift_server_search();
        return;
    }

    append_log_line("[版本检测] 检测到新版本：" + fields[0]);
    append_log_line("[版本检测] 下载地址：" + fields[2]);
    append_log_line("[版本检测] 更新内容：" + fields[3]);

    const bool install_now =
        g_auto_update_enabled.load() == 1 || fields[4] == "1" || running_version_forced(forced_list);
    if (!install_now) {
        flag_update_label();
        return;
    }
    // A successful install ends the program inside the window; coming back means it was
    // closed without one, and a forced version is not refused by a running assistant.
    load_update_window_modal(true);
    end_program(0);
}

bool update_label_flagged() { return update_label().visible(); }

void on_update_button_clicked() {
    if (update_label_flagged()) {
        load_update_window_modal(false);
    } else {
        append_log_line("无可用更新");
    }
}

void set_gift_server_restart(std::function<void()> connect_gift_server_thread) {
    std::lock_guard lock(g_restart_mutex);
    g_gift_server_restart = std::move(connect_gift_server_thread);
}

void install_version_check() {
    set_gift_server_restart(connect_gift_server_thread);
    startup_hooks().check_for_update = check_for_update;
    main_window().hooks().check_for_update = check_for_update;
    main_window().hooks().on(MainRole::update_button, ControlEvent::Clicked, on_update_button_clicked);
}
