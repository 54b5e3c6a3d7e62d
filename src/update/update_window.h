// The update window: fetches the announced version, downloads it on a worker with a 100 ms
// progress display, verifies its signature, starts it and ends this program. The signature
// is the 64-byte Ed25519 signature of the whole program, served at the download URL + ".sig".
#pragma once
#include <QPointer>

#include <atomic>
#include <memory>

#include "common/text.h"
#include "platform/control.h"
#include "platform/timer.h"

class QWidget;
class QProgressBar;

struct UpdateWindow {
    Control prepare_label{"update_prepare_label", "正在准备更新，请不要进行其他操作"};
    Control updating_label{"update_updating_label", "更新岚舟助手中，请稍后..."};
    Control version_label{"update_version_label", "版本信息："};
    Control size_label{"update_size_label", "文件大小："};
    Control notes_label{"update_notes_label"};
    Control cancel_button{"update_cancel_button", "取消"};
    Control start_button{"update_start_button", "开始"};
    Timer progress_timer;
    std::atomic<int> progress{0};  // update_progress_bar's position, 0 to 100
    // Set by cancel: the worker stops after its current block and keeps the partial file.
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    QPointer<QWidget> view;
    QPointer<QProgressBar> progress_bar;
};
// The open window (nullptr when it is not open). UI thread only.
UpdateWindow* update_window();

void on_update_window_created();
void fetch_update_info();
// Worker bodies. install_update stops early when stop becomes true.
void install_update_thread(std::shared_ptr<std::atomic<bool>> stop);
void install_update(const std::atomic<bool>* stop = nullptr);
// Removes the running program's file and ends the program with code 0.
void delete_self_and_exit();
void on_update_progress_timer_tick();
void on_update_cancel_clicked();

// A version name usable in a file name: no path separator, "..", control character, nor any
// character a Windows file name may not hold (GBK characters are stepped over whole).
bool is_safe_version_name(const Text& name);

// Registers "UpdateWindow".
void install_update_window();
