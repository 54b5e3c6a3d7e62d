// The room heartbeat: while it is on, the live site is told about every five minutes that
// the account is online on a pc client and on a mobile client. Its switch lives in the
// function centre, its one-second countdown on the main window's heartbeat_timer and its
// status panel on the main page. Everything here runs on the UI thread.
#pragma once

class FunctionCentreWindow;

// Handler of the function centre's heartbeat_button: its caption decides on or off.
void toggle_room_heartbeat(FunctionCentreWindow& window);

// Handler of heartbeat_timer (one second): counts down from 300 and beats on the tick after 0,
// so a beat comes every 301 ticks.
void on_heartbeat_timer_tick();

// One beat: both state labels "Hearting", the pc heartbeat (the feed heartbeat after it when
// with_feed), the mobile heartbeat, then each label "OK" or "ERROR" by its reply's code with
// the error line behind log_tag. The decoded replies and their codes are kept in
// g_heartbeat_pc_reply / g_heartbeat_mobile_reply / g_heartbeat_pc_code /
// g_heartbeat_mobile_code. Beats never nest: while another beat's requests run, this one
// only shows "Hearting" and sends nothing. False when the heartbeat was switched off while
// the requests ran: the labels then stay as the switch left them, nothing is logged and the
// caller leaves the countdown alone.
bool beat_room_heartbeat(bool with_feed, const char* log_tag);

// The start-up form of switching on, for a saved "heart" = "1": sets the flag, beats with the
// untagged lines, then starts the countdown at 300. No caption, no key, no start line.
void start_saved_room_heartbeat();

// Connects the switch and the timer handler to their hooks.
void install_heartbeat();
