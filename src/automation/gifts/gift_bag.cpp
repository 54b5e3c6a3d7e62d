/*
 * Reads the gift bag into rows and shows them in the one window model tracked by gift_bag_windows.
 * Each fill takes a generation and the open window in start_fill, on the calling thread, then
 * fetches and parses in finish_fill. Its clearing step and its showing step run on the UI thread
 * only while it is the latest fill and its window is still open. Rows live in g_gift_bag_rows as
 * parallel field lists, converted to and from GiftBagRow through the kBagFields member pointers.
 */
#include "automation/gifts/gift_bag.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>

#include "automation/gifts/gift_send.h"
#include "automation/gifts/reply_entries.h"
#include "automation/site_request.h"
#include "automation/task_switch.h"
#include "common/addresses.h"
#include "common/settings_file.h"
#include "platform/ui_thread.h"
#include "shell/main_window.h"
#include "shell/window_registry.h"
#include "web/json_text.h"

namespace {

// The gift name counted by latiao_total_of.
constexpr const char* kLatiao = "辣条";

// Links a row field, its parallel list and the markers around it in the reply.
struct BagField {
    Text GiftBagRow::*cell;
    RowList GiftBagRows::*list;
    EntryField markers;
};
// The fields of an entry, the bag id (the key) first.
const BagField kBagFields[] = {
    {&GiftBagRow::bag_id, &GiftBagRows::bag_ids, {"bag_id\":", ","}},
    {&GiftBagRow::gift_id, &GiftBagRows::gift_ids, {"gift_id\":", ","}},
    {&GiftBagRow::gift_name, &GiftBagRows::gift_names, {"gift_name\":\"", "\""}},
    {&GiftBagRow::gift_num, &GiftBagRows::gift_nums, {"gift_num\":", ","}},
    {&GiftBagRow::corner_mark, &GiftBagRows::corner_marks, {"corner_mark\":\"", "\""}},
};

struct ButtonHandler {
    ControlRole role;
    void (GiftBagWindow::*handler)();
};
const ButtonHandler kOwnButtons[] = {
    {GiftBagRole::refresh_bag_button, &GiftBagWindow::on_gift_bag_refresh_clicked},
    {GiftBagRole::close_bag_button, &GiftBagWindow::on_gift_bag_close_clicked},
    {GiftBagRole::send_game_centre_button, &GiftBagWindow::on_gift_bag_send_game_centre_clicked},
    {GiftBagRole::send_are_you_ok_button, &GiftBagWindow::on_gift_bag_send_are_you_ok_clicked},
    {GiftBagRole::send_support_towel_button, &GiftBagWindow::on_gift_bag_send_support_towel_clicked},
    {GiftBagRole::send_latiao_by_silver_button, &GiftBagWindow::on_gift_bag_send_latiao_by_silver_clicked},
};
struct SendHandler {
    ControlRole role;
    void (*handler)();
};
// Free send functions, gated on the frame's enabled state like the window's own handlers.
const SendHandler kSendButtons[] = {
    {GiftBagRole::autosend_button, toggle_expiring_gift_autosend},
    {GiftBagRole::send_selected_button, on_gift_bag_send_selected_clicked},
    {GiftBagRole::send_all_button, on_gift_bag_send_all_clicked},
};
// The close button's caption later tells closing apart from hiding.
const std::pair<ControlRole, const char*> kButtonCaptions[] = {
    {GiftBagRole::refresh_bag_button, "刷新背包"},
    {GiftBagRole::autosend_button, "开启快过期礼物自动赠送"},
    {GiftBagRole::send_selected_button, "选中赠送"},
    {GiftBagRole::send_all_button, "全部赠送"},
    {GiftBagRole::send_game_centre_button, "赠送游戏中心"},
    {GiftBagRole::close_bag_button, kCloseWindowCaption},
    {GiftBagRole::send_are_you_ok_button, "赠送are you ok"},
    {GiftBagRole::send_support_towel_button, "赠送应援巾"},
    {GiftBagRole::send_latiao_by_silver_button, "用银瓜子送辣条"},
};


// Takes long long, so a total above INT_MAX shows in full.
Text title_with_total(long long total) { return Text(kGiftBagTitle) + " 共有辣条 " + int_to_text(total) + " 个"; }

// Element n of a list, or "" past its end.
const Text& element(const RowList& list, std::size_t n) {
    // Static, so the returned reference outlives the call.
    static const Text empty;
    return n <= list.size() ? list.at(n) : empty;
}

std::vector<GiftBagRow> rows_of(const GiftBagRows& lists) {
    // One row per bag id. List positions run from 1, so position n fills rows[n - 1]; a shorter
    // list leaves "" in that field.
    std::vector<GiftBagRow> rows(lists.bag_ids.size());
    for (std::size_t n = 1; n <= rows.size(); ++n)
        for (const BagField& f : kBagFields) rows[n - 1].*f.cell = element(lists.*f.list, n);
    return rows;
}

GiftBagRows lists_of(const std::vector<GiftBagRow>& rows) {
    // The inverse of rows_of. Each row appends its five fields to the matching lists in kBagFields
    // order, so every list ends up the same length as rows.
    GiftBagRows lists;
    for (const GiftBagRow& row : rows)
        for (const BagField& f : kBagFields) (lists.*f.list).append(row.*f.cell);
    return lists;
}

// ---- fills and their generations ----

std::atomic<std::uint64_t> g_latest_fill{0};
// Counts fills whose last UI step has run, whether or not that step changed anything.
std::atomic<std::size_t> g_fills_ended{0};

// What a fill must still match when its steps run.
struct FillTicket {
    std::uint64_t generation;
    std::weak_ptr<GiftBagWindow> window;  // the window open when the fill started
};

// Runs a step of a fill on the UI thread, only while that fill is the latest started and its
// window is still the open one; a superseded fill or one that outlived its window changes nothing.
void apply_if_current(const FillTicket& ticket, std::function<void(GiftBagWindow&)> step, bool last) {
    // Three checks run on the UI thread: the window still exists, it is the one open now, and no
    // later fill has started. For example, after fill 1 and then a refresh's fill 2, a late reply
    // for fill 1 is dropped.
    run_on_ui([ticket, step = std::move(step), last] {
        std::shared_ptr<GiftBagWindow> window = ticket.window.lock();
        if (window && window == open_gift_bag_window() && ticket.generation == g_latest_fill.load()) step(*window);
        // Counted even when the step was skipped, so every ended fill is counted.
        if (last) g_fills_ended.fetch_add(1);
    });
}

FillTicket start_fill() {
    // The pre-increment gives each fill a new generation, taken on the caller's thread before any
    // worker starts.
    FillTicket ticket{++g_latest_fill, open_gift_bag_window()};
    apply_if_current(ticket, [](GiftBagWindow& window) {
        // The clearing step also zeroes the total, but only for the current fill.
        window.show_rows({});
        g_latiao_total.store(0);
    }, false);
    return ticket;
}

std::vector<GiftBagRow> finish_fill(const FillTicket& ticket) {
    // Reply and rows sit behind shared pointers, so copies of the step share them instead of
    // copying them.
    auto reply = std::make_shared<const Text>(live_request("/xlive/web-room/v1/gift/bag_list").body);
    auto rows = std::make_shared<const std::vector<GiftBagRow>>(read_gift_bag_reply(*reply));
    const long long total = latiao_total_of(*rows);
    apply_if_current(ticket, [reply, rows, total](GiftBagWindow& window) {
        g_bag_reply.set(*reply);
        window.show_rows(*rows);
        g_latiao_total.store(total);
        window.control(GiftBagRole::refresh_bag_button).set_enabled(true);
        window.frame().set_caption(title_with_total(total));
    }, true);
    // Returns the parsed rows even when the step was dropped.
    return *rows;
}

}  // namespace

