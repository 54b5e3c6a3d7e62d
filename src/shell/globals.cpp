/*
 * Defines the storage of the program-wide values declared in the header and the three routines
 * that reset them. Texts and grouped row lists live in Shared holders, and flags and counters live
 * in atomics. init_global_arrays gives the row-list groups fresh values. free_globals clears the
 * session, every text, the user profile except vip, and the row-list groups, and leaves every
 * atomic as it stands.
 */
#include "shell/globals.h"

SharedText g_version_text;
Flag g_build_number{0};
SessionCookie g_session_cookie;
// Holds no state: get() reads the token from g_session_cookie, so it always follows the last
// replace_session.
const CsrfToken g_csrf_token;
SharedText g_live_user_info_reply, g_space_myinfo_reply, g_nav_reply, g_space_notice_reply, g_space_upstat_reply,
    g_relation_stat_reply, g_room_info_reply, g_uid;
Shared<UserProfile> g_user_profile;
SharedText g_heartbeat_pc_reply, g_heartbeat_mobile_reply, g_heartbeat_pc_code, g_heartbeat_mobile_code;
SharedText g_sign_in_reply, g_sign_in_text, g_gift_server_text, g_version_check_text, g_update_info_text, g_update_url,
    g_sponsor_list_text, g_bag_reply, g_medal_reply;
SharedText g_jury_status_reply, g_jury_status_code, g_jury_apply_reply, g_jury_apply_code, g_jury_apply_message;
SharedText g_autosend_room_id, g_autosend_anchor_uid;
SharedText g_stopwatch_hours_text, g_stopwatch_minutes_text, g_stopwatch_seconds_text, g_stopwatch_ms_text;
Flag g_silver_to_coin_enabled{0}, g_daily_bag_enabled{0}, g_main_site_sign_in_enabled{0},
    g_live_site_sign_in_enabled{0}, g_double_watch_enabled{0}, g_room_heartbeat_enabled{0}, g_gift_lottery_enabled{0},
    g_in_black_room{0}, g_autosend_enabled{0}, g_auto_update_enabled{0}, g_auto_login_enabled{0},
    g_daily_run_done{0}, g_keep_command_box{0};
Flag g_autogift{0};
Flag g_user_info_busy{0}, g_gift_server_search_busy{0}, g_double_watch_busy{0};
Shared<FieldLists> g_field_lists;
Shared<GiftBagRows> g_gift_bag_rows;
Shared<MedalRows> g_medal_rows;
Flag g_gift_server_idle_checks{0}, g_heartbeat_countdown{0};
std::atomic<std::int64_t> g_latiao_total{0};
Flag g_download_resume_offset{0}, g_download_total{0}, g_download_elapsed_ms{0};
std::atomic<std::int64_t> g_download_received{0}, g_download_session_bytes{0};
std::atomic<std::uintptr_t> g_update_thread_handle{0};
std::atomic<std::int64_t> g_stopwatch_start_ms{0}, g_stopwatch_elapsed_ms{0};
Shared<StopwatchParts> g_stopwatch_parts;
std::atomic<std::uintptr_t> g_gdiplus_token{0};

// Cookie and token are replaced in one call, never one without the other.
void replace_session(const Text& cookie, const Text& csrf_token) { g_session_cookie.replace(cookie, csrf_token); }

// Three groups holding 3, 5 and 10 lists, which makes the 18 of kRowListCount.
void init_global_arrays() {
    g_field_lists.set(FieldLists{});
    g_gift_bag_rows.set(GiftBagRows{});
    g_medal_rows.set(MedalRows{});
}

void free_globals() {
    replace_session("", "");
    // Lists all 33 SharedText globals defined above; a new one must be added here, or free_globals
    // leaves it set.
    SharedText* texts[] = {&g_version_text, &g_live_user_info_reply, &g_space_myinfo_reply, &g_nav_reply,
                           &g_space_notice_reply, &g_space_upstat_reply, &g_relation_stat_reply, &g_room_info_reply,
                           &g_uid, &g_heartbeat_pc_reply, &g_heartbeat_mobile_reply, &g_heartbeat_pc_code,
                           &g_heartbeat_mobile_code, &g_sign_in_reply, &g_sign_in_text, &g_gift_server_text,
                           &g_version_check_text, &g_update_info_text, &g_update_url, &g_sponsor_list_text,
                           &g_bag_reply, &g_medal_reply, &g_jury_status_reply, &g_jury_status_code,
                           &g_jury_apply_reply, &g_jury_apply_code, &g_jury_apply_message, &g_autosend_room_id,
                           &g_autosend_anchor_uid, &g_stopwatch_hours_text, &g_stopwatch_minutes_text,
                           &g_stopwatch_seconds_text, &g_stopwatch_ms_text};
    for (SharedText* t : texts) t->clear();
    g_user_profile.with([](UserProfile& p) {
        int vip = p.vip;  // integers are left alone
        p = UserProfile{};
        p.vip = vip;
    });
    // The row-list groups are cleared, but flags, counters and busy flags are not touched.
    g_field_lists.clear();
    g_gift_bag_rows.clear();
    g_medal_rows.clear();
}
