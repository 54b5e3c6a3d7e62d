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
#include "platform/window_model.h"

// The medal window's controls by role.
struct MedalRole {
    static constexpr ControlRole medal_list{"medal_list"};
    static constexpr ControlRole medal_refresh_button{"medal_refresh_button"};
    static constexpr ControlRole medal_wear_button{"medal_wear_button"};
};

// The columns of the list view, in order.
constexpr std::size_t kMedalColumnCount = 8;

class MedalWindow : public WindowModel, public std::enable_shared_from_this<MedalWindow> {
public:
    // The list's presses select; the refresh button resets; the wear button wears.
    MedalWindow();
    MedalWindow(const MedalWindow&) = delete;
    MedalWindow& operator=(const MedalWindow&) = delete;
    ~MedalWindow();

    ListRows& rows() { return rows_; }

    // Handlers (UI thread).
    void on_medal_window_created();
    void on_medal_refresh_clicked();
    void on_medal_list_pressed();
    void on_medal_wear_clicked();

private:
    void reset();

    ListRows rows_;
    std::atomic<int> wearing_{0};
};

// The reset's worker and the fetch it runs. reset_number identifies the reset that started
// it; a fetch whose reset is no longer the latest changes nothing.
void fetch_fan_medals_thread(std::shared_ptr<MedalWindow> window, std::uint64_t reset_number);
void fetch_fan_medals(MedalWindow& window, std::uint64_t reset_number);

// Fetches that have ended, retired ones included (for waiting on workers).
std::size_t finished_medal_fetches();

// The open medal window, or null; its frame sets and forgets it.
OpenWindow<MedalWindow>& medal_windows();
std::shared_ptr<MedalWindow> open_medal_window();
