/*
 * Maps each SwitchId to its row in a fixed table of captions, settings section and key, and
 * optional program-wide flag, and turns a button press into a new state. press_task_switch decides
 * the state from the current caption, writes the settings key, then sets the flag. It returns the
 * state and caption for the caller to show.
 */
#include "automation/task_switch.h"

#include "common/fatal.h"
#include "common/settings_file.h"
#include "shell/globals.h"

namespace {
// Exactly three rows have no flag (start_with_system, silent_start, jury_auto_vote), so their
// state lives only in the settings key.
const TaskSwitch kSwitches[] = {
    {SwitchId::silver_to_coin, "开启银瓜子-硬币", "关闭银瓜子-硬币", "tools", "silver2coin", &g_silver_to_coin_enabled},
    {SwitchId::daily_bag, "开启每日礼包领取", "关闭每日礼包领取", "tools", "dailybag", &g_daily_bag_enabled},
    {SwitchId::main_site_sign_in, "开启主站签到", "关闭主站签到", "tools", "mainweb", &g_main_site_sign_in_enabled},
    {SwitchId::live_site_sign_in, "开启直播站签到", "关闭直播站签到", "tools", "liveweb",
     &g_live_site_sign_in_enabled},
    {SwitchId::double_watch, "开启双端奖励", "关闭双端奖励", "tools", "double", &g_double_watch_enabled},
    {SwitchId::room_heartbeat, "开启直播间心跳", "关闭直播间心跳", "tools", "heart", &g_room_heartbeat_enabled},
    {SwitchId::gift_lottery, "开启礼物抽奖", "关闭礼物抽奖", "tools", "autogift", &g_gift_lottery_enabled},
    {SwitchId::auto_login, "开启自动登录", "关闭自动登录", "General", "autologin", &g_auto_login_enabled},
    {SwitchId::start_with_system, "开启开机启动", "关闭开机启动", "General", "autorun", nullptr},
    {SwitchId::auto_update, "开启自动更新", "关闭自动更新", "tools", "autoupdate", &g_auto_update_enabled},
    {SwitchId::silent_start, "开启静默启动", "关闭静默启动", "tools", "silencerun", nullptr},
    {SwitchId::jury_auto_vote, "开启投票", "关闭投票", "tools", "autovote", nullptr},
    {SwitchId::gift_auto_send, "开启快过期礼物自动赠送", "关闭快过期礼物自动赠送", "tools", "autosend",
     &g_autosend_enabled},
};
}  // namespace

const TaskSwitch& task_switch(SwitchId id) {
    for (const TaskSwitch& sw : kSwitches)
        if (sw.id == id) return sw;
    // An id without a row ends the program here instead of returning.
    runtime_fatal(9, "unknown switch");
}

bool press_switches_on(const TaskSwitch& sw, std::string_view current_caption) {
    // Any caption other than the exact off caption switches off, including one that matches
    // neither caption.
    return current_caption == sw.off_caption;
}

Text switch_caption(const TaskSwitch& sw, bool on) { return on ? sw.on_caption : sw.off_caption; }

bool switch_saved_on(const TaskSwitch& sw) { return setting_is_on(sw.section, sw.key); }

bool save_switch(const TaskSwitch& sw, bool on) { return write_setting(sw.section, sw.key, on ? "1" : "0"); }

void set_switch_flag(const TaskSwitch& sw, bool on) {
    if (sw.flag) sw.flag->store(on ? 1 : 0);
}

// A switch without a flag reads as off, and only the value 1 counts as on.
bool switch_flag_on(const TaskSwitch& sw) { return sw.flag && sw.flag->load() == 1; }

SwitchPress press_task_switch(const TaskSwitch& sw, std::string_view current_caption) {
    bool on = press_switches_on(sw, current_caption);
    // The write's result is ignored, so the flag and returned caption change even when saving
    // fails.
    save_switch(sw, on);
    set_switch_flag(sw, on);
    return SwitchPress{on, switch_caption(sw, on)};
}
