/*
 * Fetches the gift bag, splits the reply into five parallel field lists, and shows them as rows in
 * a window model that one process-wide weak pointer marks as open. Creating the window registers
 * it before its created handler runs; that handler clears the rows and starts a detached fetch.
 * The fetch clears, requests and parses, and stores the lists and total only if the same window is
 * still open. Workers reach the view through rows_changed, which renders at once on the UI thread
 * or posts one render per burst.
 */
#include "automation/gift_bag.h"
#include "automation/site_request.h"

#include <QWidget>

#include <climits>

#include "automation/gift_send.h"
#include "automation/task_switch.h"
#include "common/addresses.h"
#include "common/fatal.h"
#include "common/settings_file.h"
#include "platform/ui_thread.h"
#include "shell/main_window.h"
#include "shell/window_registry.h"
#include "web/decode.h"
#include "web/fields.h"
#include "web/http_request.h"

namespace {

// The gift name whose counts make up the total in the window title.
constexpr const char* kLatiao = "辣条";

// Pairs a member pointer to one of the five lists with the text that opens and closes its field in
// the reply.
struct ListMarkers {
    RowList GiftBagRows::*list;
    const char* left;
    const char* right;
};
// Read in this order, each list from every match in the reply.
const ListMarkers kListMarkers[] = {
    {&GiftBagRows::bag_ids, "bag_id\":", ","},
    {&GiftBagRows::gift_ids, "gift_id\":", ","},
    {&GiftBagRows::gift_names, "gift_name\":\"", "\""},
    {&GiftBagRows::gift_nums, "gift_num\":", ","},
    {&GiftBagRows::corner_marks, "corner_mark\":\"", "\""},
};

struct ButtonHandler {
    const char* role;
    void (GiftBagWindow::*handler)();
};
// Window handlers, run only while the frame is enabled.
const ButtonHandler kOwnButtons[] = {
    {"refresh_bag_button", &GiftBagWindow::on_gift_bag_refresh_clicked},
    {"close_bag_button", &GiftBagWindow::on_gift_bag_close_clicked},
    {"send_game_centre_button", &GiftBagWindow::on_gift_bag_send_game_centre_clicked},
    {"send_are_you_ok_button", &GiftBagWindow::on_gift_bag_send_are_you_ok_clicked},
    {"send_support_towel_button", &GiftBagWindow::on_gift_bag_send_support_towel_clicked},
    {"send_latiao_by_silver_button", &GiftBagWindow::on_gift_bag_send_latiao_by_silver_clicked},
};
struct SendHandler {
    const char* role;
    void (*handler)();
};
// Free functions of the send module, gated on the frame's enabled state like the window's own
// handlers.
const SendHandler kSendButtons[] = {
    {"autosend_button", toggle_expiring_gift_autosend},
    {"send_selected_button", on_gift_bag_send_selected_clicked},
    {"send_all_button", on_gift_bag_send_all_clicked},
};
// Each role's control is made with this caption in the constructor. The close button's caption
// later tells closing apart from hiding.
const std::pair<const char*, const char*> kButtonCaptions[] = {
    {"refresh_bag_button", "刷新背包"},
    {"autosend_button", "开启快过期礼物自动赠送"},
    {"send_selected_button", "选中赠送"},
    {"send_all_button", "全部赠送"},
    {"send_game_centre_button", "赠送游戏中心"},
    {"close_bag_button", kCloseWindowCaption},
    {"send_are_you_ok_button", "赠送are you ok"},
    {"send_support_towel_button", "赠送应援巾"},
    {"send_latiao_by_silver_button", "用银瓜子送辣条"},
};

// Guards g_open, which worker threads read through open_gift_bag_window while the UI thread sets
// and resets it.
std::mutex g_open_mutex;
// Weak, so it never keeps a window alive; the window's shared owners decide its lifetime.
std::weak_ptr<GiftBagWindow> g_open;


// For example, a total of 8 gives the title followed by " 共有辣条 8 个".
Text title_with_total(int total) { return Text(kGiftBagTitle) + " 共有辣条 " + int_to_text(total) + " 个"; }

// Builds one row per bag id, taking element n of each list for positions 1 to size. Lists from
// read_gift_bag_lists all have the same length, so every at(n) stays in range.
std::vector<GiftBagRow> rows_of(const GiftBagRows& lists) {
    std::vector<GiftBagRow> rows;
    rows.reserve(lists.bag_ids.size());
    for (std::size_t n = 1; n <= lists.bag_ids.size(); ++n)
        rows.push_back(GiftBagRow{lists.bag_ids.at(n), lists.gift_ids.at(n), lists.gift_names.at(n),
                                  lists.gift_nums.at(n), lists.corner_marks.at(n)});
    return rows;
}

}  // namespace

