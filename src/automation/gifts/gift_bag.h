// The gift bag window: the gifts the account holds in its live-site bag, one row per bag
// entry, with the latiao count in the title. It also hosts the sending buttons and the
// auto-send switch and timer (gifts/gift_send.h).
//
// The list view shows the gift bag row lists (g_gift_bag_rows). A fill takes a generation
// number when it starts, reads its reply into rows of its own and hands them to the UI
// thread, which swaps them in whole with the view, the total and the title, but only while
// that fill is the latest one started and its window is still open: the view always shows
// exactly one reply's rows, the newest, and a worker never touches a widget.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QPointer>

#include "common/text.h"
#include "platform/window_model.h"
#include "platform/timer.h"
#include "shell/globals.h"

// The gift bag window's controls by role.
struct GiftBagRole {
    static constexpr ControlRole refresh_bag_button{"refresh_bag_button"};
    static constexpr ControlRole autosend_button{"autosend_button"};
    static constexpr ControlRole send_selected_button{"send_selected_button"};
    static constexpr ControlRole send_all_button{"send_all_button"};
    static constexpr ControlRole send_game_centre_button{"send_game_centre_button"};
    static constexpr ControlRole close_bag_button{"close_bag_button"};
    static constexpr ControlRole send_are_you_ok_button{"send_are_you_ok_button"};
    static constexpr ControlRole send_support_towel_button{"send_support_towel_button"};
    static constexpr ControlRole send_latiao_by_silver_button{"send_latiao_by_silver_button"};
    static constexpr ControlRole gift_bag_list{"gift_bag_list"};
};

// One entry of the bag. The ids and the count go back to the site and stay as read; the name
// and the corner mark are only shown, and are kept as shown (web/json_text.h).
struct GiftBagRow {
    Text bag_id, gift_id, gift_name, gift_num, corner_mark;
};

constexpr const char* kGiftBagWindowName = "GiftBagWindow";
constexpr const char* kGiftBagTitle = "礼物背包v2";
constexpr const char* kCloseWindowCaption = "关闭界面";
constexpr const char* kHideWindowCaption = "隐藏界面";
constexpr int kAutosendPeriodMs = 1800000;

// The remark column's text for a gift name ("" for most gifts).
Text gift_bag_remark(const Text& gift_name);
// The entries of a bag reply in reply order, each read from its own object; a field an entry
// lacks reads as "" (gifts/reply_entries.h).
std::vector<GiftBagRow> read_gift_bag_reply(const Text& reply);
// Sum of the counts of the rows named exactly "辣条", saturating at the 64-bit maximum.
long long latiao_total_of(const std::vector<GiftBagRow>& rows);
// The row's count as a number (one sent as a string counts too).
long long gift_count_of(const GiftBagRow& row);
// A row lacking its bag id or gift id is shown, but never sent: the site could only refuse it.
bool gift_row_sendable(const GiftBagRow& row);
// The rows the list view shows now (a copy of the row lists).
std::vector<GiftBagRow> gift_bag_rows();

class GiftBagWindow : public WindowModel {
public:
    // The model holds a timer of the UI thread, so it is made there and freed there whoever
    // lets it go last.
    static std::shared_ptr<GiftBagWindow> make();
    ~GiftBagWindow();
    GiftBagWindow(const GiftBagWindow&) = delete;
    GiftBagWindow& operator=(const GiftBagWindow&) = delete;

    // The window itself: its caption is the title, its enabled state the window's.
    Control& frame() { return frame_; }
    // The list view, and its way to show the rows and the selection anew (UI thread); its
    // frame sets them.
    QObject* list_view() const { return list_view_.data(); }
    void set_list_view(QObject* list, std::function<void()> render);

    Timer autosend_timer;

    // The selected row of the list view (1-based), none when no row is selected.
    std::optional<std::size_t> selected_row() const;
    void select_row(std::optional<std::size_t> row);
    // The user's selection, reported by the list view (UI thread).
    void selected_in_view(std::optional<std::size_t> row);
    // The program's row that is selected now, all its fields at once (UI thread).
    std::optional<GiftBagRow> selected_entry() const;
    // Replaces the row lists and the view whole; the selection goes (UI thread).
    void show_rows(const std::vector<GiftBagRow>& rows);

    // Handlers (UI thread).
    void on_gift_bag_window_created();
    bool on_gift_bag_window_closing();
    void on_gift_bag_refresh_clicked();
    void on_gift_bag_close_clicked();
    void on_gift_bag_send_game_centre_clicked() {}
    void on_gift_bag_send_are_you_ok_clicked() {}
    void on_gift_bag_send_support_towel_clicked() {}
    void on_gift_bag_send_latiao_by_silver_clicked() {}

private:
    GiftBagWindow();
    void connect_handlers();
    void render_list();

    Control frame_;
    mutable std::mutex mutex_;
    std::optional<std::size_t> selected_;
    QPointer<QObject> list_view_;
    std::function<void()> render_list_;
    std::weak_ptr<GiftBagWindow> self_;
};

// The open gift bag window, or null; callable from any thread. Its frame sets it; it is
// forgotten as the window goes (its close button, or its frame being destroyed).
OpenWindow<GiftBagWindow>& gift_bag_windows();
std::shared_ptr<GiftBagWindow> open_gift_bag_window();

// Empties the rows, requests the bag and refills the rows, the latiao total, the title and
// the refresh button; blocks until the request ends. Returns the rows its reply held, also
// when a later fill or the window's end meanwhile dropped them from the window.
std::vector<GiftBagRow> fill_gift_bag();
void fetch_gift_bag();
// The same fill on a detached worker; its generation is taken at once, on the caller's thread.
void fetch_gift_bag_thread();
// Fills that have ended, applied or dropped, once their last step ran on the UI thread.
std::size_t gift_bag_fills_ended();
// The main window's gift bag button.
void on_gift_bag_clicked();

// Start-up with the auto-send on: the window is made (and arms its timer) but never shown
// until the user opens it.
void load_gift_bag_window_hidden();

// Connects the main window's button.
void install_gift_bag_button();
