// The gift-server message handler with any message, and any reply to the join it makes: the
// join the message's rule asks for and no other, its form body exactly its own fields, with
// the message's ids where they belong.
#include <QWidget>

#include <string>
#include <vector>

#include "automation/function_centre.h"
#include "automation/lottery/gift_lottery.h"
#include "automation/lottery/gift_server_limits.h"
#include "automation/lottery/guard_monitor.h"
#include "fuzz_support.h"
#include "reference.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"

namespace {

FuzzServer& site() {
    static auto* s = new FuzzServer;
    return *s;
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
    fuzz_use_hosts(site().base_url());
    install_function_centre();
    install_gift_lottery();
    replace_session("SESSDATA=abc", "tok");
    main_window().control("guard_monitor_button").fire(ControlEvent::Clicked);
    std::shared_ptr<GuardMonitorWindow> monitor = open_guard_monitor();
    if (!monitor) fuzz_fail("the guard monitor does not open", __FILE__, __LINE__);
    // Kept open but hidden: its model takes the lines all the same, and drawing them would
    // only load fonts (fontconfig keeps what it loads where the leak check cannot see it).
    if (QWidget* view = monitor->view()) view->hide();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> p = fuzz_parts(data, size, 2);
    site().set_replies(fixture::http_reply(200, "OK", {}, p[1]));
    g_in_black_room.store(0);
    reset_gift_server_limits();  // each input its own second: the budget never hides a join
    log_box().reset_for_tests();
    if (auto monitor = open_guard_monitor()) monitor->control("guard_monitor_output").set_caption("");

    on_gift_server_data_arrived(p[0]);

    // The join the message asks for: "ship|room|guard..." a guard's, "x|room|raffle|name" a
    // small TV's, each only with ids of plain numbers (at most 20 digits); nothing else joins.
    const std::vector<std::string> parts = ref::split(p[0], "|");
    auto id = [&parts](std::size_t i) { return i < parts.size() && parts[i].size() <= 20 && is_number(parts[i]); };
    const bool guard = p[0].compare(0, 4, "ship") == 0 && parts.size() >= 3 && id(1) && id(2);
    const bool small_tv = p[0].compare(0, 4, "ship") != 0 && parts.size() == 4 && id(1) && id(2);
    const std::vector<fixture::RecordedRequest> joins = site().server().requests();
    FUZZ_CHECK(joins.size() == (guard || small_tv ? 1u : 0u));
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
