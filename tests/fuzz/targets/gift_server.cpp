// The gift-server message handler with any message, and any reply to the join it makes: the
// join the message's rule asks for and no other, its form body exactly its own fields, with
// the message's ids where they belong; at most 5 joins and 10 lines in any 1,000 ms of the
// tick, which each input moves on by its third part (100 ms when it has none), so the budget
// carries from one input to the next; and what the join's reply makes of it, in the log or
// the guard monitor.
//
// Input: message NUL join reply NUL milliseconds.

#include <climits>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "automation/lottery/gift_lottery.h"
#include "automation/lottery/gift_server_limits.h"
#include "automation/lottery/guard_monitor.h"
#include "common/clock.h"
#include "fuzz_support.h"
#include "json_shown.h"
#include "reference.h"
#include "shell/globals.h"
#include "shell/log_box.h"

namespace {

// The tick moves only as the inputs say.
class InputClock : public Clock {
public:
    DateTime now_local() override { return DateTime{2020, 1, 2, 3, 4, 5}; }
    std::int64_t tick_ms() override { return tick; }
    std::int64_t tick = 1000000;
};
std::shared_ptr<InputClock> g_clock = std::make_shared<InputClock>();

// "At most limit in any 1,000 ms": the times taken, and whether one more fits now.
struct Budget {
    std::size_t limit;
    std::deque<std::int64_t> taken;
    bool take(std::int64_t now) {
        std::size_t recent = 0;
        for (std::int64_t t : taken) recent += now - t < 1000 ? 1 : 0;
        if (recent >= limit) return false;
        taken.push_back(now);
        if (taken.size() > limit) taken.pop_front();
        return true;
    }
};
Budget g_joins{5, {}}, g_lines{10, {}};

std::string gbk(const char* utf8) { return ref::gbk_encode(ref::utf8_decode(utf8)); }

// A reply the join's decoding leaves as it is: printable ASCII, no percent, no page charset.
bool plain_reply(const std::string& body) {
    for (char c : body)
        if (c < 0x20 || c > 0x7E || c == '%') return false;
    return ref::lower_bytes(body).find("<meta") == std::string::npos;
}

bool is_number(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The fields of a form body, in order: name and value.
std::vector<std::pair<std::string, std::string>> form_fields(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t at = 0;
    while (true) {
        const std::size_t amp = body.find('&', at);
        const std::string item = body.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        const std::size_t eq = item.find('=');
        fields.emplace_back(item.substr(0, eq), eq == std::string::npos ? "" : item.substr(eq + 1));
        if (amp == std::string::npos) return fields;
        at = amp + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_init_app(argc, argv);
    fuzz_use_hosts(FuzzServer::shared().base_url());
    install_gift_lottery();
    replace_session("SESSDATA=abc", "tok");
    set_program_clock(g_clock);
    // A loaded monitor without a frame (nothing here shows a window): its model takes the lines.
    static std::shared_ptr<GuardMonitorWindow> monitor = std::make_shared<GuardMonitorWindow>();
    guard_monitors().set(monitor);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzServer::Settled settled(FuzzServer::shared());
    const std::vector<std::string> p = fuzz_parts(data, size, 3);
    FuzzServer::shared().set_replies(fixture::http_reply(200, "OK", {}, p[1]));
    g_in_black_room.store(0);
    log_box().reset_for_tests();
    std::shared_ptr<GuardMonitorWindow> monitor = open_guard_monitor();
    monitor->control(GuardMonitorRole::guard_monitor_output).set_caption("");
    g_clock->tick += p[2].empty() ? 100 : ref::leading_number(p[2], 5000);
    const std::int64_t now = g_clock->tick;

    on_gift_server_data_arrived(p[0]);

    // The join the message asks for: "ship|room|guard..." a guard's, "x|room|raffle|name" a
    // small TV's, each only with ids of plain numbers (at most 20 digits); nothing else joins.
    const std::vector<std::string> parts = ref::split(p[0], "|");
    auto id = [&parts](std::size_t i) { return i < parts.size() && parts[i].size() <= 20 && is_number(parts[i]); };
    const bool guard = p[0].compare(0, 4, "ship") == 0 && parts.size() >= 3 && id(1) && id(2);
    const bool small_tv = p[0].compare(0, 4, "ship") != 0 && parts.size() == 4 && id(1) && id(2);
    const bool joined = (guard || small_tv) && g_joins.take(now);
    const std::vector<fixture::RecordedRequest> joins = FuzzServer::shared().server().requests();
    FUZZ_CHECK(joins.size() == (joined ? 1u : 0u));
    const std::string log = log_box().text();
    const std::string output = monitor->control(GuardMonitorRole::guard_monitor_output).caption();
    if (!guard && !small_tv) {
        const bool logged = g_lines.take(now);
        FUZZ_CHECK(logged == (log.find(gbk("抽奖信息错误")) != std::string::npos));
    }
    FUZZ_CHECK(output.empty() || (guard && joined));
    const bool line_taken = small_tv && joined && g_lines.take(now);
    if (joined && plain_reply(p[1])) {
        if (guard) {
            FUZZ_CHECK(output == gbk("2020年1月2日3时4分5秒 roomid:") + parts[1] + " ship_id:" + parts[2] +
                                     " award_name:" + json_shown(json_string_after_ref(p[1], "award_name\":\"")) +
                                     " award_text:" + json_shown(json_string_after_ref(p[1], "award_text\":\"")) +
                                     "\r\n");
        } else {
            const std::string code = ref::between(p[1], "code\":", ",", 1, false);
            std::string name = parts[3];
            for (char& c : name)
                if (static_cast<unsigned char>(c) < 0x20) c = ' ';
            const std::string line =
                code == "400" ? gbk("[警告] 当前账号可能已经进入小黑屋！")
                : code == "0" ? gbk("[参加抽奖] 房间ID：") + parts[1] + gbk(" 轮数ID：") + parts[2] + gbk(" 礼物名称：") + name
                              : gbk("[警告] 抽奖未知错误，code：") + code;
            FUZZ_CHECK(line_taken == (log.find(line) != std::string::npos));
            FUZZ_CHECK(g_in_black_room.load() == (code == "400" ? 1 : 0));
        }
    }
    for (const fixture::RecordedRequest& join : joins) {
        FUZZ_CHECK(join.method() == "POST");
        FUZZ_CHECK(join.target() == (guard ? "/xlive/lottery-interface/v3/guard/join"
                                           : "/xlive/lottery-interface/v3/smalltv/Join"));
        const std::vector<std::pair<std::string, std::string>> expected =
            guard ? std::vector<std::pair<std::string, std::string>>{{"id", parts[2]}, {"roomid", parts[1]},
                                                                    {"type", "guard"}, {"csrf_token", "tok"},
                                                                    {"csrf", "tok"}, {"visit_id", ""}}
                  : std::vector<std::pair<std::string, std::string>>{{"roomid", parts[1]}, {"raffleId", parts[2]},
                                                                    {"type", "Gift"}, {"csrf_token", "tok"},
                                                                    {"csrf", "tok"}, {"visit_id", ""}};
        FUZZ_CHECK(form_fields(join.body) == expected);
        FUZZ_CHECK(join.header("Cookie") == "SESSDATA=abc");
    }
    return 0;
}
