// Fan medals: the window that lists the account's medals on the live site (one per
// streamer, with level and intimacy progress) and wears the one the user selects.
//
// Every reset (the window created, the refresh button, after wearing) empties the ten medal
// lists and the list view and starts a worker that fetches the first page and fills both.
// A reset made while a fetch runs retires that fetch: its reply is dropped, so the lists
// and rows only ever come from one reply.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "automation/gifts/medal_list.h"
#include "platform/control.h"

class QWidget;

// The columns of the list view, in order.
constexpr std::size_t kMedalColumnCount = 8;

class MedalWindow : public std::enable_shared_from_this<MedalWindow> {
public:
    // Controls by role: "medal_list" (its presses), "medal_refresh_button", "medal_wear_button".
    MedalWindow();
    MedalWindow(const MedalWindow&) = delete;
    MedalWindow& operator=(const MedalWindow&) = delete;
    ~MedalWindow();

    Control& control(const std::string& role);
    ListRows& rows() { return rows_; }
    QWidget* view() const;

    // Handlers (UI thread).
    void on_medal_window_created();
    void on_medal_refresh_clicked();
    void on_medal_list_pressed();
    void on_medal_wear_clicked();

    // Makes the window's widgets; the window (its controls and rows) lives as long as they do.
    static QWidget* build_view(const std::shared_ptr<MedalWindow>& window);

private:
    void reset();

    std::map<std::string, std::unique_ptr<Control>> controls_;
    ListRows rows_;
    QPointer<QWidget> view_;
    std::atomic<int> wearing_{0};
};

// The reset's worker and the fetch it runs. reset_number identifies the reset that started
// it; a fetch whose reset is no longer the latest changes nothing.
void fetch_fan_medals_thread(std::shared_ptr<MedalWindow> window, std::uint64_t reset_number);
void fetch_fan_medals(MedalWindow& window, std::uint64_t reset_number);

// Fetches that have ended, retired ones included (for waiting on workers).
std::size_t finished_medal_fetches();

// The open medal window, or null.
std::shared_ptr<MedalWindow> open_medal_window();
// Called by the window's frame as it goes.
void forget_medal_window(const MedalWindow* window);
// Makes the window and its widgets and runs its created handler (UI thread).
QWidget* create_medal_window();

// Registers "MedalWindow" with the window registry.
void install_medals();
