/*
 * Sends gifts from the bag to the anchor of a room the user names. Each path asks for a room id,
 * resolves its anchor with look_up_anchor, refuses unknown anchors and rows without ids, and then
 * posts rows one by one through send_bag_gift. The selected-row and send-all handlers each hold a
 * static busy counter so a nested click cannot start a second send. The auto-send toggle stores
 * its room id and on/off state in settings and globals and sets the window's timer period. Each
 * timer tick inside the set hour starts a detached pass that refills the bag itself before
 * sending.
 */
#include "automation/gifts/gift_send.h"

#include "automation/busy_guard.h"
#include "automation/gifts/gift_counts.h"
#include "automation/site_request.h"
#include "automation/task_switch.h"
#include "common/clock.h"
#include "common/settings_file.h"
#include "platform/dialogs.h"
#include "platform/ui_thread.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "web/fields.h"
#include "web/json_text.h"
#include "web/url_parts.h"

namespace {

constexpr const char* kRoomIdPrompt =
    "请输入真实房间ID，例如B站直播间388，他的真实房间ID则为5096，大部分直播间ID基本都是真实的（长的都真实，例如570294），"
    "除了部分大主播";
constexpr int kAutosendHour = 23;

// Every value put into a send body goes through here, so a value holding '&' or '=' cannot add a
// field of its own.
Text form_value(const Text& value) { return percent_encode(value); }

constexpr const char* kNoAnchor = "未能获取主播名称，请检查是否为真实房间ID";

// A gift goes to the anchor the site named: never to an empty or zero uid, which the site
// might take for nobody, or for whoever it likes.
bool anchor_known(const AnchorInfo& anchor) {
    // A uid of "000" passes is_site_id but has no nonzero digit, so it is refused together with an
    // empty name.
    return is_site_id(anchor.uid) && anchor.uid.find_first_not_of('0') != Text::npos && !anchor.name.empty();
}

// Asks for the room id with the long prompt; false on cancel.
bool ask_room_id(QObject* owner, Text& room_id) {
    InputBoxRequest request;
    request.prompt = kRoomIdPrompt;
    request.title = "RoomID";
    request.numeric = true;
    request.owner = owner;
    return input_box(request, room_id);
}

// False, with a line, for a row that must not be sent.
bool may_send(const GiftBagRow& row) {
    if (gift_row_sendable(row)) return true;
    append_log_line("[赠送失败] 缺少背包ID或物品ID，未赠送：" + row.gift_name);
    return false;
}

void show_message(const Text& text, MessageIcon icon = MessageIcon::None) {
    MessageBoxRequest request;
    request.text = text;
    request.icon = icon;
    message_box(request);
}

}  // namespace

Text gift_send_body(const GiftBagRow& row, const Text& count, const Text& room_id, const Text& anchor_uid) {
    // Encoded once and used for both csrf fields.
    const Text token = form_value(g_csrf_token.get());
    return "uid=" + form_value(g_uid.get()) + "&gift_id=" + form_value(row.gift_id) + "&ruid=" + form_value(anchor_uid) +
           "&send_ruid=0&gift_num=" + form_value(count) + "&bag_id=" + form_value(row.bag_id) +
           "&platform=pc&biz_code=live&biz_id=" + form_value(room_id) +
           "&rnd=1564461674&storm_beat_id=0&metadata=&price=0&csrf_token=" + token + "&csrf=" + token + "&visit_id=";
}

AnchorInfo look_up_anchor(const Text& room_id) {
    const SiteAnswer reply = live_request("/live_user/v1/UserInfo/get_anchor_in_room?roomid=" + form_value(room_id));
    // With no reply both fields stay empty, which anchor_known then refuses.
    if (!reply.replied) return {};
    // The uid is the raw text between the key and the next comma; the name is unescaped so it can
    // be shown and logged.
    return AnchorInfo{text_between(reply.body, "uid\":", ","),
                      json_value_text(json_string_after(reply.body, "uname\":\""))};
}

SiteAnswer send_bag_gift(const GiftBagRow& row, const Text& count, const Text& room_id, const Text& anchor_uid) {
    return live_request("/gift/v2/live/bag_send", kSitePost, gift_send_body(row, count, room_id, anchor_uid));
}

