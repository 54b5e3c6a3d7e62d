// Program-wide values shared by every routine. Texts and row-list groups are guarded by
// their own lock; flags, busy flags and counters are atomics (busy flags are taken with
// exchange, so testing and setting are one step).
#pragma once
#include <atomic>
#include <cstdint>

#include "common/row_list.h"
#include "common/text.h"
#include "shell/shared_value.h"
#include "web/cookies.h"

using SharedText = Shared<Text>;
using Flag = std::atomic<int>;

struct UserProfile {
    Text face, uname, sex, coins, bcoin_balance, view, following, sign, notice_data, level, current_exp, next_exp,
        email_status, tel_status, silver, gold;
    int vip = 0;
    Text achieve, user_level, user_intimacy, user_next_intimacy, user_level_rank, roomid, title;
};


struct FieldLists {
    RowList version_check_fields, update_info_fields, gift_server_fields;
};
struct GiftBagRows {
    RowList bag_ids, gift_ids, gift_names, gift_nums, corner_marks;
};
struct MedalRows {
    RowList medal_ids, medal_names, medal_levels, medal_intimacy, medal_next_intimacy, medal_target_names,
        medal_receive_times, medal_status, medal_day_limits, medal_today_feeds;
};

// identity
extern SharedText g_version_text;
extern Flag g_build_number;
// session: requests merge reply cookies into the cookie under its lock; a login replaces the
// cookie and the csrf token together under the same lock (a merge never touches the token)
extern SessionCookie g_session_cookie;
struct CsrfToken {
    Text get() const { return g_session_cookie.csrf_token(); }
};
extern const CsrfToken g_csrf_token;
// replies and fields
extern SharedText g_live_user_info_reply, g_space_myinfo_reply, g_nav_reply, g_space_notice_reply,
    g_space_upstat_reply, g_relation_stat_reply, g_room_info_reply, g_uid;
extern Shared<UserProfile> g_user_profile;
extern SharedText g_heartbeat_pc_reply, g_heartbeat_mobile_reply, g_heartbeat_pc_code, g_heartbeat_mobile_code;
extern SharedText g_sign_in_reply, g_sign_in_text, g_gift_server_text, g_version_check_text, g_update_info_text,
    g_update_url, g_sponsor_list_text, g_bag_reply, g_medal_reply;
extern SharedText g_jury_status_reply, g_jury_status_code, g_jury_apply_reply, g_jury_apply_code,
    g_jury_apply_message;
extern SharedText g_autosend_room_id, g_autosend_anchor_uid;
extern SharedText g_stopwatch_hours_text, g_stopwatch_minutes_text, g_stopwatch_seconds_text, g_stopwatch_ms_text;
// task and option flags
extern Flag g_silver_to_coin_enabled, g_daily_bag_enabled, g_main_site_sign_in_enabled, g_live_site_sign_in_enabled,
    g_double_watch_enabled, g_room_heartbeat_enabled, g_gift_lottery_enabled, g_in_black_room, g_autosend_enabled,
    g_auto_update_enabled, g_auto_login_enabled, g_daily_run_done, g_keep_command_box;
// the saved gift-lottery switch (tools/autogift) as the program knows it: read by start-up,
// written with the key by the switch; background searches consult it without touching the file
extern Flag g_autogift;
// busy flags
extern Flag g_user_info_busy, g_gift_server_search_busy, g_double_watch_busy;
// row lists
extern Shared<FieldLists> g_field_lists;
extern Shared<GiftBagRows> g_gift_bag_rows;
extern Shared<MedalRows> g_medal_rows;
// counters and numbers
extern Flag g_gift_server_idle_checks, g_heartbeat_countdown;
extern std::atomic<std::int64_t> g_latiao_total;
extern Flag g_download_resume_offset, g_download_total, g_download_elapsed_ms;
extern std::atomic<std::int64_t> g_download_received, g_download_session_bytes;
extern std::atomic<std::uintptr_t> g_update_thread_handle;
extern std::atomic<std::int64_t> g_stopwatch_start_ms, g_stopwatch_elapsed_ms;
struct StopwatchParts {
    int ms = 0, seconds = 0, minutes = 0, hours = 0;
};
extern Shared<StopwatchParts> g_stopwatch_parts;
// The shadow's values (g_shadow_depth and the like) are in shell/window_shadow.h.
extern std::atomic<std::uintptr_t> g_gdiplus_token;

// Replaces the whole session (login, the user's own cookie, clearing).
void replace_session(const Text& cookie, const Text& csrf_token);

// Gives each of the eighteen row lists a fresh empty list.
void init_global_arrays();
// Releases every program-wide text and every row list; integers are left alone.
void free_globals();
// The number of row lists (the three field lists, five gift bag and ten medal lists).
constexpr int kRowListCount = 18;
