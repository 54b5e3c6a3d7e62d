#include "automation/lottery/gift_lottery.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "automation/function_centre.h"
#include "automation/lottery/gift_server_limits.h"
#include "automation/lottery/guard_monitor.h"
#include "automation/site_request.h"
#include "automation/task_switch.h"
#include "common/addresses.h"
#include "common/clock.h"
#include "platform/tcp_client.h"
#include "platform/ui_thread.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "web/decode.h"
#include "web/fields.h"
#include "web/json_text.h"
#include "web/maker_file.h"

namespace {

constexpr std::size_t kMaxIdLength = 20;
constexpr const char* kShapeError = "抽奖信息错误";

const TaskSwitch& lottery_switch() { return task_switch(SwitchId::gift_lottery); }

// Whatever started a search, it acts on the account only while the user has the lottery on.
bool lottery_switched_on() { return g_autogift.load() == 1; }

// The failure steps, applied on the UI thread before the search counts as ended.
void search_failed() {
    call_on_ui_and_wait<void>([] {
        g_gift_lottery_enabled.store(0);
        main_window().gift_server_timer.set_period(0);
        gift_server_client().disconnect();
    });
    g_gift_server_search_busy.store(0);
}

enum class Connect { made, failed, abandoned };

// One connect of the search; on_taken runs as the UI thread takes the connection over, before
// any of its events. A lottery switched off before the connect, or during it, leaves the
// client unconnected.
Connect connect_once(const Text& host, int port, const std::function<void()>& on_taken) {
    if (!lottery_switched_on()) return Connect::abandoned;
    bool abandoned = false;
    const bool made = gift_server_client().connect(host, port, [&] {
        abandoned = !lottery_switched_on();
        if (abandoned) return false;
        if (on_taken) on_taken();
        return true;
    });
    if (abandoned) return Connect::abandoned;
    return made ? Connect::made : Connect::failed;
}

// The port field as a port number; anything beyond the port range stays beyond it, so the
// connect refuses it instead of wrapping round to another port.
int port_of(const Text& field) {
    const long long value = int_from_text(field);
    return value > 65535 ? 65536 : static_cast<int>(value);
}

// Ids go unescaped into the join's form body, so only plain numbers are sent: anything else
// could add fields of its own to a request made in the user's name.
bool is_id(const Text& text) { return text.size() <= kMaxIdLength && is_site_id(text); }

// A line break from the server would start a forged line of its own in the log. Control bytes
// never occur inside a GBK character, so replacing them splits none.
Text log_safe(Text text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return text;
}

enum class Kind { guard, small_tv, other };

Kind classify(const Text& text, const std::vector<Text>& fields) {
    if (text.compare(0, 4, "ship") == 0)
        return fields.size() >= 3 && is_id(fields[1]) && is_id(fields[2]) ? Kind::guard : Kind::other;
    return fields.size() == 4 && is_id(fields[1]) && is_id(fields[2]) ? Kind::small_tv : Kind::other;
}

SiteAnswer join_lottery(const char* path, const Text& body) { return live_request(path, kSitePost, body); }

void join_guard(const std::shared_ptr<GuardMonitorWindow>& window, const Text& room_id, const Text& guard_id) {
    const Text token = g_csrf_token.get();
    const Text reply = join_lottery("/xlive/lottery-interface/v3/guard/join",
                                    "id=" + guard_id + "&roomid=" + room_id + "&type=guard&csrf_token=" + token +
                                        "&csrf=" + token + "&visit_id=")
                           .body;
    const Text award_name = json_value_text(json_string_after(reply, "award_name\":\""));
    const Text award_text = json_value_text(json_string_after(reply, "award_text\":\""));
    window->append_output(datetime_file_text(now_local()) + " roomid:" + room_id + " ship_id:" + guard_id +
                          " award_name:" + award_name + " award_text:" + award_text + "\r\n");
}

void join_small_tv(const Text& room_id, const Text& raffle_id, const Text& gift_name) {
    const Text token = g_csrf_token.get();
    const SiteAnswer reply = join_lottery("/xlive/lottery-interface/v3/smalltv/Join",
                                          "roomid=" + room_id + "&raffleId=" + raffle_id +
                                              "&type=Gift&csrf_token=" + token + "&csrf=" + token + "&visit_id=");
    const Text code = reply.replied ? reply.code : Text();
    if (code == "400") {
        log_from_gift_server("[警告] 当前账号可能已经进入小黑屋！");
        g_in_black_room.store(1);
        main_window().control(MainRole::black_room_label).set_visible(true);
    } else if (code == "0") {
        log_from_gift_server("[参加抽奖] 房间ID：" + room_id + " 轮数ID：" + raffle_id + " 礼物名称：" + log_safe(gift_name));
    } else {
        log_from_gift_server("[警告] 抽奖未知错误，code：" + reply.code_or_failure());
    }
}

}  // namespace

TcpClient& gift_server_client() {
    static TcpClient client;
    return client;
}