void on_gift_bag_send_selected_clicked() {
    // A click served inside this send's boxes or requests would start a second send.
    static std::atomic<int> sending{0};
    // A second entry while the first is still inside a box or a request finds the guard taken and
    // returns at once.
    BusyGuard busy(sending);
    if (!busy.held()) return;
    std::shared_ptr<GiftBagWindow> window = open_gift_bag_window();
    if (!window) return;
    const std::optional<GiftBagRow> picked = window->selected_entry();
    if (!picked || !may_send(*picked)) return;

    InputBoxRequest count_box;
    count_box.prompt = "请输入赠送数量（值必须大于0且小于等于选中礼物的数量）";
    count_box.title = "请输入赠送数量";
    count_box.numeric = true;
    count_box.owner = window->view();
    Text typed;
    // Cancelling a box refills the bag, as the later failures do.
    if (!input_box(count_box, typed)) {
        fetch_gift_bag();
        return;
    }
    const long long count = int64_from_text(typed);
    // A count read as zero or below stops here, and no refill follows.
    if (count <= 0) {
        show_message("赠送数量必须大于0");
        return;
    }
    Text room_id;
    if (!ask_room_id(window->view(), room_id)) {
        fetch_gift_bag();
        return;
    }
    const AnchorInfo anchor = look_up_anchor(room_id);
    if (!anchor_known(anchor)) {
        show_message(kNoAnchor, MessageIcon::Error);
        fetch_gift_bag();
        return;
    }
    // The row selected now, all its fields from one snapshot: a fill during the boxes or the
    // lookup replaces the rows and takes the selection with them.
    std::shared_ptr<GiftBagWindow> now = open_gift_bag_window();
    const std::optional<GiftBagRow> row = now ? now->selected_entry() : std::nullopt;
    if (!row || !may_send(*row)) {
        fetch_gift_bag();
        return;
    }
    // The parsed number, rewritten as text, is what the request carries, not the typed text.
    const Text count_text = int_to_text(count);
    const SiteAnswer reply = send_bag_gift(*row, count_text, room_id, anchor.uid);
    if (reply.ok())
        append_log_line("[赠送完成] 赠送主播：*" + anchor.name + "* " + count_text + " 个 " + row->gift_name);
    else
        append_log_line("[赠送失败] Code：" + reply.code_or_failure());
    // Refilled whatever the outcome, so the list shows the bag as the site now holds it.
    fetch_gift_bag();
}

void on_gift_bag_send_all_clicked() {
    // A click served inside this pass's boxes or lookup would start a second pass.
    static std::atomic<int> sending{0};
    BusyGuard busy(sending);
    if (!busy.held()) return;
    std::shared_ptr<GiftBagWindow> window = open_gift_bag_window();
    if (!window) return;
    // The pass's rows, taken at the press: what the confirmation counts is what is sent,
    // whatever fill lands while a box is open.
    const std::vector<GiftBagRow> rows = gift_bag_rows();
    Control& frame = window->frame();
    // Re-enables the frame on every return, whether it happens before the frame is disabled or
    // after the send loop.
    struct EnableAgain {
        Control& frame;
        ~EnableAgain() { frame.set_enabled(true); }
    } enable_again{frame};

    InputBoxRequest room_box;
    room_box.prompt = "请输入真实房间号";
    room_box.title = "Roomid";
    room_box.numeric = true;
    room_box.owner = window->view();
    Text room_id;
    if (!input_box(room_box, room_id)) return;
    const AnchorInfo anchor = look_up_anchor(room_id);
    if (!anchor_known(anchor)) {
        show_message(kNoAnchor, MessageIcon::Error);
        return;
    }
    // The question names every row a Yes sends.
    std::vector<GiftBagRow> to_send;
    // Filtered by the same test the send loop applies through may_send, so the confirmation counts
    // exactly the rows the loop will try.
    for (const GiftBagRow& row : rows)
        if (gift_row_sendable(row)) to_send.push_back(row);
    MessageBoxRequest confirm;
    confirm.text = "确定要赠送 " + gift_counts_text(to_send) + "给主播：" + anchor.name + " ？\r\n注意：本次操作不可逆";
    confirm.caption = "询问";
    confirm.buttons = MessageButtons::YesNo;
    confirm.icon = MessageIcon::Question;
    confirm.owner = window->view();
    if (message_box(confirm) != kMessageYes) {
        append_log_line("[信息] 你取消了全部赠送操作");
        return;
    }

    // The window stays disabled through the blocking sends; enable_again restores it.
    frame.set_enabled(false);
    std::vector<GiftBagRow> sent;
    for (const GiftBagRow& row : rows) {
        if (!may_send(row)) continue;
        // Each row goes with its whole count as read from the bag.
        const SiteAnswer reply = send_bag_gift(row, row.gift_num, room_id, anchor.uid);
        if (reply.ok())
            sent.push_back(row);
        else
            append_log_line("[礼物背包] 赠送失败 Code：" + reply.code_or_failure() + " " + reply.message);
    }
    if (!sent.empty()) {
        append_log_line("[礼物背包] 全部赠送完成，共计：" + gift_counts_text(sent) + " 给主播：" + anchor.name);
        // The refill runs on a worker, so this handler returns without waiting for the bag
        // request.
        fetch_gift_bag_thread();
    } else {
        append_log_line("[礼物背包] 赠送失败 可能原因：1.非真实房间ID 2.你没有辣条~ 3.操作过于频繁");
    }
}

