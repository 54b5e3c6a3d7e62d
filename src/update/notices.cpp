#include "update/notices.h"

#include "automation/busy_guard.h"
#include "common/addresses.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "web/decode.h"
#include "web/maker_file.h"

void fetch_broadcast_label() {
    Bytes bytes = fetch_maker_file(MakerRoutine::kWininet, addresses().maker_second + "/vl/broadcast.txt");
    // The label shows text, which ends at a zero byte.
    Text text = bytes.substr(0, bytes.find('\0'));
    main_window().control(MainRole::broadcast_label).set_caption(utf8_to_gbk(text));
}

void fetch_notice() {
    // An update tick served inside this request's pump finds the fetch under way and leaves it.
    static std::atomic<int> fetching{0};
    BusyGuard busy(fetching);
    if (!busy.held()) return;
    Text reply = fetch_maker_file(MakerRoutine::kRequest, addresses().maker_first + "/vl/mistlantern_broad.txt");
    append_log_line("[ 公 告 ] " + decode_response_text(reply, true));
}

void install_notices() {
    startup_hooks().fetch_broadcast_label = fetch_broadcast_label;
    startup_hooks().fetch_notice = fetch_notice;
    main_window().hooks().fetch_notice = fetch_notice;
}
