#include "update/update_window.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <limits>
#include <mutex>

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
#include "shell/log_box.h"
#include "update/install_files.h"
#include "update/update_download.h"
#include "web/body_limits.h"
#include "web/decode.h"
#include "web/maker_file.h"

namespace {
constexpr int kStartSettleMs = 1000;

// One download at a time: held from before the old target is touched until the worker ends.
std::mutex g_slot_mutex;
std::condition_variable g_slot_changed;
bool g_slot_taken = false;
std::atomic<int> g_workers{0};
std::atomic<bool> g_newer_only{false};

class DownloadSlot {
public:
    explicit DownloadSlot(const InstallJob& job) {
        std::unique_lock lock(g_slot_mutex);
        g_slot_changed.wait(lock, [&job] { return !g_slot_taken || job.cancel.load(); });
        held_ = !g_slot_taken;
        if (held_) g_slot_taken = true;
    }
    ~DownloadSlot() {
        if (!held_) return;
        {
            std::lock_guard lock(g_slot_mutex);
            g_slot_taken = false;
        }
        g_slot_changed.notify_all();
    }
    bool held() const { return held_; }

private:
    bool held_ = false;
};

void show_message(const Text& text) {
    MessageBoxRequest request;
    request.text = text;
    message_box(request);
}

// A cancelled worker says nothing.
void fail(const InstallJob& job, const Text& text) {
    if (!job.cancel.load()) show_message(text);
}

// Field n (0-based) of the version file, "" when it has fewer pieces.
Text update_field(std::size_t n) {
    Text value;
    g_field_lists.with([&](FieldLists& g) {
        if (g.update_info_fields.size() > n) value = g.update_info_fields.at(n + 1);
    });
    return value;
}

bool exists_any(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The running program's file: the one it was started from, under whatever name leads to it.
bool is_running_program(const std::string& path) {
    struct stat st {};
    const FileIdentity exe = exe_identity();
    return is_exe_file(path) || same_file(path, exe_path()) ||
           (exe.known && ::stat(path.c_str(), &st) == 0 && st.st_dev == exe.dev && st.st_ino == exe.ino);
}

void stop_timer_at_full_bar(const std::shared_ptr<InstallJob>& job) {
    post_to_ui([job] {
        UpdateWindow* w = update_window();
        if (w && w->job == job && job->progress.load() >= 100) w->progress_timer.set_period(0);
    });
}

struct WorkerCount {
    ~WorkerCount() { --g_workers; }
};
}  // namespace

bool fetch_update_info() {
    const Bytes bytes = fetch_maker_file(MakerRoutine::kWininet, addresses().maker_first + "/vl/version2.txt");
    const Text text = utf8_to_gbk(bytes.substr(0, bytes.find('\0')));
    g_update_info_text.set(text);
    const std::vector<Text> pieces = split_text(text, "|");
    g_field_lists.with([&](FieldLists& g) {
        g.update_info_fields.clear();
        for (const Text& p : pieces) g.update_info_fields.append(p);
    });
    if (pieces.size() < 4) return false;
    g_update_url.set(pieces[2]);
    if (UpdateWindow* w = update_window()) {
        w->version_label.set_caption("版本信息：" + pieces[0]);
        w->notes_label.set_caption("版本信息：" + pieces[3]);
    }
    return true;
}

void on_update_window_created() {
    if (!fetch_update_info()) {
        show_message("下载失败");
        return;
    }
    // Nobody confirmed this install: a second read of the version file may not move it backwards.
    if (g_newer_only.load() && int64_from_text(update_field(1)) <= g_build_number.load()) {
        append_log_line("[自动更新] 版本文件所列版本不比当前版本新，不自动安装");
        show_message("下载失败");
        return;
    }
    UpdateWindow* w = update_window();
    std::shared_ptr<InstallJob> job = w ? w->job : std::make_shared<InstallJob>();
    InstallRequest request{g_update_url.get(), update_field(0), int64_from_text(update_field(1))};
    ++g_workers;  // counted from here, so that a waiter never misses a worker about to start
    try {
        start_detached([job, request] {
            WorkerCount counted;
            install_update_thread(job, request);
        });
        g_update_thread_handle = 1;
    } catch (const std::exception&) {
        --g_workers;
        show_message("未知原因，无法下载");
        return;
    }
    if (w) w->progress_timer.set_period(100);
}

void set_update_window_newer_only(bool newer_only) { g_newer_only.store(newer_only); }

void install_update_thread(std::shared_ptr<InstallJob> job, InstallRequest request) {
    install_update(*job, request);
    stop_timer_at_full_bar(job);
}

bool update_worker_running() { return g_workers.load() > 0; }

void cancel_install(InstallJob& job) {
    {
        std::lock_guard lock(g_slot_mutex);
        job.cancel.store(true);
    }
    g_slot_changed.notify_all();
}

namespace {
// Verifies the bytes a read-only descriptor of the target reads and starts that descriptor's file,
// only while the target's name still leads to it. True once started; a failure has shown its box.
bool start_verified(InstallJob& job, const InstallRequest& request, const std::string& target, const Bytes& signature) {
    RegularFile program(target, O_RDONLY);
    if (program.result() != FileOpen::kOpened) {
        fail(job, "下载失败");
        return false;
    }
    if (!verify_update_signature_fd(program.fd(), gbk_to_utf8(request.version), request.build, signature)) {
        ::unlink(target.c_str());
        fail(job, "下载失败");
        return false;
    }
    if (job.cancel.load()) return false;
    // Every failure from here on says so; what was verified stays where it is.
    const mode_t mode = program.opened().st_mode & 07777;
    if (::fchmod(program.fd(), mode | 0111) != 0 || job.cancel.load() ||
        !still_the_verified_file(target, program.fd(), program.opened())) {
        fail(job, "下载失败");
        return false;
    }
    SpawnOptions options;
    options.working_dir = run_dir();
    options.settle_ms = kStartSettleMs;
    options.environment = {run_dir_environment()};
    // Started from the descriptor whose bytes were verified: the name may lead elsewhere by now.
    if (!spawn_file_detached(program.fd(), target, {}, options)) {
        fail(job, "下载失败");
        return false;
    }
    return true;
}
}  // namespace

void install_update(InstallJob& job, const InstallRequest& request) {
    if (replace_all(replace_all(request.url, " ", ""), "\xA1\xA1", "").empty()) return;
    if (!is_safe_version_name(request.version)) {
        fail(job, "下载失败");
        return;
    }
    DownloadSlot slot(job);
    if (!slot.held()) return;
    // Another process installing into this directory: its files are not touched. Nor is an item
    // planted at one of the names, which the log names.
    InstallLock lock(run_dir());
    if (!lock.held()) {
        log_item_in_the_way(join_path(run_dir(), gbk_to_utf8(kInstallLockName)));
        fail(job, "下载失败");
        return;
    }
    const std::string target = join_path(run_dir(), gbk_to_utf8("岚舟" + request.version + ".exe"));
    const std::string partial = target + ".temp";
    // Linux lets the running program's file go: replacing it by name would lose the program.
    if (is_running_program(target) || is_running_program(partial)) {
        fail(job, "文件已存在,无法下载");
        return;
    }
    if (exists_any(target)) ::unlink(target.c_str());
    std::int64_t have = 0;
    {
        RegularFile earlier(partial, O_RDONLY);
        if (earlier.result() == FileOpen::kNotRegular || !item_in_the_way(partial).empty()) {
            log_item_in_the_way(partial);
            fail(job, "文件已存在,无法下载");
            return;
        }
        if (earlier.result() == FileOpen::kOpened) have = earlier.opened().st_size;
    }
    g_download_resume_offset = static_cast<int>(std::min<std::int64_t>(have, std::numeric_limits<int>::max()));
    if (exists_any(target) && ::unlink(target.c_str()) != 0) {
        log_item_in_the_way(target);
        fail(job, "文件已存在,无法下载");
        return;
    }
    // A file system on which the finished file could never take its name fails before the download.
    switch (check_naming(partial, target)) {
    case Naming::kPossible: break;
    case Naming::kTaken:
        log_item_in_the_way(target);
        fail(job, "文件已存在,无法下载");
        return;
    case Naming::kUnsupported:
    case Naming::kFailed:
        fail(job, "下载失败");
        return;
    }
    const int result = download_file_resumable(request.url, partial, {}, g_download_resume_offset.load(), &job.cancel);
    if (job.cancel.load()) return;
    if (result == kDownloadNotAFile) {
        log_item_in_the_way(partial);
        fail(job, "文件已存在,无法下载");
        return;
    }
    // Anything short of a whole file stays under its partial name, for a later resume.
    if (result != kDownloadComplete) {
        fail(job, "下载失败");
        return;
    }
    const Bytes signature = fetch_update_signature(request.url + ".sig", &job.cancel);
    if (job.cancel.load()) return;
    if (signature.empty()) {
        fail(job, "下载失败");
        return;
    }
    if (!rename_no_replace(partial, target)) {
        ::unlink(partial.c_str());
        fail(job, "下载失败");
        return;
    }
    if (job.cancel.load() || !start_verified(job, request, target, signature)) return;
    delete_self_and_exit(target);
}

void delete_self_and_exit(const std::string& started_program) {
    const std::string& self = exe_path();
    // The file this process was started from, and only while its name still leads to that very
    // file and not to the program just started.
    if (!started_program.empty() && is_exe_file(self) && !same_file(self, started_program)) ::unlink(self.c_str());
    end_program(0);
}

void on_update_progress_timer_tick() {
    UpdateWindow* w = update_window();
    if (!w) return;
    const int total = get_download_total();
    const int received = static_cast<int>(get_download_received());
    w->size_label.set_caption("文件大小：" + format_byte_size(total));
    // Without a length there is no percentage: a resume must not read as finished.
    const double divisor = static_cast<double>(total) + g_download_resume_offset.load();
    const int percent = total == 0 || divisor == 0 ? 0 : static_cast<int>(received * 100.0 / divisor);
    w->job->progress.store(percent);
    if (w->view && w->show_progress) w->show_progress(std::min(std::max(percent, 0), 100));
    if (percent >= 100) w->progress_timer.set_period(0);
}

void on_update_cancel_clicked() {
    UpdateWindow* w = update_window();
    if (!w) return;
    cancel_install(*w->job);
    if (w->view && w->close_view) w->close_view();
}

namespace {
std::unique_ptr<UpdateWindow> g_window;
}  // namespace

UpdateWindow* update_window() { return g_window.get(); }

UpdateWindow& open_update_window() {
    g_window = std::make_unique<UpdateWindow>();
    g_window->cancel_button.on(ControlEvent::Clicked, on_update_cancel_clicked);
    g_window->progress_timer.set_handler(on_update_progress_timer_tick);
    return *g_window;
}

void close_update_window() {
    if (g_window) cancel_install(*g_window->job);
    g_window.reset();
}