// A fixed remark for two gift names; any other name gets empty text.
Text gift_bag_remark(const Text& gift_name) {
    if (gift_name == "小拳拳") return "哔哩哔哩活动礼物";
    if (gift_name == kLatiao) return "辣条是流行于哔哩哔哩的坊间美食，可以直接食用，也能用来打赌。";
    return {};
}

std::vector<GiftBagRow> read_gift_bag_reply(const Text& reply) {
    // Built once in kBagFields order, so entry[f] lines up with kBagFields[f].
    static const std::vector<EntryField> markers = [] {
        std::vector<EntryField> m;
        for (const BagField& f : kBagFields) m.push_back(f.markers);
        return m;
    }();
    std::vector<GiftBagRow> rows;
    for (std::vector<Text>& entry : read_reply_entries(reply, markers)) {
        GiftBagRow& row = rows.emplace_back();
        for (std::size_t f = 0; f < std::size(kBagFields); ++f) row.*kBagFields[f].cell = std::move(entry[f]);
        // The two quoted fields are turned into their text by json_value_text. Ids and counts stay
        // raw until gift_count_of or gift_row_sendable reads them.
        row.gift_name = json_value_text(row.gift_name);
        row.corner_mark = json_value_text(row.corner_mark);
    }
    return rows;
}