void connect_gift_server() {
    if (g_gift_server_search_busy.exchange(1) == 1) {
        append_log_line("[冲突] 发现线程冲突：寻找礼物服务器");
        return;
    }
    append_log_line("[抽奖线程] 正在寻找礼物服务器中...");
    g_field_lists.with([](FieldLists& f) { f.gift_server_fields.clear(); });
    const Bytes body = fetch_maker_file(MakerRoutine::kWininet, addresses().maker_first + "/vl/giftserver.txt");
    const Text text = utf8_to_gbk(body.substr(0, body.find('\0')));
    g_gift_server_text.set(text);
    const std::vector<Text> fields = split_text(text, "|");
    g_field_lists.with([&fields](FieldLists& f) {
        f.gift_server_fields.clear();
        for (const Text& field : fields) f.gift_server_fields.append(field);
    });
    if (fields.size() != 2) {
        append_log_line("[抽奖线程] 礼物服务器获取出错");
        search_failed();
        return;
    }
    const Text host = fields[0];
    const int port = port_of(fields[1]);
    append_log_line("[抽奖线程] 已搜索到礼物服务器，正在尝试连接中");
    const Connect first = connect_once(host, port, nullptr);
    if (first == Connect::failed) {
        append_log_line("[抽奖线程] 礼物服务器的状态：服务器不可用");
        search_failed();
        return;
    }
    if (first == Connect::made) {
        append_log_line("[抽奖线程] 礼物服务器的状态：已连接，正在二次验证");
        // The search's end (its line, the retry timer stopped) comes as the lasting connection
        // is taken over, so a close that follows at once arms the retry and is not undone.
        const Connect second = connect_once(host, port, [] {
            append_log_line("[抽奖线程] 二次验证完毕，礼物抽奖已加入线程");
            main_window().gift_server_timer.set_period(0);
        });
        if (second == Connect::failed) {
            append_log_line("[抽奖线程] 礼物服务器二次验证失败");
            search_failed();
            return;
        }
    }
    // Made, or abandoned because the user switched the lottery off: nothing more to say.
    g_gift_server_search_busy.store(0);
}

void connect_gift_server_thread() { connect_gift_server(); }

void on_gift_server_data_arrived(const Bytes& message) {
    if (g_in_black_room.load() == 1) return;
    g_gift_server_idle_checks.store(0);
    // A Text never holds a NUL byte; the message ends at the first one.
    const Text text = message.substr(0, message.find('\0'));
    const std::vector<Text> fields = split_text(text, "|");
    switch (classify(text, fields)) {
    case Kind::guard:
        // Held across the request: the window may close while it is out, and the line then
        // goes to the window being closed, never to another.
        if (std::shared_ptr<GuardMonitorWindow> window = open_guard_monitor())
            if (take_gift_server_join()) join_guard(window, fields[1], fields[2]);
        break;
    case Kind::small_tv:
        if (take_gift_server_join()) join_small_tv(fields[1], fields[2], fields[3]);
        break;
    case Kind::other:
        log_from_gift_server(kShapeError);
        break;
    }
}

void on_gift_server_disconnected() {
    append_log_line("与礼物抽奖服务器的连接已断开...");
    append_log_line("一分钟后尝试重连，再次重连失败将结束线程");
    main_window().gift_server_timer.set_period(kGiftServerRetryMs);
}

void on_gift_server_timer_tick() {
    if (!lottery_switched_on()) {
        main_window().gift_server_timer.set_period(0);
        return;
    }
    start_detached(connect_gift_server_thread);
}

void toggle_gift_lottery(FunctionCentreWindow& window) {
    Control& button = window.control(FunctionCentreRole::gift_lottery_button);
    const TaskSwitch& sw = lottery_switch();
    if (!press_switches_on(sw, button.caption())) {
        button.set_caption(sw.off_caption);
        save_switch(sw, false);
        g_autogift.store(0);
        set_switch_flag(sw, false);
        main_window().gift_server_timer.set_period(0);
        gift_server_client().disconnect();
        return;
    }
    save_switch(sw, true);
    g_autogift.store(1);
    button.set_caption(sw.on_caption);
    set_switch_flag(sw, true);
    start_detached(connect_gift_server_thread);
}

void restart_gift_server_after_monitor_closed() {
    gift_server_client().disconnect();
    // A lottery the user switched off stays off: the monitor is no way to switch it on.
    if (lottery_switched_on()) start_detached(connect_gift_server_thread);
}

void install_gift_lottery() {
    TcpClient& client = gift_server_client();
    client.on_data(on_gift_server_data_arrived);
    client.on_closed(on_gift_server_disconnected);
    MainWindowHooks& hooks = main_window().hooks();
    hooks.on_gift_server_timer_tick = on_gift_server_timer_tick;
    hooks.on(MainRole::guard_monitor_button, ControlEvent::Clicked, on_guard_monitor_clicked);
    function_centre_hooks().toggle_gift_lottery = toggle_gift_lottery;
    startup_hooks().connect_gift_server = connect_gift_server;
}
