/*
 * Builds each window's control table once, on the first call, and returns the same static vector
 * by reference afterwards. A row gives a role, a control kind, the design caption, a 0, and four
 * numbers: x, y, width and height. Function centre buttons use four columns 112 apart (104 wide
 * plus an 8 gap), so C4 + BW = 444, leaving 4 at the right of the 448-wide window, as at the left.
 */
#include "automation/function_centre_layout.h"

namespace {
using K = ControlKind;
// Buttons are 104 x 32, four to a row.
constexpr int C1 = 4, C2 = 116, C3 = 228, C4 = 340, BW = 104, BH = 32;
}  // namespace

const std::vector<ControlSpec>& function_centre_layout() {
    // Button rows sit at y 104, 144, 183 and 222. The close button spans the full width and ends
    // at 390 + 35 = 425, the window's height.
    static const std::vector<ControlSpec> layout = {
        {FunctionCentreRole::function_centre_title_label, K::Label, "功能中心", 0, 0, 0, kFunctionCentreWidth, kFunctionCentreTitleBarHeight},
        {FunctionCentreRole::site_section_label, K::Label, "B站功能", 0, 8, 72, 200, 24},
        {FunctionCentreRole::heartbeat_button, K::Button, "开启直播间心跳", 0, C1, 104, BW, BH},
        {FunctionCentreRole::double_watch_button, K::Button, "开启双端奖励", 0, C2, 104, BW, BH},
        {FunctionCentreRole::main_site_sign_in_button, K::Button, "开启主站签到", 0, C3, 104, BW, BH},
        {FunctionCentreRole::daily_bag_button, K::Button, "开启每日礼包领取", 0, C4, 104, BW, BH},
        {FunctionCentreRole::live_site_sign_in_button, K::Button, "开启直播站签到", 0, C1, 144, BW, BH},
        {FunctionCentreRole::gift_lottery_button, K::Button, "开启礼物抽奖", 0, C2, 144, BW, BH},
        {FunctionCentreRole::silver_box_button, K::Button, "*开启瓜子宝箱", 0, C3, 144, BW, BH},
        {FunctionCentreRole::silver_to_coin_button, K::Button, "开启银瓜子-硬币", 0, C4, 144, BW, BH},
        {FunctionCentreRole::auto_login_button, K::Button, "开启自动登录", 0, C1, 183, BW, BH},
        {FunctionCentreRole::jury_button, K::Button, "风纪投票", 0, C2, 183, BW, BH},
        {FunctionCentreRole::daily_coin_button, K::Button, "每日投币", 0, C3, 183, BW, BH},
        {FunctionCentreRole::daily_like_button, K::Button, "每日点赞", 0, C4, 183, BW, BH},
        {FunctionCentreRole::lottery_settings_button, K::Button, "抽奖防封设置", 0, C1, 222, BW, BH},
        {FunctionCentreRole::program_section_label, K::Label, "程序设置", 0, 8, 318, 200, 24},
        {FunctionCentreRole::autorun_button, K::Button, "开启开机启动", 0, C1, 350, BW, BH},
        {FunctionCentreRole::auto_update_button, K::Button, "开启自动更新", 0, C2, 350, BW, BH},
        {FunctionCentreRole::silent_start_button, K::Button, "开启静默启动", 0, C3, 350, BW, BH},
        {FunctionCentreRole::function_centre_close_button, K::Button, "关闭功能中心", 0, 0, 390, kFunctionCentreWidth, 35},
    };
    return layout;
}

const std::vector<ControlSpec>& lottery_settings_layout() {
    // The chance field's design text is "100". The save button's bottom, 94 + 32 = 126, lies
    // inside the 143-high window, and its right edge, 84 + 120 = 204, inside the 288 width.
    static const std::vector<ControlSpec> layout = {
        {LotterySettingsRole::chance_label, K::Label, "参与概率", 0, 12, 14, 70, 24},
        {LotterySettingsRole::chance_edit, K::LineEdit, "100", 0, 86, 14, 150, 24},
        {LotterySettingsRole::percent_label, K::Label, "%", 0, 242, 14, 30, 24},
        {LotterySettingsRole::server_data_check, K::CheckBox, "如果可以，使用服务器提供的防封数据", 0, 12, 50, 264, 24},
        {LotterySettingsRole::lottery_settings_save_button, K::Button, "保存并关闭", 0, 84, 94, 120, 32},
    };
    return layout;
}
