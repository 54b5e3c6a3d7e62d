/*
 * Defines the main window's controls as one static table of ControlSpec rows. Each row gives a
 * role, kind, caption, page or area, then x, y, width and height; three rows add a trailing false.
 * MainWindow's constructor adds the whole table in one call. The two containers, main_tabs and
 * side_panel, are not in it; the constructor adds them separately afterwards.
 */
#include "shell/main_window_layout.h"

namespace {
using K = ControlKind;
// T and S are the title bar and side panel area numbers from main_window_layout.h, -1 and -2. Rows
// with 1 to 4 sit on those pages of main_tabs. K shortens ControlKind in the rows.
constexpr int T = kTitleBar, S = kSidePanel;
}  // namespace

// The table is a function-local static, so C++ builds it once, thread-safely, on the first call.
// It is returned by reference, so every caller shares the same vector for the life of the program.
const std::vector<ControlSpec>& main_window_layout() {
    // Coordinates are literals, not derived from the header's constants. title_bar is 1055 by 36,
    // matching kMainWindowWidth and kTitleBarHeight, and close_button ends at 1016 + 32 = 1048.
    // Info-panel rows step by 24 from y 100 to 316; captions span x 680 to 770 and values 780 to
    // 1035. The bottom button row ends at 890 + 150 = 1040. The side check boxes step by 24 from y
    // 66 to 354 and end at x 270, inside kSidePanelWidth 280. Changing a constant therefore means
    // editing these rows by hand.
    static const std::vector<ControlSpec> layout = {
        // title bar
        {MainRole::title_bar, K::Label, "", T, 0, 0, 1055, 36},
        {MainRole::side_panel_button, K::Button, "", T, 6, 5, 28, 26},
        {MainRole::page_switch_button, K::Button, "", T, 38, 5, 28, 26},
        {MainRole::title_label, K::Label, "岚舟助手", T, 74, 0, 90, 36},
        {MainRole::update_flag_label, K::Label, "检测到更新", T, 170, 0, 90, 36, false},
        {MainRole::update_button, K::Button, "", T, 830, 5, 28, 26},
        {MainRole::version_label, K::Label, "Ver 1.0.0", T, 740, 0, 86, 36},
        {MainRole::web_link_button, K::Button, "", T, 862, 5, 28, 26},
        {MainRole::reload_login_button, K::Button, "", T, 894, 5, 28, 26},
        {MainRole::minimise_button, K::Button, "", T, 980, 5, 32, 26},
        {MainRole::close_button, K::Button, "", T, 1016, 5, 32, 26},
        // page 1: start page
        {MainRole::start_title_label, K::Label, "岚舟哔哩哔哩助手 - 起始页", 1, 40, 30, 900, 40},
        {MainRole::broadcast_label, K::Label, "哔哩哔哩，[]~(￣▽￣)~*干杯", 1, 40, 90, 975, 300},
        {MainRole::start_login_button, K::Button, "阅读完毕，开启新世界", 1, 40, 420, 300, 40},
        {MainRole::cookie_page_button, K::Button, "转到第3夹层，并不做登录", 1, 370, 420, 300, 40},
        {MainRole::developer_cookie_button, K::Button, "转到第3夹层并登录开发者cookies", 1, 700, 420, 315, 40},
        // page 2: login browser
        {MainRole::login_browser, K::Browser, "", 2, 0, 0, 1055, 500},
        {MainRole::skip_login_button, K::Button, "跳过登录", 2, 900, 510, 140, 34},
        {MainRole::login_hint_label, K::Label, "如果登录出现错误的话点击右上角刷新即可\r\n缺少浏览器模块liblanzhou_browser.so或Qt WebEngine时，请运行scripts/setup安装后重新构建", 2,
         10, 504, 860, 44},
        // page 3: cookie check
        {MainRole::cookie_box, K::TextBox, "", 3, 20, 20, 1015, 300},
        {MainRole::cookie_note_box, K::TextBox, "暂无更多...", 3, 20, 330, 1015, 120},
        {MainRole::save_cookie_button, K::Button, "核对完毕，登录我的账户", 3, 20, 470, 300, 40},
        {MainRole::cookie_back_button, K::Button, "这并不是我的账户，或者登录错误请点击这里返回到起始页", 3, 340, 470, 500, 40},
        // page 4: main page
        {MainRole::log_box, K::TextBox, "", 4, 10, 10, 650, 440},
        {MainRole::command_box, K::LineEdit, "", 4, 10, 454, 650, 26, false},
        {MainRole::avatar_picture, K::Picture, "", 4, 680, 10, 80, 80},
        {MainRole::survey_button, K::Button, "岚舟调查问卷", 4, 10, 500, 110, 34},
        {MainRole::changelog_button, K::Button, "更新日志", 4, 125, 500, 100, 34},
        {MainRole::custom_cookie_button, K::Button, "自定义cookie", 4, 230, 500, 110, 34},
        {MainRole::function_centre_button, K::Button, "功能中心", 4, 345, 500, 100, 34},
        {MainRole::gift_bag_button, K::Button, "礼物背包", 4, 450, 500, 100, 34},
        {MainRole::medals_button, K::Button, "我的勋章", 4, 555, 500, 100, 34},
        {MainRole::about_button, K::Button, "关于/捐赠", 4, 660, 500, 100, 34},
        {MainRole::tray_button, K::Button, "最小化到托盘", 4, 765, 500, 120, 34},
        {MainRole::guard_monitor_button, K::Button, "舰长奖励 - 测试", 4, 890, 500, 150, 34},
        {MainRole::black_room_label, K::Label, "账号可能进入小黑屋", 4, 780, 40, 250, 24, false},
        // info panel: caption labels and their value labels
        {MainRole::cookie_status_caption, K::Label, "Cookie状态", 4, 680, 100, 90, 22},
        {MainRole::status_label, K::Label, "Invalid", 4, 780, 100, 255, 22},
        {MainRole::uname_caption, K::Label, "用户名称", 4, 680, 124, 90, 22},
        {MainRole::uname_label, K::Label, "Unknown", 4, 780, 124, 255, 22},
        {MainRole::main_level_caption, K::Label, "主站等级", 4, 680, 148, 90, 22},
        {MainRole::main_level_label, K::Label, "", 4, 780, 148, 255, 22},
        {MainRole::live_level_caption, K::Label, "直播站", 4, 680, 172, 90, 22},
        {MainRole::live_level_label, K::Label, "", 4, 780, 172, 255, 22},
        {MainRole::following_caption, K::Label, "关注", 4, 680, 196, 90, 22},
        {MainRole::following_label, K::Label, "", 4, 780, 196, 255, 22},
        {MainRole::follower_caption, K::Label, "粉丝", 4, 680, 220, 90, 22},
        {MainRole::follower_label, K::Label, "", 4, 780, 220, 255, 22},
        {MainRole::coins_caption, K::Label, "硬币", 4, 680, 244, 90, 22},
        {MainRole::coins_label, K::Label, "", 4, 780, 244, 255, 22},
        {MainRole::bcoin_caption, K::Label, "B币", 4, 680, 268, 90, 22},
        {MainRole::bcoin_label, K::Label, "", 4, 780, 268, 255, 22},
        {MainRole::silver_caption, K::Label, "银瓜子", 4, 680, 292, 90, 22},
        {MainRole::silver_label, K::Label, "", 4, 780, 292, 255, 22},
        {MainRole::gold_caption, K::Label, "金瓜子", 4, 680, 316, 90, 22},
        {MainRole::gold_label, K::Label, "", 4, 780, 316, 255, 22},
        {MainRole::user_label, K::Label, "用户信息每两小时刷新一次，点此手动刷新", 4, 680, 342, 355, 22},
        // heartbeat panel
        {MainRole::heartbeat_heading, K::Label, "直播间心跳", 4, 680, 372, 200, 22},
        {MainRole::heartbeat_pc_caption, K::Label, "客户端心跳", 4, 680, 396, 90, 22},
        {MainRole::heartbeat_pc_label, K::Label, "Waiting", 4, 780, 396, 255, 22},
        {MainRole::heartbeat_mobile_caption, K::Label, "移动端心跳", 4, 680, 420, 90, 22},
        {MainRole::heartbeat_mobile_label, K::Label, "Waiting", 4, 780, 420, 255, 22},
        {MainRole::heartbeat_countdown_caption, K::Label, "下次心跳操作", 4, 680, 444, 90, 22},
        {MainRole::heartbeat_countdown_label, K::Label, "", 4, 780, 444, 255, 22},
        // side panel: a placeholder control centre
        {MainRole::side_heading_label, K::Label, "岚舟助手の自动控制中心", S, 10, 10, 260, 24},
        {MainRole::side_note_label, K::Label, "该功能暂未启用，请等待后续更新", S, 10, 36, 260, 24},
        {MainRole::side_check_1, K::CheckBox, "主站签到", S, 10, 66, 260, 22},
        {MainRole::side_check_2, K::CheckBox, "直播站签到", S, 10, 90, 260, 22},
        {MainRole::side_check_3, K::CheckBox, "热门视频投币", S, 10, 114, 260, 22},
        {MainRole::side_check_4, K::CheckBox, "每日辣条赠送", S, 10, 138, 260, 22},
        {MainRole::side_check_5, K::CheckBox, "直播在线经验", S, 10, 162, 260, 22},
        {MainRole::side_check_6, K::CheckBox, "风纪投票", S, 10, 186, 260, 22},
        {MainRole::side_check_7, K::CheckBox, "UP主动态提醒", S, 10, 210, 260, 22},
        {MainRole::side_check_8, K::CheckBox, "番剧更新提醒", S, 10, 234, 260, 22},
        {MainRole::side_check_9, K::CheckBox, "专栏更新提醒", S, 10, 258, 260, 22},
        {MainRole::side_check_10, K::CheckBox, "消息中心提醒", S, 10, 282, 260, 22},
        {MainRole::side_check_11, K::CheckBox, "程序启动自动登录", S, 10, 306, 260, 22},
        {MainRole::side_check_12, K::CheckBox, "开机静默启动程序", S, 10, 330, 260, 22},
        {MainRole::side_check_13, K::CheckBox, "崩溃后重启（实验）", S, 10, 354, 260, 22},
        {MainRole::side_panel_close_button, K::Button, "关闭控制台", S, 10, 390, 120, 30},
        {MainRole::side_avatar_button, K::Button, "", S, 200, 390, 60, 60},
    };
    // Page 2's login_browser fills 1055 by 500, and the controls below it start at y 504 and 510.
    // Page 4's log_box spans y 10 to 450, with command_box directly under it at 454.
    return layout;
}
