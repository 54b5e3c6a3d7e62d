#include "automation/account/user_info.h"
#include "automation/site_request.h"

#include <cstdint>

#include "automation/account/user_info_fields.h"
#include "common/addresses.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "web/fields.h"
#include "web/http_file_reader.h"

namespace {

constexpr std::uint32_t kInvalidColour = 0x0000FF;  // RGB(255, 0, 0)
constexpr std::uint32_t kWorkingColour = 0xFF8800;  // RGB(0, 136, 255)

// Disabled while a refresh runs; enabled again, in this order, when one succeeds.
const ControlRole kEnableOrder[] = {MainRole::medals_button, MainRole::custom_cookie_button, MainRole::function_centre_button, MainRole::user_label,
                                    MainRole::gift_bag_button};

// Info panel: value label and the field it shows.
struct PanelValue {
    ControlRole role;
    Text UserInfoReadout::*field;
};
const PanelValue kPanel[] = {
    {MainRole::uname_label, &UserInfoReadout::uname},         {MainRole::main_level_label, &UserInfoReadout::level},
    {MainRole::live_level_label, &UserInfoReadout::user_level}, {MainRole::following_label, &UserInfoReadout::following},
    {MainRole::follower_label, &UserInfoReadout::follower},   {MainRole::coins_label, &UserInfoReadout::coins},
    {MainRole::bcoin_label, &UserInfoReadout::bcoin_balance}, {MainRole::silver_label, &UserInfoReadout::silver},
    {MainRole::gold_label, &UserInfoReadout::gold},
};

// Clears the busy flag however the run that took it ends.
struct BusyRelease {
    ~BusyRelease() { g_user_info_busy.store(0); }
};

SiteAnswer site_get(const Text& url, SharedText& keep) {
    SiteAnswer reply = site_request(url);
    keep.set(reply.body);
    return reply;
}

// The site did not answer for itself (no reply, its own failure, or a reply no session gets):
// nothing is known of the session, so it stays as it was and the controls come back for
// another try.
void report_unanswered(MainWindow& window, const Text& why) {
    append_log_line("[用户] 用户信息获取失败：" + why);
    for (ControlRole role : kEnableOrder) window.control(role).set_enabled(true);
}

// The site's reply does not accept the session. The label and buttons stay disabled.
void report_expired(MainWindow& window) {
    append_log_line("Cookie已失效...");
    Control& status = window.control(MainRole::status_label);
    status.set_caption("Invalid");
    status.set_colour(kInvalidColour);
}

}  // namespace

void fetch_user_info() {
    if (g_user_info_busy.exchange(1) != 0) {
        append_log_line("[冲突] 发现核心线程冲突，已经自动结束");
        return;
    }
    BusyRelease release;
    MainWindow& window = main_window();
    for (ControlRole role : {MainRole::user_label, MainRole::custom_cookie_button, MainRole::function_centre_button, MainRole::gift_bag_button,
                             MainRole::medals_button})
        window.control(role).set_enabled(false);

    append_log_line("正在获取用户详细信息...");
    append_log_line("[核心线程] 开始调用API");
    const Addresses hosts = addresses();
    UserInfoReplies r;
    const SiteAnswer first = site_get(hosts.live_api + "/xlive/web-ucenter/user/get_user_info", g_live_user_info_reply);
    // Every answer of the site's API carries a code; a page without one (a proxy's, an empty
    // body) is no word on the session either.
    if (first.server_failed() || first.code.empty()) {
        report_unanswered(window, first.status);
        return;
    }
    r[1] = first.body;
    const Text uid = text_between(r[1], "uid\":", ",");
    // The uid goes into four addresses, so only a plain number is taken; the site sends no
    // other kind (a reply without one, the expired session's, runs on as before).
    if (!uid.empty() && !is_site_id(uid)) {
        report_unanswered(window, "UID无法识别");
        return;
    }
    r[2] = site_get(hosts.main_api + "/x/space/myinfo", g_space_myinfo_reply).body;
    r[3] = site_get(hosts.main_api + "/x/web-interface/nav", g_nav_reply).body;
    g_uid.set(uid);
    r[4] = site_get(hosts.main_api + "/x/space/notice?mid=" + uid, g_space_notice_reply).body;
    r[5] = site_get(hosts.main_api + "/x/space/upstat?mid=" + uid, g_space_upstat_reply).body;
    r[6] = site_get(hosts.main_api + "/x/relation/stat?vmid=" + uid, g_relation_stat_reply).body;
    r[7] = site_get(hosts.live_api + "/room/v1/Room/getRoomInfoOld?mid=" + uid, g_room_info_reply).body;
    append_log_line("[核心线程] API调用完毕");

    const Text face = text_between(r[1], "face\":\"", "\"");
    g_user_profile.with([&](UserProfile& p) { p.face = face; });
    // A reply the site gave that does not accept the session.
    if (face.empty() || first.code == "-101") {
        report_expired(window);
        return;
    }
    window.control(MainRole::avatar_picture).set_picture(read_http_file(face));

    const UserInfoReadout info = read_user_info_fields(r, uid);
    append_log_line("[用户] 用户基本信息获取完毕...");
    Control& status = window.control(MainRole::status_label);
    status.set_caption("Working");
    status.set_colour(kWorkingColour);
    for (const PanelValue& v : kPanel) window.control(v.role).set_caption(info.*v.field);
    for (ControlRole role : kEnableOrder) window.control(role).set_enabled(true);
}

void fetch_user_info_thread() { fetch_user_info(); }

void install_user_info_handlers(MainWindow& window) {
    window.hooks().fetch_user_info = fetch_user_info;
    window.hooks().fetch_user_info_thread = fetch_user_info_thread;
    startup_hooks().fetch_user_info = fetch_user_info;
}