// Clears g_open only while it still points at this window, so closing an old window cannot forget
// a newer one. An expired pointer locks to null and is left alone.
void forget_gift_bag_window(const GiftBagWindow* window) {
    std::lock_guard lock(g_open_mutex);
    if (g_open.lock().get() == window) g_open.reset();
}

// A fixed remark for two gift names; any other name gets empty text.
Text gift_bag_remark(const Text& gift_name) {
    if (gift_name == "小拳拳") return "哔哩哔哩活动礼物";
    if (gift_name == kLatiao) return "辣条是流行于哔哩哔哩的坊间美食，可以直接食用，也能用来打赌。";
    return {};
}

GiftBagRows read_gift_bag_lists(const Text& reply) {
    GiftBagRows lists;
    // Each list is filled from every match of its left and right markers across the whole reply.
    for (const ListMarkers& m : kListMarkers) {
        Text left = m.left, right = m.right;
        extract_between_regex(reply, left, right, 1, lists.*m.list);
    }
    // Fields are paired by position only: with a field missing from one entry, or a marker
    // found outside the entries, every later row would mix entries. Such a reply is refused.
    const std::size_t count = lists.bag_ids.size();
    // For example, three bag ids but two corner marks return empty lists, so the window shows no
    // rows.
    for (const ListMarkers& m : kListMarkers)
        if ((lists.*m.list).size() != count) return GiftBagRows{};
    return lists;
}