void toggle_expiring_gift_autosend() {
    std::shared_ptr<GiftBagWindow> window = open_gift_bag_window();
    if (!window) return;
    const TaskSwitch& sw = task_switch(SwitchId::gift_auto_send);
    Control& button = window->control(GiftBagRole::autosend_button);
    Control& close_button = window->control(GiftBagRole::close_bag_button);
    // The button's caption is the switch state: the off caption means the click turns auto-send
    // on.
    if (button.caption() == sw.off_caption) {
        Text room_id;
        if (!ask_room_id(window->view(), room_id)) return;
        // The id is stored even when empty; only afterwards is an empty one refused, which leaves
        // the switch off.
        g_autosend_room_id.set(room_id);
        if (room_id.empty()) {
            show_message("请输入RoomID");
            return;
        }
        append_log_line("[自动赠送] 已设置礼物自动赠送房间号为：" + room_id);
        write_setting(sw.section, "RoomID", room_id);
        append_log_line("[自动赠送] 快过期礼物自动赠送线程已启动，");
        g_autosend_enabled.store(1);
        write_setting(sw.section, sw.key, "1");
        close_button.set_caption(kHideWindowCaption);
        button.set_caption(sw.on_caption);
        // 1800000 ms is a tick every 30 minutes.
        window->autosend_timer.set_period(kAutosendPeriodMs);
    } else {
        button.set_caption(sw.off_caption);
        write_setting(sw.section, sw.key, "0");
        append_log_line("[信息] 已关闭礼物赠送线程");
        // A period of 0 is the off state this toggle uses.
        window->autosend_timer.set_period(0);
        g_autosend_enabled.store(0);
        close_button.set_caption(kCloseWindowCaption);
    }
}

void on_gift_bag_autosend_timer_tick() {
    // With a 30-minute period, one or two ticks fall inside hour 23, and each one starts its own
    // pass.
    if (now_local().hour == kAutosendHour) start_detached(autosend_bag_gifts_thread);
}

void autosend_bag_gifts() {
    // The rows of this pass's own fill, whatever other fills or the window's end do meanwhile.
    const std::vector<GiftBagRow> rows = fill_gift_bag();
    const Text room_id = g_autosend_room_id.get();
    const AnchorInfo anchor = look_up_anchor(room_id);
    // The looked-up uid is stored even when the lookup fails.
    g_autosend_anchor_uid.set(anchor.uid);
    if (!anchor_known(anchor)) {
        append_log_line("[自动赠送] 未能获取主播信息，未赠送");
        return;
    }
    append_log_line("[信息] 正在执行礼物赠送");
    for (const GiftBagRow& row : rows) {
        if (!may_send(row)) continue;
        const SiteAnswer reply = send_bag_gift(row, row.gift_num, room_id, anchor.uid);
        if (reply.ok())
            append_log_line("[自动赠送] 赠送主播：*" + anchor.name + "* " + json_value_text(row.gift_num) + " 个 " +
                            row.gift_name);
        else
            append_log_line("[赠送失败] Code：" + reply.code_or_failure());
    }
}

// The entry point handed to start_detached by the timer tick.
void autosend_bag_gifts_thread() { autosend_bag_gifts(); }
