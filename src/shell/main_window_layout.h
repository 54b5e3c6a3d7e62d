// The main window's controls by role: kind, caption, page and place. Page -1 is the title
// bar, -2 the side panel; pages 1 to 4 are pages of main_tabs.
#pragma once
#include <vector>

#include "platform/control.h"

// The main window's controls by role.
struct MainRole {
    // Each role is a constexpr ControlRole holding its name as a string literal. MainWindowHooks
    // keys control_events on role.name() plus the event, so no two names here may be equal, or
    // those roles would share hooks.
    static constexpr ControlRole title_bar{"title_bar"};
    static constexpr ControlRole side_panel_button{"side_panel_button"};
    static constexpr ControlRole page_switch_button{"page_switch_button"};
    static constexpr ControlRole title_label{"title_label"};
    static constexpr ControlRole update_flag_label{"update_flag_label"};
    static constexpr ControlRole update_button{"update_button"};
    static constexpr ControlRole version_label{"version_label"};
    static constexpr ControlRole web_link_button{"web_link_button"};
    static constexpr ControlRole reload_login_button{"reload_login_button"};
    static constexpr ControlRole minimise_button{"minimise_button"};
    static constexpr ControlRole close_button{"close_button"};
    // Roles of page 1, the start page, which the tabs open on.
    static constexpr ControlRole start_title_label{"start_title_label"};
    static constexpr ControlRole broadcast_label{"broadcast_label"};
    static constexpr ControlRole start_login_button{"start_login_button"};
    static constexpr ControlRole cookie_page_button{"cookie_page_button"};
    static constexpr ControlRole developer_cookie_button{"developer_cookie_button"};
    // login_browser is the control whose caption MainWindow::set_browser_address writes.
    static constexpr ControlRole login_browser{"login_browser"};
    static constexpr ControlRole skip_login_button{"skip_login_button"};
    static constexpr ControlRole login_hint_label{"login_hint_label"};
    static constexpr ControlRole cookie_box{"cookie_box"};
    static constexpr ControlRole cookie_note_box{"cookie_note_box"};
    // save_cookie_button and cookie_back_button have no handler in MainWindow; they reach other
    // subsystems only through hooks.
    static constexpr ControlRole save_cookie_button{"save_cookie_button"};
    static constexpr ControlRole cookie_back_button{"cookie_back_button"};
    static constexpr ControlRole log_box{"log_box"};
    // command_box (Clicked) and avatar_picture (DoubleClicked) likewise reach only hooks.
    static constexpr ControlRole command_box{"command_box"};
    static constexpr ControlRole avatar_picture{"avatar_picture"};
    static constexpr ControlRole survey_button{"survey_button"};
    static constexpr ControlRole changelog_button{"changelog_button"};
    static constexpr ControlRole custom_cookie_button{"custom_cookie_button"};
    static constexpr ControlRole function_centre_button{"function_centre_button"};
    static constexpr ControlRole gift_bag_button{"gift_bag_button"};
    static constexpr ControlRole medals_button{"medals_button"};
    static constexpr ControlRole about_button{"about_button"};
    static constexpr ControlRole tray_button{"tray_button"};
    static constexpr ControlRole guard_monitor_button{"guard_monitor_button"};
    static constexpr ControlRole black_room_label{"black_room_label"};
    // The info panel's labels come in caption and value pairs, caption first; the layout puts each
    // pair on one row.
    static constexpr ControlRole cookie_status_caption{"cookie_status_caption"};
    static constexpr ControlRole status_label{"status_label"};
    static constexpr ControlRole uname_caption{"uname_caption"};
    static constexpr ControlRole uname_label{"uname_label"};
    static constexpr ControlRole main_level_caption{"main_level_caption"};
    static constexpr ControlRole main_level_label{"main_level_label"};
    static constexpr ControlRole live_level_caption{"live_level_caption"};
    static constexpr ControlRole live_level_label{"live_level_label"};
    static constexpr ControlRole following_caption{"following_caption"};
    static constexpr ControlRole following_label{"following_label"};
    static constexpr ControlRole follower_caption{"follower_caption"};
    static constexpr ControlRole follower_label{"follower_label"};
    static constexpr ControlRole coins_caption{"coins_caption"};
    static constexpr ControlRole coins_label{"coins_label"};
    static constexpr ControlRole bcoin_caption{"bcoin_caption"};
    static constexpr ControlRole bcoin_label{"bcoin_label"};
    static constexpr ControlRole silver_caption{"silver_caption"};
    static constexpr ControlRole silver_label{"silver_label"};
    static constexpr ControlRole gold_caption{"gold_caption"};
    static constexpr ControlRole gold_label{"gold_label"};
    // Pressing user_label disables it and calls the fetch_user_info hook.
    static constexpr ControlRole user_label{"user_label"};
    // Heartbeat panel roles, placed below user_label on page 4.
    static constexpr ControlRole heartbeat_heading{"heartbeat_heading"};
    static constexpr ControlRole heartbeat_pc_caption{"heartbeat_pc_caption"};
    static constexpr ControlRole heartbeat_pc_label{"heartbeat_pc_label"};
    static constexpr ControlRole heartbeat_mobile_caption{"heartbeat_mobile_caption"};
    static constexpr ControlRole heartbeat_mobile_label{"heartbeat_mobile_label"};
    static constexpr ControlRole heartbeat_countdown_caption{"heartbeat_countdown_caption"};
    static constexpr ControlRole heartbeat_countdown_label{"heartbeat_countdown_label"};
    // Side panel roles, laid out in the kSidePanel area; the thirteen check boxes have no handlers
    // in MainWindow.
    static constexpr ControlRole side_heading_label{"side_heading_label"};
    static constexpr ControlRole side_note_label{"side_note_label"};
    static constexpr ControlRole side_check_1{"side_check_1"};
    static constexpr ControlRole side_check_2{"side_check_2"};
    static constexpr ControlRole side_check_3{"side_check_3"};
    static constexpr ControlRole side_check_4{"side_check_4"};
    static constexpr ControlRole side_check_5{"side_check_5"};
    static constexpr ControlRole side_check_6{"side_check_6"};
    static constexpr ControlRole side_check_7{"side_check_7"};
    static constexpr ControlRole side_check_8{"side_check_8"};
    static constexpr ControlRole side_check_9{"side_check_9"};
    static constexpr ControlRole side_check_10{"side_check_10"};
    static constexpr ControlRole side_check_11{"side_check_11"};
    static constexpr ControlRole side_check_12{"side_check_12"};
    static constexpr ControlRole side_check_13{"side_check_13"};
    static constexpr ControlRole side_panel_close_button{"side_panel_close_button"};
    static constexpr ControlRole side_avatar_button{"side_avatar_button"};
    // Neither container is in main_window_layout; MainWindow's constructor adds both and sets the
    // tabs to page 1.
    static constexpr ControlRole main_tabs{"main_tabs"};
    static constexpr ControlRole side_panel{"side_panel"};
};

// Area numbers used as a ControlSpec's page for controls outside main_tabs; being negative, they
// cannot collide with tab pages 1 to 4.
constexpr int kTitleBar = -1;
constexpr int kSidePanel = -2;
// The layout's full-width rows, title_bar and login_browser, use 1055 as a literal, so changing
// this constant does not resize them.
constexpr int kMainWindowWidth = 1055;
// 586 less kTitleBarHeight leaves 550 below the title bar; the lowest page control,
// login_hint_label, ends at 504 + 44 = 548.
constexpr int kMainWindowHeight = 586;
constexpr int kTitleBarHeight = 36;
// The side panel's check boxes start at x 10 and are 260 wide, so they end at 270, within this
// width.
constexpr int kSidePanelWidth = 280;

// Returns a reference to one static table built on the first call; MainWindow's constructor passes
// it to controls_.add.
const std::vector<ControlSpec>& main_window_layout();
