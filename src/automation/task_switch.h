// The on/off switches of the assistant. A switch button's caption shows the state: the
// "开启…" caption while the task is off, the "关闭…" caption while it is on. A press compares
// the current caption, as exact GBK bytes, with the off caption; equal switches on, anything
// else switches off. The state is kept in a settings key ("1"/"0") and, for most switches,
// in a program-wide flag that workers may read.
//
// These routines hold no widget: the caller reads the caption from its button, sets the new
// caption on it, writes its log line and starts or stops its task in the order its handler
// gives.
#pragma once
#include <atomic>
#include "common/text.h"
#include "shell/globals.h"

// The switch flags are program-wide values (shell/globals.h).

enum class SwitchId {
    silver_to_coin,
    daily_bag,
    main_site_sign_in,
    live_site_sign_in,
    double_watch,
    room_heartbeat,
    gift_lottery,
    auto_login,
    start_with_system,
    auto_update,
    silent_start,
    jury_auto_vote,
    gift_auto_send,
};

struct TaskSwitch {
    SwitchId id;
    const char* off_caption;  // shown while off; pressing it switches on
    const char* on_caption;   // shown while on
    const char* section;
    const char* key;
    std::atomic<int>* flag;  // nullptr for a switch without one
};

const TaskSwitch& task_switch(SwitchId id);

// True when a press on a button showing this caption switches on.
bool press_switches_on(const TaskSwitch& sw, std::string_view current_caption);

// The caption that shows the state.
Text switch_caption(const TaskSwitch& sw, bool on);

// The saved state: the key reads exactly "1".
bool switch_saved_on(const TaskSwitch& sw);

// Writes the key ("1" or "0"); the result is the write's and callers may ignore it.
bool save_switch(const TaskSwitch& sw, bool on);

// Sets the flag, when the switch has one.
void set_switch_flag(const TaskSwitch& sw, bool on);
bool switch_flag_on(const TaskSwitch& sw);

struct SwitchPress {
    bool on;       // the state after the press
    Text caption;  // the caption to show now
};

// One press with the common steps: decides the new state from the caption, writes the key
// and sets the flag. The caller shows the returned caption, logs and runs or stops the task.
SwitchPress press_task_switch(const TaskSwitch& sw, std::string_view current_caption);