// Sums the counts of kLatiao rows, saturating at LLONG_MAX; counts 3 and 5 give 8.
long long latiao_total_of(const std::vector<GiftBagRow>& rows) {
    long long total = 0;
    for (const GiftBagRow& row : rows) {
        if (row.gift_name != kLatiao) continue;
        const long long n = gift_count_of(row);
        total = n > LLONG_MAX - total ? LLONG_MAX : total + n;
    }
    return total;
}

// Decodes the raw count text, then converts it to a 64-bit number.
long long gift_count_of(const GiftBagRow& row) { return int64_from_text(json_value_text(row.gift_num)); }

// A row can be sent only when both ids decode to non-empty text.
bool gift_row_sendable(const GiftBagRow& row) {
    return !json_value_text(row.bag_id).empty() && !json_value_text(row.gift_id).empty();
}

std::vector<GiftBagRow> gift_bag_rows() {
    return g_gift_bag_rows.with([](const GiftBagRows& lists) { return rows_of(lists); });
}

// ---- the window model ----

GiftBagWindow::GiftBagWindow() : frame_(kGiftBagWindowName, kGiftBagTitle) {
    // Timer ticks run the auto-send; the period is set only when the saved setting turns auto-send
    // on.
    autosend_timer.set_handler(on_gift_bag_autosend_timer_tick);
    for (const auto& [role, caption] : kButtonCaptions) add(role, caption);
    add(GiftBagRole::gift_bag_list);
    connect_handlers();
}

GiftBagWindow::~GiftBagWindow() = default;

std::shared_ptr<GiftBagWindow> GiftBagWindow::make() {
    // The deleter runs delete on the UI thread, posting it there when the last owner lets go on
    // another thread. self_ lets posted renders hold the window weakly.
    std::shared_ptr<GiftBagWindow> window(new GiftBagWindow, [](GiftBagWindow* w) {
        if (is_ui_thread()) delete w;
        else post_to_ui([w] { delete w; });
    });
    window->self_ = window;
    return window;
}

void GiftBagWindow::set_list_view(QObject* list, std::function<void()> render) {
    list_view_ = list;
    render_list_ = std::move(render);
    // Renders at once, so a newly installed view shows the rows already stored.
    render_list();
}

void GiftBagWindow::render_list() {
    // Does nothing until a view has installed both its list and its render callback.
    if (list_view_ && render_list_) render_list_();
}

// Records a selection made in the view, without rendering again.
void GiftBagWindow::selected_in_view(std::optional<std::size_t> row) {
    std::lock_guard lock(mutex_);
    selected_ = row;
}

