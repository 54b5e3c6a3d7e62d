// The update window: fetches the announced version, downloads it on a worker with a 100 ms
// progress display, verifies its signature, starts it and ends this program. The signature
// (platform/code_signature.h) is served at the download URL + ".sig".
#pragma once
#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/text.h"
#include "common/version_name.h"
#include "platform/control.h"
#include "platform/timer.h"

// What one window's worker shares with it. The worker holds its own reference, so it never
// reaches a window that is gone; a new window gets a new job.
struct InstallJob {
    std::atomic<bool> cancel{false};  // set by Cancel or by closing the window
    std::atomic<int> progress{0};     // update_progress_bar's position, 0 to 100
};

// The worker's copies of the announced version, taken when it starts.
struct InstallRequest {
    Text url;
    Text version;  // field 0, GBK
    std::int64_t build = 0;
};

struct UpdateWindow {
    Control prepare_label{"update_prepare_label", "正在准备更新，请不要进行其他操作"};
    Control updating_label{"update_updating_label", "更新岚舟助手中，请稍后..."};
    Control version_label{"update_version_label", "版本信息："};
    Control size_label{"update_size_label", "文件大小："};
    Control notes_label{"update_notes_label"};
    Control cancel_button{"update_cancel_button", "取消"};
    Control start_button{"update_start_button", "开始"};
    Timer progress_timer;
    std::shared_ptr<InstallJob> job = std::make_shared<InstallJob>();
    // The window on the desktop (shell/gui builds it): its progress bar's way to show a
    // percentage, and its way to close.
    QPointer<QObject> view;
    std::function<void(int percent)> show_progress;
    std::function<void()> close_view;
};
// The open window (nullptr when it is not open). UI thread only.
UpdateWindow* update_window();
// A new window, its cancel button and progress timer connected; the view that shows it calls
// close_update_window as it goes, which cancels the window's worker.
UpdateWindow& open_update_window();
void close_update_window();

void on_update_window_created();
// Whether the window opened next installs only a build newer than the running one (an install
// nobody confirms: forced or automatic), or the build the version file names (the user's click
// on the update button; the window shows the version it installs).
void set_update_window_newer_only(bool newer_only);
// False (and no label set) when the version file gives fewer than 4 pieces.
bool fetch_update_info();
// The worker body. Only one runs the download at a time: a later one waits for the earlier
// to end, or for its own cancel.
void install_update_thread(std::shared_ptr<InstallJob> job, InstallRequest request);
void install_update(InstallJob& job, const InstallRequest& request);
// True while an install worker has not ended.
bool update_worker_running();
// Stops job's worker; it keeps the partial file, renames and starts nothing, shows no box.
void cancel_install(InstallJob& job);
// Removes the file the program was started from (exe_path) while its name still leads to that
// very file and it is not the file just started, and ends the program with code 0.
void delete_self_and_exit(const std::string& started_program);
void on_update_progress_timer_tick();
void on_update_cancel_clicked();

