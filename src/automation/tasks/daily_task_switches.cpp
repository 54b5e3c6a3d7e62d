#include "automation/tasks/daily_tasks.h"
#include "automation/function_centre.h"
#include "automation/task_switch.h"
#include "platform/ui_thread.h"
#include "shell/log_box.h"

namespace {

struct DailySwitch {
    SwitchId id;
    ControlRole role;
    const char* on_line;
    const char* off_line;
    void (*run)();  // once at switching on, inside the click
};

const DailySwitch kSilverToCoin{SwitchId::silver_to_coin, FunctionCentreRole::silver_to_coin_button,
                                "[信息] silver2coin已加入线程中，现在执行一次，之后将在每日0点自动执行",
                                "[信息] 已关闭silver2coin线程", exchange_silver_to_coin};
const DailySwitch kDailyBag{SwitchId::daily_bag, FunctionCentreRole::daily_bag_button,
                            "[信息] 每日礼包已加入线程中，现在执行一次，之后将在每日0点自动执行", "已关闭每日礼包线程",
                            receive_daily_bag};
const DailySwitch kMainSite{SwitchId::main_site_sign_in, FunctionCentreRole::main_site_sign_in_button,
                            "主站签到已加入线程中，现在执行一次，之后将在每日0点自动执行", "已关闭主站签到线程",
                            [] { report_main_site_visit("每日主站签到已完成"); }};
const DailySwitch kLiveSite{SwitchId::live_site_sign_in, FunctionCentreRole::live_site_sign_in_button,
                            "[任务] 直播站签到已加入线程中，现在执行一次，之后将在每日0点自动执行",
                            "[任务] 已关闭直播站签到线程", sign_in_live_site};
// The award goes to a worker, so the click returns at once; switching off cancels nothing.
const DailySwitch kDoubleWatch{SwitchId::double_watch, FunctionCentreRole::double_watch_button,
                               "双端奖励已加入线程中，现在执行一次，之后将在每日0点自动执行", "已关闭双端奖励线程",
                               [] { start_detached(receive_double_watch_award_thread); }};

void press(FunctionCentreWindow& window, const DailySwitch& sw) {
    Control& button = window.control(sw.role);
    const TaskSwitch& ts = task_switch(sw.id);
    const bool on = press_switches_on(ts, button.caption());
    // Key, caption, then the flag that workers and the daily run read.
    save_switch(ts, on);
    button.set_caption(switch_caption(ts, on));
    set_switch_flag(ts, on);
    append_log_line(on ? sw.on_line : sw.off_line);
    // Nothing here touches the window after this: the task's requests let window events,
    // the window's own close among them, run in between.
    if (on) sw.run();
}

}  // namespace

void toggle_silver_to_coin(FunctionCentreWindow& window) { press(window, kSilverToCoin); }
void toggle_daily_bag(FunctionCentreWindow& window) { press(window, kDailyBag); }
void toggle_main_site_sign_in(FunctionCentreWindow& window) { press(window, kMainSite); }
void toggle_live_site_sign_in(FunctionCentreWindow& window) { press(window, kLiveSite); }
void toggle_double_watch_reward(FunctionCentreWindow& window) { press(window, kDoubleWatch); }

void install_daily_tasks() {
    FunctionCentreHooks& hooks = function_centre_hooks();
    hooks.toggle_silver_to_coin = toggle_silver_to_coin;
    hooks.toggle_daily_bag = toggle_daily_bag;
    hooks.toggle_main_site_sign_in = toggle_main_site_sign_in;
    hooks.toggle_live_site_sign_in = toggle_live_site_sign_in;
    hooks.toggle_double_watch_reward = toggle_double_watch_reward;
    hooks.on_function_centre_silver_box_clicked = on_function_centre_silver_box_clicked;
}
