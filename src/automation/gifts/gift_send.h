// Sending bag gifts to the anchor of a live room: the selected row with a typed count, every
// row after a confirmation, and the nightly auto-send that the gift bag window's timer runs.
// Outcomes go to the log box; missing input to message boxes.
#pragma once
#include "automation/gifts/gift_bag.h"
#include "automation/site_request.h"
#include "common/text.h"

struct AnchorInfo {
    Text uid, name;  // either empty when the reply lacks it; the uid as read, the name as shown
};
// The anchor of a room (GET on the live API host); both empty when no reply came.
AnchorInfo look_up_anchor(const Text& room_id);
// Posts one bag entry to the anchor.
SiteAnswer send_bag_gift(const GiftBagRow& row, const Text& count, const Text& room_id, const Text& anchor_uid);
// The form body of a send. Every value taken from a reply, the session or the user (the uid and
// the csrf token too) is percent-encoded where it holds anything but letters, digits and
// "-._~", so no value can add a field of its own.
Text gift_send_body(const GiftBagRow& row, const Text& count, const Text& room_id, const Text& anchor_uid);

// Handlers of the gift bag window (UI thread).
void on_gift_bag_send_selected_clicked();
void on_gift_bag_send_all_clicked();
void toggle_expiring_gift_autosend();
void on_gift_bag_autosend_timer_tick();

// One auto-send pass; blocks until its last request ends.
void autosend_bag_gifts();
void autosend_bag_gifts_thread();
