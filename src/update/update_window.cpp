#include "update/update_window.h"

#include <QProgressBar>
#include <QWidget>

#include <sys/stat.h>

#include <cstdio>
#include <limits>

#include "common/addresses.h"
#include "common/paths.h"
#include "common/text.h"
#include "platform/code_signature.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/process_spawn.h"
#include "platform/program_end.h"
#include "platform/ui_thread.h"
#include "shell/globals.h"
#include "update/update_download.h"
#include "web/decode.h"
#include "web/wininet_request.h"

namespace {
void show_message(const Text& text) {
    MessageBoxRequest request;
    request.text = text;
    message_box(request);
}

// Field n (0-based) of the version file, "" when it has fewer pieces.
Text update_field(std::size_t n) {
    Text value;
    g_field_lists.with([&](FieldLists& g) {
        if (g.update_info_fields.size() > n) value = g.update_info_fields.at(n + 1);
    });
    return value;
}

bool remove_file(const std::string& path) { return std::remove(path.c_str()) == 0 || !file_exists(path); }

std::int64_t file_size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

void stop_timer_at_full_bar() {
    post_to_ui([] {
        if (UpdateWindow* w = update_window(); w && w->progress.load() >= 100) w->progress_timer.set_period(0);
    });
}
}  // namespace

bool is_safe_version_name(const Text& name) {
    if (name.find("..") != Text::npos) return false;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t len = gbk_char_len(name, i);
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (len == 1 && (c < 32 || c == 127 || Text("\\/:*?\"<>|").find(static_cast<char>(c)) != Text::npos))
            return false;
        i += len == 0 ? 1 : len;
    }
    return true;
}

void fetch_update_info() {
    Text text = utf8_to_gbk(http_request_wininet(addresses().maker_first + "/vl/version2.txt"));
    g_update_info_text.set(text);
    const std::vector<Text> pieces = split_text(text, "|");
    g_field_lists.with([&](FieldLists& g) {
        g.update_info_fields.clear();
        for (const Text& p : pieces) g.update_info_fields.append(p);
    });
    g_update_url.set(update_field(2));
    if (UpdateWindow* w = update_window()) {
        w->version_label.set_caption("版本信息：" + update_field(0));
        w->notes_label.set_caption("版本信息：" + update_field(3));
    }
}

void on_update_window_created() {
    fetch_update_info();
    UpdateWindow* w = update_window();
    std::shared_ptr<std::atomic<bool>> stop = w ? w->stop : std::make_shared<std::atomic<bool>>(false);
    bool started = true;
    try {
        start_detached([stop] { install_update_thread(stop); });
        g_update_thread_handle = 1;
    } catch (const std::exception&) {
        started = false;
    }
    if (!started) {
        show_message("未知原因，无法下载");
        return;
    }
    if (w) w->progress_timer.set_period(100);
}

void install_update_thread(std::shared_ptr<std::atomic<bool>> stop) { install_update(stop.get()); }

void install_update(const std::atomic<bool>* stop) {
    const Text url = g_update_url.get();
    const Text version = update_field(0);
    if (replace_all(replace_all(url, " ", ""), "\xA1\xA1", "").empty()) return;
    if (!is_safe_version_name(version)) {
        show_message("下载失败");
        return;
    }
    const std::string target = join_path(run_dir(), gbk_to_utf8("岚舟" + version + ".exe"));
    const std::string partial = target + ".temp";
    if (file_exists(target)) remove_file(target);
    const std::int64_t have = file_size(partial);
    g_download_resume_offset = have < 0 ? 0 : static_cast<int>(std::min<std::int64_t>(have, std::numeric_limits<int>::max()));
    if (file_exists(target) && !remove_file(target)) {
        show_message("文件已存在,无法下载");
        return;
    }
    const int result = download_file_resumable(url, partial, {}, g_download_resume_offset.load(), stop);
    stop_timer_at_full_bar();
    // A broken-off download stays under its partial name, for the next run to resume.
    if (result == kDownloadReadFailed) return;
    if (result != kDownloadComplete || std::rename(partial.c_str(), target.c_str()) != 0) {
        remove_file(partial);
        show_message("下载失败");
        return;
    }
    const Bytes signature = http_request_wininet(url + ".sig");
    if (!verify_code_signature(target, signature)) {
        remove_file(target);
        show_message("下载失败");
        return;
    }
    ::chmod(target.c_str(), 0755);
    if (!spawn_detached(target, {})) {
        show_message("下载失败");
        return;
    }
    delete_self_and_exit();
}

void delete_self_and_exit() {
    const std::string& exe = exe_path();
    const std::size_t slash = exe.find_last_of('/');
    // The file is removed directly: a running program's file can go on Linux.
    std::remove(join_path(run_dir(), slash == std::string::npos ? exe : exe.substr(slash + 1)).c_str());
    end_program(0);
}

void on_update_progress_timer_tick() {
    UpdateWindow* w = update_window();
    if (!w) return;
    const int total = get_download_total();
    const int received = static_cast<int>(get_download_received());
    w->size_label.set_caption("文件大小：" + format_byte_size(total));
    const double divisor = static_cast<double>(total) + g_download_resume_offset.load();
    const int percent = divisor == 0 ? 0 : static_cast<int>(received * 100.0 / divisor);
    w->progress.store(percent);
    if (w->progress_bar) w->progress_bar->setValue(std::min(std::max(percent, 0), 100));
    if (percent >= 100) w->progress_timer.set_period(0);
}

void on_update_cancel_clicked() {
    UpdateWindow* w = update_window();
    if (!w) return;
    w->stop->store(true);
    if (w->view) w->view->close();
}
