// The medal list request and the wear request, and the reset that ties the ten medal lists
// to the list view.
#include <atomic>

#include "automation/busy_guard.h"
#include "automation/gifts/medal_reply.h"
#include "automation/gifts/medal_window.h"
#include "automation/site_request.h"
#include "platform/ui_thread.h"
#include "shell/globals.h"
#include "web/json_text.h"

namespace {

// The latest reset; read and changed only under the lock of g_medal_rows.
std::uint64_t g_latest_reset = 0;
std::atomic<std::size_t> g_finished_fetches{0};

// Element i of a list as shown, or "" past its end.
Text element(const RowList& list, std::size_t i) { return i <= list.size() ? json_value_text(list.at(i)) : Text(); }

// The id stays as read: the wear request sends it.
std::vector<ListRows::Row> rows_of(const MedalRows& m) {
    std::vector<ListRows::Row> rows;
    for (std::size_t i = 1; i <= m.medal_ids.size(); ++i) {
        rows.push_back({
            m.medal_ids.at(i),
            element(m.medal_names, i),
            element(m.medal_levels, i),
            "（" + element(m.medal_today_feeds, i) + "/" + element(m.medal_day_limits, i) + "）",
            "（" + element(m.medal_intimacy, i) + "/" + element(m.medal_next_intimacy, i) + "）",
            element(m.medal_target_names, i),
            element(m.medal_receive_times, i),
            element(m.medal_status, i) == "1" ? "√" : "",
        });
    }
    return rows;
}

}  // namespace

void MedalWindow::reset() {
    std::uint64_t reset_number = 0;
    g_medal_rows.with([&](MedalRows& m) {
        m = MedalRows{};
        reset_number = ++g_latest_reset;
        rows_.clear();
    });
    start_detached([window = shared_from_this(), reset_number] { fetch_fan_medals_thread(window, reset_number); });
}

void fetch_fan_medals_thread(std::shared_ptr<MedalWindow> window, std::uint64_t reset_number) {
    fetch_fan_medals(*window, reset_number);
}

void fetch_fan_medals(MedalWindow& window, std::uint64_t reset_number) {
    struct Finished {
        ~Finished() { g_finished_fetches.fetch_add(1); }
    } finished;
    Control& refresh = window.control(MedalRole::medal_refresh_button);
    // The button's state follows the latest fetch only: a retired one neither disables it
    // after the latest has ended nor enables it while the latest still runs.
    auto if_latest = [reset_number](auto&& fn) {
        return g_medal_rows.with([&](MedalRows& m) {
            if (reset_number != g_latest_reset) return false;
            fn(m);
            return true;
        });
    };
    if (!if_latest([&](MedalRows&) { refresh.set_enabled(false); })) return;

    const Text reply = live_request("/i/api/medal?page=1&pageSize=25").body;

    MedalRows medals = read_medal_reply(reply);
    std::vector<ListRows::Row> rows = rows_of(medals);
    if_latest([&](MedalRows& m) {
        g_medal_reply.set(reply);
        m = std::move(medals);
        window.rows().set_rows(std::move(rows));
        refresh.set_enabled(true);
    });
}

std::size_t finished_medal_fetches() { return g_finished_fetches.load(); }

void MedalWindow::on_medal_wear_clicked() {
    // A click served inside the wear's event pump would wear and reset again, and again.
    BusyGuard wearing(wearing_);
    if (!wearing.held()) return;
    auto keep = shared_from_this();  // the request pumps events; the window may close meanwhile
    const std::size_t selected = rows_.selected_row();
    if (selected != 0) {
        const Text id = rows_.cell(selected, 0);
        // The outcome shows in the refreshed list, so the reply is not read.
        if (is_site_id(id)) live_request("/i/ajaxWearFansMedal?medal_id=" + id);
    }
    reset();
}
