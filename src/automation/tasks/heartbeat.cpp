#include "automation/tasks/heartbeat.h"
#include "automation/busy_guard.h"
#include "automation/site_request.h"

#include <cstdint>

#include "automation/function_centre.h"
#include "automation/task_switch.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"

namespace {

constexpr int kCountdownStart = 300;
constexpr int kTickMs = 1000;

constexpr std::uint32_t kGrey = 0x606060;    // RGB(96, 96, 96)
constexpr std::uint32_t kYellow = 0x00FFFF;  // RGB(255, 255, 0)
constexpr std::uint32_t kGreen = 0x00FF00;   // RGB(0, 255, 0)
constexpr std::uint32_t kRed = 0x0000FF;     // RGB(255, 0, 0)

constexpr ControlRole kPcLabel = MainRole::heartbeat_pc_label;
constexpr ControlRole kMobileLabel = MainRole::heartbeat_mobile_label;
constexpr ControlRole kCountdownLabel = MainRole::heartbeat_countdown_label;
constexpr ControlRole kButton = FunctionCentreRole::heartbeat_button;

// Requests pump window events, so a click or a tick can land inside a beat: beats never nest.
std::atomic<int> g_beat_in_progress{0};

void show_state(ControlRole role, const char* text, std::uint32_t colour) {
    Control& label = main_window().control(role);
    label.set_caption(text);
    label.set_colour(colour);
}

void show_countdown(int seconds) {
    main_window().control(kCountdownLabel).set_caption(int_to_text(seconds) + "秒后");
}

void show_result(ControlRole role, const SiteAnswer& reply, const Text& error_line) {
    if (reply.ok()) {
        show_state(role, "OK", kGreen);
        return;
    }
    show_state(role, "ERROR", kRed);
    append_log_line(error_line);
}

void start_countdown() {
    g_heartbeat_countdown.store(kCountdownStart);
    main_window().heartbeat_timer.set_period(kTickMs);
}

}  // namespace

bool beat_room_heartbeat(bool with_feed, const char* log_tag) {
    BusyGuard beating(g_beat_in_progress);
    show_state(kPcLabel, "Hearting", kYellow);
    show_state(kMobileLabel, "Hearting", kYellow);
    if (!beating.held()) return true;  // the beat under way reports for both

    const SiteAnswer pc_reply = live_request("/User/userOnlineHeart");
    g_heartbeat_pc_reply.set(pc_reply.body);
    if (with_feed) live_request("/relation/v1/Feed/heartBeat");  // its reply tells nothing
    const SiteAnswer mobile_reply = live_request("/mobile/userOnlineHeart");
    g_heartbeat_mobile_reply.set(mobile_reply.body);
    g_heartbeat_pc_code.set(pc_reply.code);
    g_heartbeat_mobile_code.set(mobile_reply.code);

    // Switched off while the requests ran: the switch has shown the off state.
    if (g_room_heartbeat_enabled.load() == 0) return false;
    const Text tag = log_tag;
    show_result(kPcLabel, pc_reply, tag + "pc端心跳出现错误！");
    show_result(kMobileLabel, mobile_reply, tag + "pe端心跳出现错误！");
    return true;
}

void toggle_room_heartbeat(FunctionCentreWindow& window) {
    Control& button = window.control(kButton);
    const TaskSwitch& sw = task_switch(SwitchId::room_heartbeat);
    if (press_switches_on(sw, button.caption())) {
        save_switch(sw, true);
        append_log_line("[心跳] 直播间心跳已启动");
        set_switch_flag(sw, true);
        button.set_caption(sw.on_caption);
        if (beat_room_heartbeat(true, "[心跳] ")) start_countdown();
        return;
    }
    set_switch_flag(sw, false);
    button.set_caption(sw.off_caption);
    main_window().heartbeat_timer.set_period(0);
    g_heartbeat_countdown.store(kCountdownStart);
    show_countdown(kCountdownStart);
    show_state(kPcLabel, "Waiting", kGrey);
    show_state(kMobileLabel, "Waiting", kGrey);
    append_log_line("[心跳] 直播间心跳已关闭");
    save_switch(sw, false);
}

void on_heartbeat_timer_tick() {
    const int left = g_heartbeat_countdown.load();
    if (left > 0) {
        g_heartbeat_countdown.store(left - 1);
        show_countdown(left - 1);
        return;
    }
    // Still 0 while a slow beat runs: the next tick beats instead of a beat inside the beat.
    if (g_beat_in_progress.load() != 0) return;
    // Back to 300 before the requests, so ticks that come in during the beat count down.
    g_heartbeat_countdown.store(kCountdownStart);
    beat_room_heartbeat(false, "");
}

void start_saved_room_heartbeat() {
    set_switch_flag(task_switch(SwitchId::room_heartbeat), true);
    if (beat_room_heartbeat(false, "")) start_countdown();
}

void install_heartbeat() {
    function_centre_hooks().toggle_room_heartbeat = toggle_room_heartbeat;
    main_window().hooks().on_heartbeat_timer_tick = on_heartbeat_timer_tick;
}
