/*
 * Builds the function centre from its layout, binds every button to a handler and, when the window
 * is created, moves the captions of the switches that are on. Buttons the window owns call member
 * handlers through member-function pointers. Buttons of other subsystems call the matching handler
 * in the shared FunctionCentreHooks table, read at the moment of the click. Each program-switch
 * handler passes the button's current caption to press_task_switch, writes back the caption it
 * returns, and uses its on state for the log line or the autostart entry. The open window is kept
 * in one process-wide OpenWindow, reached through function_centres.
 */
#include "automation/function_centre.h"

#include "automation/function_centre_layout.h"
#include "automation/task_switch.h"
#include "common/paths.h"
#include "platform/autostart.h"
#include "platform/codepage.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/window_registry.h"

namespace {
// Pairs a button role with the switch whose saved key or program-wide flag decides that button's
// caption.
struct CaptionSource {
    ControlRole role;
    SwitchId id;
};
// Read first, in this order; a key that reads "1" shows the switch on.
const CaptionSource kByKey[] = {
    {FunctionCentreRole::auto_update_button, SwitchId::auto_update},
    {FunctionCentreRole::autorun_button, SwitchId::start_with_system},
    {FunctionCentreRole::main_site_sign_in_button, SwitchId::main_site_sign_in},
    {FunctionCentreRole::live_site_sign_in_button, SwitchId::live_site_sign_in},
    {FunctionCentreRole::heartbeat_button, SwitchId::room_heartbeat},
    {FunctionCentreRole::daily_bag_button, SwitchId::daily_bag},
    {FunctionCentreRole::gift_lottery_button, SwitchId::gift_lottery},
    {FunctionCentreRole::silent_start_button, SwitchId::silent_start},
    {FunctionCentreRole::double_watch_button, SwitchId::double_watch},
};
// Then the flags; a flag at 1 shows the switch on as well.
const CaptionSource kByFlag[] = {
    {FunctionCentreRole::main_site_sign_in_button, SwitchId::main_site_sign_in},
    {FunctionCentreRole::live_site_sign_in_button, SwitchId::live_site_sign_in},
    {FunctionCentreRole::heartbeat_button, SwitchId::room_heartbeat},
    {FunctionCentreRole::daily_bag_button, SwitchId::daily_bag},
    {FunctionCentreRole::gift_lottery_button, SwitchId::gift_lottery},
    {FunctionCentreRole::double_watch_button, SwitchId::double_watch},
    {FunctionCentreRole::auto_login_button, SwitchId::auto_login},
    {FunctionCentreRole::silver_to_coin_button, SwitchId::silver_to_coin},
};

// Takes the text after the last '/', or the whole path when it has none. For example,
// "/opt/app/tool" gives "tool", "tool" stays "tool", and a path ending in '/' gives an empty name.
std::string file_name_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

// One hook table for the process, made on first use. Subsystems fill its handlers, and every click
// reads them from here.
FunctionCentreHooks& function_centre_hooks() {
    static FunctionCentreHooks hooks;
    return hooks;
}

// The controls must exist before connect_handlers looks each one up by role.
FunctionCentreWindow::FunctionCentreWindow() {
    add(function_centre_layout());
    connect_handlers();
}

FunctionCentreWindow::~FunctionCentreWindow() = default;

void FunctionCentreWindow::connect_handlers() {
    // Maps a role to a member handler of this window.
    struct Own {
        ControlRole role;
        void (FunctionCentreWindow::*handler)();
    };
    static const Own own[] = {
        {FunctionCentreRole::function_centre_close_button, &FunctionCentreWindow::on_function_centre_close_clicked},
        {FunctionCentreRole::jury_button, &FunctionCentreWindow::on_function_centre_jury_clicked},
        {FunctionCentreRole::lottery_settings_button, &FunctionCentreWindow::on_function_centre_lottery_settings_clicked},
        {FunctionCentreRole::daily_coin_button, &FunctionCentreWindow::on_function_centre_daily_coin_clicked},
        {FunctionCentreRole::auto_login_button, &FunctionCentreWindow::toggle_auto_login},
        {FunctionCentreRole::autorun_button, &FunctionCentreWindow::toggle_autorun},
        {FunctionCentreRole::auto_update_button, &FunctionCentreWindow::toggle_auto_update},
        {FunctionCentreRole::silent_start_button, &FunctionCentreWindow::toggle_silent_start},
    };
    // Each lambda keeps its own copy of the member pointer, so every button calls the handler from
    // its own row.
    for (const Own& w : own) control(w.role).on(ControlEvent::Clicked, [this, h = w.handler] { (this->*h)(); });

    using Hook = FunctionCentreHooks::Handler FunctionCentreHooks::*;
    // These are pointers to members of the hook table, not the handlers themselves, so the table
    // entry is read only when the button is clicked.
    static const std::pair<ControlRole, Hook> foreign[] = {
        {FunctionCentreRole::heartbeat_button, &FunctionCentreHooks::toggle_room_heartbeat},
        {FunctionCentreRole::double_watch_button, &FunctionCentreHooks::toggle_double_watch_reward},
        {FunctionCentreRole::main_site_sign_in_button, &FunctionCentreHooks::toggle_main_site_sign_in},
        {FunctionCentreRole::daily_bag_button, &FunctionCentreHooks::toggle_daily_bag},
        {FunctionCentreRole::live_site_sign_in_button, &FunctionCentreHooks::toggle_live_site_sign_in},
        {FunctionCentreRole::gift_lottery_button, &FunctionCentreHooks::toggle_gift_lottery},
        {FunctionCentreRole::silver_box_button, &FunctionCentreHooks::on_function_centre_silver_box_clicked},
        {FunctionCentreRole::silver_to_coin_button, &FunctionCentreHooks::toggle_silver_to_coin},
    };
    // Looked up at the click, so a subsystem may install its hook after the window opened.
    for (const auto& [role, hook] : foreign)
        control(role).on(ControlEvent::Clicked, [this, hook = hook] {
            // The handler is read fresh from the shared table on each click; an empty one leaves
            // the click doing nothing.
            const FunctionCentreHooks::Handler& handler = function_centre_hooks().*hook;
            if (handler) handler(*this);
        });
}

// Shows the frame first if there is one. A switch shows on when either its saved key or its flag
// says so. Start with the system, auto update and silent start are decided by the key alone; auto
// login and silver to coin by the flag alone.
void FunctionCentreWindow::on_function_centre_window_created() {
    if (WindowFrame* f = desktop_frame()) f->appear();
    // Captions only move to their on form here, never back.
    for (const CaptionSource& source : kByKey) {
        const TaskSwitch& sw = task_switch(source.id);
        if (!switch_saved_on(sw)) continue;
        control(source.role).set_caption(sw.on_caption);
        // A saved auto-update key also turns that switch's flag on, so the flag agrees with the
        // settings file once the window has opened.
        if (source.id == SwitchId::auto_update) set_switch_flag(sw, true);
    }
    // A caption set on by the key loop is not turned back here when its flag is off.
    for (const CaptionSource& source : kByFlag) {
        const TaskSwitch& sw = task_switch(source.id);
        if (switch_flag_on(sw)) control(source.role).set_caption(sw.on_caption);
    }
}

// Closes through the frame; with no frame the click does nothing.
void FunctionCentreWindow::on_function_centre_close_clicked() {
    if (WindowFrame* f = desktop_frame()) f->close_window();
}

void FunctionCentreWindow::on_function_centre_jury_clicked() { load_window("JuryWindow"); }

void FunctionCentreWindow::on_function_centre_lottery_settings_clicked() { load_window("LotterySettingsWindow"); }

// press_task_switch decides from the current caption, and its on state picks which log line is
// written.
void FunctionCentreWindow::toggle_auto_login() {
    Control& button = control(FunctionCentreRole::auto_login_button);
    SwitchPress press = press_task_switch(task_switch(SwitchId::auto_login), button.caption());
    button.set_caption(press.caption);
    append_log_line(press.on ? "[信息] 已启用自动登录功能" : "[信息] 已关闭自动登录功能");
}

void FunctionCentreWindow::toggle_autorun() {
    Control& button = control(FunctionCentreRole::autorun_button);
    const TaskSwitch& sw = task_switch(SwitchId::start_with_system);
    // The name is taken once, so the cancel branch and the set branch use the same autostart name.
    const std::string name = file_name_of(exe_path());
    SwitchPress press = press_task_switch(sw, button.caption());
    button.set_caption(press.caption);
    // Turning off removes the entry by file name only and logs whether that worked.
    if (!press.on) {
        append_log_line(cancel_autostart(name) ? "开机自启已关闭" : "[错误] 开机自启关闭失败");
        return;
    }
    // The entry points at the run directory joined with the executable's file name, not at
    // exe_path itself.
    const std::string path = join_path(run_dir(), name);
    // Converted only for the log lines; set_autostart gets the unconverted path.
    const Text shown = utf8_to_gbk_lossy(path);
    if (set_autostart(name, path)) append_log_line("[文件路径] " + shown + " 已加入开机自启");
    else append_log_line("[错误] " + shown + " 加入开机自启失败");
}

void FunctionCentreWindow::toggle_auto_update() {
    Control& button = control(FunctionCentreRole::auto_update_button);
    SwitchPress press = press_task_switch(task_switch(SwitchId::auto_update), button.caption());
    button.set_caption(press.caption);
    append_log_line(press.on ? "[自动更新] 已开启自动更新，有非必要更新的版本将会自动更新"
                             : "[自动更新] 已关闭自动更新，有非必要更新的版本将只会提示");
}

// Only the caption changes; unlike the other program switches, no log line is written.
void FunctionCentreWindow::toggle_silent_start() {
    Control& button = control(FunctionCentreRole::silent_start_button);
    button.set_caption(press_task_switch(task_switch(SwitchId::silent_start), button.caption()).caption);
}

// One OpenWindow for the process, made on first use.
OpenWindow<FunctionCentreWindow>& function_centres() {
    static OpenWindow<FunctionCentreWindow> open;
    return open;
}

// A shared handle that keeps the open window alive while the caller holds it.
std::shared_ptr<FunctionCentreWindow> open_function_centre() { return function_centres().get(); }

// Only the save button gets a handler, and the one it gets does nothing.
LotterySettingsWindow::LotterySettingsWindow() {
    add(lottery_settings_layout());
    control(LotterySettingsRole::lottery_settings_save_button).on(ControlEvent::Clicked, [this] { on_lottery_settings_save_clicked(); });
}

LotterySettingsWindow::~LotterySettingsWindow() = default;
