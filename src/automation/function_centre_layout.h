// The function centre's controls by role: kind, design caption and place. Every switch
// starts in its off caption; opening the window moves the captions of the switches that are
// on (see function_centre.h).
#pragma once
#include <vector>

#include "shell/main_window_layout.h"

// The function centre's controls by role.
// The lottery settings window's controls by role.
struct LotterySettingsRole {
    // Each role's string repeats its member name; the layout tables and the windows look controls
    // up by these values.
    static constexpr ControlRole chance_label{"chance_label"};
    static constexpr ControlRole chance_edit{"chance_edit"};
    static constexpr ControlRole percent_label{"percent_label"};
    static constexpr ControlRole server_data_check{"server_data_check"};
    static constexpr ControlRole lottery_settings_save_button{"lottery_settings_save_button"};
};

// Twenty roles, one for each row of function_centre_layout, listed in the same order.
struct FunctionCentreRole {
    static constexpr ControlRole function_centre_title_label{"function_centre_title_label"};
    static constexpr ControlRole site_section_label{"site_section_label"};
    static constexpr ControlRole heartbeat_button{"heartbeat_button"};
    static constexpr ControlRole double_watch_button{"double_watch_button"};
    static constexpr ControlRole main_site_sign_in_button{"main_site_sign_in_button"};
    static constexpr ControlRole daily_bag_button{"daily_bag_button"};
    static constexpr ControlRole live_site_sign_in_button{"live_site_sign_in_button"};
    static constexpr ControlRole gift_lottery_button{"gift_lottery_button"};
    static constexpr ControlRole silver_box_button{"silver_box_button"};
    static constexpr ControlRole silver_to_coin_button{"silver_to_coin_button"};
    static constexpr ControlRole auto_login_button{"auto_login_button"};
    static constexpr ControlRole jury_button{"jury_button"};
    static constexpr ControlRole daily_coin_button{"daily_coin_button"};
    static constexpr ControlRole daily_like_button{"daily_like_button"};
    static constexpr ControlRole lottery_settings_button{"lottery_settings_button"};
    static constexpr ControlRole program_section_label{"program_section_label"};
    static constexpr ControlRole autorun_button{"autorun_button"};
    static constexpr ControlRole auto_update_button{"auto_update_button"};
    static constexpr ControlRole silent_start_button{"silent_start_button"};
    static constexpr ControlRole function_centre_close_button{"function_centre_close_button"};
};

// 448 = 4 + four 104-wide buttons + three 8-wide gaps + 4; the title label and the close button
// take this full width.
constexpr int kFunctionCentreWidth = 448;
// Equals the close button's y of 390 plus its height of 35.
constexpr int kFunctionCentreHeight = 425;
// Height of the title label across the top.
constexpr int kFunctionCentreTitleBarHeight = 48;

const std::vector<ControlSpec>& function_centre_layout();

// The widest control, the check box, ends at 12 + 264 = 276, leaving 12 at the right, as at the
// left.
constexpr int kLotterySettingsWidth = 288;
constexpr int kLotterySettingsHeight = 143;

const std::vector<ControlSpec>& lottery_settings_layout();
