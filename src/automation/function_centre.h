// The function centre: the one window where the user switches the account's tasks and the
// program's options on and off. Opened from the main page, destroyed by its own close
// button, so every opening makes it anew from its design captions and then sets the
// captions of the switches that are on from the settings file and the program-wide flags.
//
// It owns four program switches (auto login, start with the system, automatic update,
// silent start) and hosts the buttons of the task switches of other subsystems, which
// reach it through hooks they install; an empty hook leaves its button doing nothing.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "automation/function_centre_layout.h"
#include "platform/window_model.h"

class FunctionCentreWindow;

struct FunctionCentreHooks {
    // Run on the UI thread with the open window, whose button the handler reads and sets.
    using Handler = std::function<void(FunctionCentreWindow&)>;
    Handler toggle_room_heartbeat;
    Handler toggle_double_watch_reward;
    Handler toggle_main_site_sign_in;
    Handler toggle_daily_bag;
    Handler toggle_live_site_sign_in;
    Handler toggle_gift_lottery;
    Handler on_function_centre_silver_box_clicked;
    Handler toggle_silver_to_coin;
};

FunctionCentreHooks& function_centre_hooks();

class FunctionCentreWindow : public WindowModel {
public:
    FunctionCentreWindow();
    FunctionCentreWindow(const FunctionCentreWindow&) = delete;
    FunctionCentreWindow& operator=(const FunctionCentreWindow&) = delete;
    ~FunctionCentreWindow();

    // Handlers (UI thread).
    void on_function_centre_window_created();
    void on_function_centre_close_clicked();
    void on_function_centre_jury_clicked();
    void on_function_centre_lottery_settings_clicked();
    void on_function_centre_daily_coin_clicked() {}
    void toggle_auto_login();
    void toggle_autorun();
    void toggle_auto_update();
    void toggle_silent_start();

private:
    void connect_handlers();
};

// The open function centre, or null; callable from any thread. A worker that holds the
// result may write its controls even while the window closes. Its frame sets and forgets it.
OpenWindow<FunctionCentreWindow>& function_centres();
std::shared_ptr<FunctionCentreWindow> open_function_centre();

// The lottery settings window: a plain window whose controls are kept but never read; its
// created handler and its save button do nothing.
class LotterySettingsWindow : public WindowModel {
public:
    LotterySettingsWindow();
    LotterySettingsWindow(const LotterySettingsWindow&) = delete;
    LotterySettingsWindow& operator=(const LotterySettingsWindow&) = delete;
    ~LotterySettingsWindow();

    void on_lottery_settings_window_created() {}
    void on_lottery_settings_save_clicked() {}
};
