#include "automation/tasks/scheduler.h"

#include "automation/busy_guard.h"
#include "automation/tasks/daily_tasks.h"
#include "automation/gifts/gift_bag.h"
#include "automation/tasks/heartbeat.h"
#include "automation/tasks/jury_votes.h"
#include "common/clock.h"
#include "common/settings_file.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/startup.h"

namespace {

// Requests pump window events, so a tick can come in while the run is still going; the done
// flag only turns 1 when the run returns, so this keeps such a tick from nesting a second run.
std::atomic<int> g_daily_run_in_progress{0};

bool tools_key_on(const char* key) { return setting_is_on("tools", key); }

}  // namespace

void on_daily_timer_tick() {
    if (now_local().hour != 0) {
        g_daily_run_done.store(0);
        return;
    }
    if (g_daily_run_done.load() == 1) return;
    {
        BusyGuard running(g_daily_run_in_progress);
        if (!running.held()) return;
        append_log_line("正在执行每日任务...");
        run_daily_tasks();
    }
    g_daily_run_done.store(1);
}

void run_daily_tasks() {
    if (g_daily_bag_enabled.load() == 1) receive_daily_bag();
    if (g_main_site_sign_in_enabled.load() == 1) report_main_site_visit("每日主站签到已完成！");
    if (g_live_site_sign_in_enabled.load() == 1) sign_in_live_site();
    if (g_silver_to_coin_enabled.load() == 1) exchange_silver_to_coin();
    if (tools_key_on("autovote")) {
        append_log_line("[风纪投票] 每日投票开始");
        run_jury_votes();
    }
    if (g_double_watch_enabled.load() == 1) receive_double_watch_award();
}

void apply_saved_task_settings() {
    if (tools_key_on("dailybag")) {
        append_log_line("[信息] 每日礼包已加入线程中，现在执行一次，之后将在每日0点自动执行");
        receive_daily_bag();
        g_daily_bag_enabled.store(1);
    }
    if (tools_key_on("mainweb")) {
        g_main_site_sign_in_enabled.store(1);
        append_log_line("[信息] 主站签到已加入线程中，现在执行一次，之后将在每日0点自动执行");
        report_main_site_visit("[信息] 每日主站签到已完成");
    }
    if (tools_key_on("liveweb")) {
        g_live_site_sign_in_enabled.store(1);
        append_log_line("[信息] 直播站签到已加入线程中，现在执行一次，之后将在每日0点自动执行");
        sign_in_live_site();
    }
    if (tools_key_on("silver2coin")) {
        g_silver_to_coin_enabled.store(1);
        append_log_line("[信息] silver2coin已加入线程中，现在执行一次，之后将在每日0点自动执行");
        exchange_silver_to_coin();
    }
    // The function centre shows this switch on from its key, so the flag follows the key too;
    // otherwise the award would stop running at night after a restart while looking on.
    if (tools_key_on("double")) {
        g_double_watch_enabled.store(1);
        append_log_line("[信息] 双端奖励已加入线程中，现在执行一次，之后将在每日0点自动执行");
        receive_double_watch_award();
    }
    if (tools_key_on("heart")) start_saved_room_heartbeat();
    if (tools_key_on("autosend")) load_gift_bag_window_hidden();
}

void install_scheduler() {
    main_window().hooks().on_daily_timer_tick = on_daily_timer_tick;
    startup_hooks().apply_saved_task_settings = apply_saved_task_settings;
}