// Sums gift_num over kLatiao rows, saturating. Rows of 3 and 5 give 8. A sum past LLONG_MAX stays
// there, and the result is capped at INT_MAX for the int return.
int latiao_total_of(const std::vector<GiftBagRow>& rows) {
    long long total = 0;
    for (const GiftBagRow& row : rows) {
        if (row.gift_name != kLatiao) continue;
        const long long n = int_from_text(row.gift_num);
        total = n > LLONG_MAX - total ? LLONG_MAX : total + n;
    }
    return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

// Builds the rows inside g_gift_bag_rows.with and returns them by value, a copy that later fills
// do not alter.
std::vector<GiftBagRow> gift_bag_rows() {
    return g_gift_bag_rows.with([](const GiftBagRows& lists) { return rows_of(lists); });
}

// ---- the window model ----

GiftBagWindow::GiftBagWindow() : frame_(kGiftBagWindowName, kGiftBagTitle) {
    // Timer ticks run the auto-send; the period is set only when the saved setting turns auto-send
    // on.
    autosend_timer.set_handler(on_gift_bag_autosend_timer_tick);
    // Controls come from the caption table plus the caption-less list; connect_handlers needs all
    // of them present.
    for (const auto& [role, caption] : kButtonCaptions) controls_[role] = std::make_unique<Control>(role, caption);
    controls_["gift_bag_list"] = std::make_unique<Control>("gift_bag_list");
    connect_handlers();
}

GiftBagWindow::~GiftBagWindow() = default;

Control& GiftBagWindow::control(const std::string& role) {
    auto it = controls_.find(role);
    // An unknown role goes to runtime_fatal with code 3 and the role name.
    if (it == controls_.end()) runtime_fatal(3, "unknown control " + role);
    return *it->second;
}

void GiftBagWindow::connect_handlers() {
    // A disabled window takes no clicks, also where a click is fired without its widget.
    for (const ButtonHandler& b : kOwnButtons)
        control(b.role).on(ControlEvent::Clicked, [this, h = b.handler] {
            if (frame_.enabled()) (this->*h)();
        });
    for (const SendHandler& b : kSendButtons)
        control(b.role).on(ControlEvent::Clicked, [this, h = b.handler] {
            if (frame_.enabled()) h();
        });
}

std::optional<std::size_t> GiftBagWindow::selected_row() const {
    std::lock_guard lock(mutex_);
    return selected_;
}

// Empties the shared lists, then refreshes the view through rows_changed.
void GiftBagWindow::empty_rows() {
    g_gift_bag_rows.set(GiftBagRows{});
    rows_changed();
}

void GiftBagWindow::rows_changed() {
    {
        std::lock_guard lock(mutex_);
        // Any selection is dropped first, since its row number may not fit the new lists.
        selected_.reset();
    }
    if (is_ui_thread()) {
        render_list();
        return;
    }
    // Bursts from workers coalesce: the view reads the latest rows when it runs.
    if (render_pending_.exchange(true)) return;
    // The weak self_ lets a posted render find the window already gone and do nothing.
    post_to_ui([weak = self_] {
        if (auto window = weak.lock()) window->render_list();
    });
}

// Starts empty. With the saved auto-send key at "1", it shows the switch on, turns the close
// button into hide, loads the room id and starts the timer. It then fetches in a detached thread.
void GiftBagWindow::on_gift_bag_window_created() {
    empty_rows();
    if (read_setting("tools", "autosend") == "1") {
        control("autosend_button").set_caption(task_switch(SwitchId::gift_auto_send).on_caption);
        control("close_bag_button").set_caption(kHideWindowCaption);
        g_autosend_room_id.set(read_setting("tools", "RoomID"));
        autosend_timer.set_period(kAutosendPeriodMs);
    }
    start_detached(fetch_gift_bag_thread);
}

// Clears the shared rows so no stale bag remains after the window closes, and returns true.
bool GiftBagWindow::on_gift_bag_window_closing() {
    empty_rows();
    return true;
}

void GiftBagWindow::on_gift_bag_refresh_clicked() {
    // The button stays disabled until a fill that finds this window still open re-enables it.
    control("refresh_bag_button").set_enabled(false);
    empty_rows();
    start_detached(fetch_gift_bag_thread);
}

void GiftBagWindow::on_gift_bag_close_clicked() {
    QWidget* w = view();
    // With the hide caption, set while auto-send is on, the window only hides and its timer keeps
    // running.
    if (control("close_bag_button").caption() != kCloseWindowCaption) {
        if (w) w->hide();
        return;
    }
    // Gone at once for everyone else; the frame itself goes once this click has returned.
    forget_gift_bag_window(this);
    // The timer's period goes to 0 before the view is hidden and handed to deleteLater.
    autosend_timer.set_period(0);
    if (w) {
        w->hide();
        w->deleteLater();
    }
}

// Null when no window is registered or the registered one has been destroyed.
std::shared_ptr<GiftBagWindow> open_gift_bag_window() {
    std::lock_guard lock(g_open_mutex);
    return g_open.lock();
}

QWidget* create_gift_bag_window() {
    // The model holds a timer of the UI thread, so it is freed there whoever lets it go last.
    std::shared_ptr<GiftBagWindow> window(new GiftBagWindow, [](GiftBagWindow* w) {
        if (is_ui_thread()) delete w;
        else post_to_ui([w] { delete w; });
    });
    // self_ is set before build_view and before any posted render, which capture it weakly.
    window->self_ = window;
    QWidget* view = GiftBagWindow::build_view(window);
    {
        std::lock_guard lock(g_open_mutex);
        g_open = window;
    }
    window->on_gift_bag_window_created();
    return view;
}

// ---- fetching ----

std::vector<GiftBagRow> fill_gift_bag() {
    // Kept so the fill can check, after the request, that the same window is still open.
    std::shared_ptr<GiftBagWindow> window = open_gift_bag_window();
    if (window) window->empty_rows();
    else g_gift_bag_rows.set(GiftBagRows{});
    g_latiao_total.store(0);

    // A blocking request; the window may close or be replaced while it runs.
    const Text reply = site_request(addresses().live_api + "/xlive/web-room/v1/gift/bag_list");
    // The raw reply is stored even when the rows are later thrown away.
    g_bag_reply.set(reply);
    GiftBagRows lists = read_gift_bag_lists(reply);
    std::vector<GiftBagRow> rows = rows_of(lists);
    const int total = latiao_total_of(rows);

    // The window this fill was for went away meanwhile: its rows have no place to go.
    if (open_gift_bag_window() != window) return {};
    // Fills never interleave: each replaces the lists whole, so the last to end holds.
    g_gift_bag_rows.set(std::move(lists));
    // The total is published only together with its lists.
    g_latiao_total.store(total);
    if (window) {
        window->rows_changed();
        // Re-enables the button that a refresh click disabled.
        window->control("refresh_bag_button").set_enabled(true);
        window->frame().set_caption(title_with_total(total));
    }
    return rows;
}

// Both functions run the fill on the calling thread and drop its rows; the thread version is the
// one handed to start_detached.
void fetch_gift_bag() { fill_gift_bag(); }

void fetch_gift_bag_thread() { fetch_gift_bag(); }

void on_gift_bag_clicked() {
    if (std::shared_ptr<GiftBagWindow> window = open_gift_bag_window()) {
        if (QWidget* w = window->view()) {
            // Clears only the minimized bit of the window state, so show() restores the window.
            // With the auto-send flag at 1, nothing more is done.
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
            w->show();
        }
        if (g_autosend_enabled.load() == 1) return;
    }
    // Also while the auto-send is on: a window closed from its frame is made anew.
    load_window(kGiftBagWindowName);
}

void load_gift_bag_window_hidden() {
    // The hide applies to whichever window is open after loading, including one that existed
    // before the call.
    load_window(kGiftBagWindowName);
    if (std::shared_ptr<GiftBagWindow> window = open_gift_bag_window())
        if (QWidget* w = window->view()) w->hide();
}

void install_gift_bag() {
    // Makes create_gift_bag_window the factory for the window name. Binds the main window's gift
    // bag button to on_gift_bag_clicked, replacing any handler already there.
    register_window(kGiftBagWindowName, create_gift_bag_window);
    main_window().hooks().control_events[{"gift_bag_button", ControlEvent::Clicked}] = on_gift_bag_clicked;
}