void GiftBagWindow::select_row(std::optional<std::size_t> row) {
    const std::size_t count = g_gift_bag_rows.with([](const GiftBagRows& g) { return g.bag_ids.size(); });
    // Selections run from 1 to the row count. Outside that range, for example row 0 or row 4 of 3,
    // the selection is cleared. The render then runs on the UI thread through the weak self_.
    if (row && (*row < 1 || *row > count)) row.reset();
    {
        std::lock_guard lock(mutex_);
        selected_ = row;
    }
    run_on_ui([weak = self_] {
        if (auto window = weak.lock()) window->render_list();
    });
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

std::optional<GiftBagRow> GiftBagWindow::selected_entry() const {
    const std::optional<std::size_t> row = selected_row();
    if (!row) return std::nullopt;
    const std::vector<GiftBagRow> rows = gift_bag_rows();
    // Rows may have shrunk since the selection was made; a row past the current count gives
    // nothing.
    if (*row > rows.size()) return std::nullopt;
    return rows[*row - 1];
}

void GiftBagWindow::show_rows(const std::vector<GiftBagRow>& rows) {
    // Stores the rows, drops a selection whose number may no longer fit, then renders.
    g_gift_bag_rows.set(lists_of(rows));
    {
        std::lock_guard lock(mutex_);
        selected_.reset();
    }
    render_list();
}

void GiftBagWindow::on_gift_bag_window_created() {
    show_rows({});
    if (read_setting("tools", "autosend") == "1") {
        control(GiftBagRole::autosend_button).set_caption(task_switch(SwitchId::gift_auto_send).on_caption);
        control(GiftBagRole::close_bag_button).set_caption(kHideWindowCaption);
        g_autosend_room_id.set(read_setting("tools", "RoomID"));
        autosend_timer.set_period(kAutosendPeriodMs);
    }
    // start_fill runs here, before the worker starts, so this fill's generation is fixed when the
    // window is created.
    fetch_gift_bag_thread();
}

bool GiftBagWindow::on_gift_bag_window_closing() {
    // Clears the rows, forgets the window so running fills drop their steps, stops the timer and
    // returns true.
    show_rows({});
    // Gone at once for fills and clicks; the timer ends with the window.
    gift_bag_windows().forget(this);
    autosend_timer.set_period(0);
    return true;
}

void GiftBagWindow::on_gift_bag_refresh_clicked() {
    // The button stays disabled until the showing step of a current fill re-enables it; a
    // superseded fill leaves it as it is.
    control(GiftBagRole::refresh_bag_button).set_enabled(false);
    fetch_gift_bag_thread();
}

void GiftBagWindow::on_gift_bag_close_clicked() {
    WindowFrame* f = desktop_frame();
    // With the hide caption the frame only hides; the window stays registered and its timer keeps
    // running.
    if (control(GiftBagRole::close_bag_button).caption() != kCloseWindowCaption) {
        if (f) f->hide();
        return;
    }
    // Gone at once for everyone else; the frame itself goes once this click has returned.
    gift_bag_windows().forget(this);
    autosend_timer.set_period(0);
    if (f) f->discard();
}

// One OpenWindow for the process, made on first use.
OpenWindow<GiftBagWindow>& gift_bag_windows() {
    static OpenWindow<GiftBagWindow> open;
    return open;
}

std::shared_ptr<GiftBagWindow> open_gift_bag_window() { return gift_bag_windows().get(); }

// ---- fetching ----

std::vector<GiftBagRow> fill_gift_bag() { return finish_fill(start_fill()); }

// Fills on the calling thread and drops the returned rows.
void fetch_gift_bag() { fill_gift_bag(); }

void fetch_gift_bag_thread() {
    // The capture's start_fill() runs on the calling thread; only finish_fill runs detached.
    start_detached([ticket = start_fill()] { finish_fill(ticket); });
}

// The number of fills whose last UI-thread step has run.
std::size_t gift_bag_fills_ended() { return g_fills_ended.load(); }

void on_gift_bag_clicked() {
    // Made whenever it does not exist, also while the auto-send is on; an existing one is
    // restored, shown, raised and activated.
    if (std::shared_ptr<GiftBagWindow> window = open_gift_bag_window())
        if (WindowFrame* f = window->desktop_frame()) f->bring_back();
    load_window(kGiftBagWindowName);
}

void load_gift_bag_window_hidden() { load_window_hidden(kGiftBagWindowName); }

// Binds the main window's gift bag button click to on_gift_bag_clicked.
void install_gift_bag_button() { main_window().hooks().on(MainRole::gift_bag_button, ControlEvent::Clicked, on_gift_bag_clicked); }
