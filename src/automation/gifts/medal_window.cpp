/*
 * Sets up the medal window's three controls and wires each one's event to a handler. Both the
 * created handler and the refresh click call reset, which clears the lists and starts a fetch.
 * medal_windows is a function-local static registry shared by every caller.
 */
#include "automation/gifts/medal_window.h"

MedalWindow::MedalWindow() {
    add(MedalRole::medal_list);
    add(MedalRole::medal_refresh_button, "刷新显示");
    add(MedalRole::medal_wear_button, "佩戴");
    // The wear button stays disabled until a list press leaves a row selected.
    control(MedalRole::medal_wear_button).set_enabled(false);
    control(MedalRole::medal_list).on(ControlEvent::LeftPressed, [this] { on_medal_list_pressed(); });
    control(MedalRole::medal_refresh_button).on(ControlEvent::Clicked, [this] { on_medal_refresh_clicked(); });
    control(MedalRole::medal_wear_button).on(ControlEvent::Clicked, [this] { on_medal_wear_clicked(); });
}

MedalWindow::~MedalWindow() = default;

void MedalWindow::on_medal_window_created() { reset(); }

void MedalWindow::on_medal_refresh_clicked() { reset(); }

// The list view fires the press after moving its selection, so this reads the row just chosen; 0
// means none and disables wearing.
void MedalWindow::on_medal_list_pressed() { control(MedalRole::medal_wear_button).set_enabled(rows_.selected_row() != 0); }

OpenWindow<MedalWindow>& medal_windows() {
    static OpenWindow<MedalWindow> open;
    return open;
}

std::shared_ptr<MedalWindow> open_medal_window() { return medal_windows().get(); }
