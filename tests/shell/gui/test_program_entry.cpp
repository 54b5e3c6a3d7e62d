/*
 * Checks the program's entry and exit paths: the state that every shared text, flag, counter and
 * row list has when the main window is first created, the exit routine that releases them, and the
 * opening log lines of a startup with no settings file. Cases that start the program run as death
 * tests. They report through one stderr line that the matcher looks for, and they end with _Exit
 * so the child never enters or leaves the event loop normally. The main window's
 * on_main_window_created hook is the point where a case inspects, or ends, the process once the
 * window exists.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/program_end.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/gui/program_entry.h"
#include "shell/startup.h"
#include "support/gui/views.h"

namespace {
// Each case runs in a fresh copy of the test program, so it sees the process as it starts.
class ProgramEntryTest : public ::testing::Test {
protected:
    // The threadsafe style re-executes the test binary for each child instead of only forking,
    // which is what gives each case an untouched process.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Shared texts that must all be empty when the window is created.
SharedText* const kTexts[] = {&g_live_user_info_reply, &g_space_myinfo_reply, &g_nav_reply, &g_space_notice_reply,
                              &g_space_upstat_reply, &g_relation_stat_reply, &g_room_info_reply, &g_uid,
                              &g_heartbeat_pc_reply, &g_heartbeat_mobile_reply, &g_heartbeat_pc_code,
                              &g_heartbeat_mobile_code, &g_sign_in_reply, &g_sign_in_text, &g_gift_server_text,
                              &g_version_check_text, &g_update_info_text, &g_update_url, &g_sponsor_list_text,
                              &g_bag_reply, &g_medal_reply, &g_jury_status_reply, &g_jury_status_code,
                              &g_jury_apply_reply, &g_jury_apply_code, &g_jury_apply_message, &g_autosend_room_id,
                              &g_autosend_anchor_uid, &g_stopwatch_hours_text, &g_stopwatch_minutes_text,
                              &g_stopwatch_seconds_text, &g_stopwatch_ms_text};
// Flags that must all be 0 at that point, including the busy and black-room flags the first case
// sets to 1 beforehand.
Flag* const kFlags[] = {&g_silver_to_coin_enabled, &g_daily_bag_enabled, &g_main_site_sign_in_enabled,
                        &g_live_site_sign_in_enabled, &g_double_watch_enabled, &g_room_heartbeat_enabled,
                        &g_gift_lottery_enabled, &g_in_black_room, &g_autosend_enabled, &g_auto_update_enabled,
                        &g_auto_login_enabled, &g_daily_run_done, &g_keep_command_box, &g_user_info_busy,
                        &g_gift_server_search_busy, &g_double_watch_busy, &g_gift_server_idle_checks,
                        &g_heartbeat_countdown};

// Sums the sizes of every row list in the three locked groups, reading each group inside its own
// with call. The total is 0 only when every list is empty.
std::size_t row_list_elements() {
    std::size_t n = 0;
    g_field_lists.with([&](const FieldLists& f) {
        for (const RowList* l : {&f.version_check_fields, &f.update_info_fields, &f.gift_server_fields}) n += l->size();
    });
    g_gift_bag_rows.with([&](const GiftBagRows& g) {
        for (const RowList* l : {&g.bag_ids, &g.gift_ids, &g.gift_names, &g.gift_nums, &g.corner_marks}) n += l->size();
    });
    g_medal_rows.with([&](const MedalRows& m) {
        for (const RowList* l : {&m.medal_ids, &m.medal_names, &m.medal_levels, &m.medal_intimacy,
                                 &m.medal_next_intimacy, &m.medal_target_names, &m.medal_receive_times,
                                 &m.medal_status, &m.medal_day_limits, &m.medal_today_feeds})
            n += l->size();
    });
    return n;
}

// Fills one sample of each kind the exit routine handles: session and token, a reply text, profile
// fields and a row list.
void fill_some_values() {
    replace_session("SESSDATA=x; bili_jct=y", "y");
    g_bag_reply.set("reply");
    g_user_profile.with([](UserProfile& p) {
        p.uname = "name";
        p.vip = 1;
    });
    g_gift_bag_rows.with([](GiftBagRows& g) { g.gift_names.append("辣条"); });
}
}  // namespace

TEST_F(ProgramEntryTest, StartupBeginsWithEveryValueInItsInitialState) {
    EXPECT_EXIT(
        {
            g_gift_server_search_busy.store(1);  // cleared by run_startup
            g_double_watch_busy.store(1);
            g_in_black_room.store(1);
            main_window().hooks().on_main_window_created = [] {
                // The version text and build number are not cleared at startup and keep these
                // values.
                bool ok = g_version_text.get() == "1.5.0" && g_build_number.load() == 10013;
                for (SharedText* t : kTexts) ok = ok && t->get().empty();
                for (Flag* f : kFlags) ok = ok && f->load() == 0;
                ok = ok && g_latiao_total.load() == 0;
                ok = ok && g_session_cookie.value().empty() && g_csrf_token.get().empty() && row_list_elements() == 0;
                ok = ok && main_window().loaded() && main_window().main_tabs().page() == 1;
                std::fputs(ok ? "initial state ok\n" : "initial state wrong\n", stderr);
                // Ends the child right here with code 0, before program_entry can go on. The
                // stderr line alone decides pass or fail.
                std::_Exit(0);
            };
            program_entry();
        },
        ::testing::ExitedWithCode(0), "initial state ok");
}

// Runs in this process, not a child. free_globals empties texts, the session, the profile name and
// every row list, but keeps integers such as vip and g_latiao_total. It is expected not to fault
// on values that were never filled, nor when called twice.
TEST_F(ProgramEntryTest, TheExitRoutineReleasesTextsAndListsButLeavesIntegers) {
    init_global_arrays();
    free_globals();  // never filled: no fault
    fill_some_values();
    g_latiao_total.store(5);
    free_globals();
    free_globals();  // twice: no fault
    EXPECT_TRUE(g_session_cookie.value().empty());
    EXPECT_TRUE(g_csrf_token.get().empty());
    EXPECT_TRUE(g_bag_reply.get().empty());
    EXPECT_TRUE(g_user_profile.get().uname.empty());
    EXPECT_EQ(g_user_profile.get().vip, 1);
    EXPECT_EQ(row_list_elements(), 0u);
    EXPECT_EQ(g_latiao_total.load(), 5);
    // Puts the counter back so later cases in this process start from 0.
    g_latiao_total.store(0);
}

TEST_F(ProgramEntryTest, EndingInsideTheCreatedEventBeforeTheLoopEndsTheProcess) {
    EXPECT_EXIT(
        {
            main_window().hooks().on_main_window_created = [] {
                g_bag_reply.set("still here");
                on_program_end([] {
                    free_globals();
                    std::fprintf(stderr, "released:%s\n", g_bag_reply.get().empty() ? "yes" : "no");
                });
                // end_program must run the registered on_program_end callbacks and end the process
                // with code 0 before program_entry returns. If program_entry returned instead,
                // _Exit(5) would fail the expected code.
                end_program(0);
            };
            program_entry();
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(0), "released:yes");
}

// Runs the installed startup steps with the notice fetch removed. With no settings file, the log
// must hold the version, notice, fetching and not-found lines, and the window must be visible on
// page 1. The whole log is printed to help when the check fails.
TEST_F(ProgramEntryTest, StartupWithoutSettingsShowsTheWindowAndTheOpeningLines) {
    EXPECT_EXIT(
        {
            install_startup_sequence();
            main_window().hooks().fetch_notice = nullptr;
            run_startup();
            Text log = log_box().text();
            bool ok = as_widget(main_window())->isVisible() &&
                      main_window().control(MainRole::version_label).caption() == "Ver 1.5.0" &&
                      log.find("]  当前版本：1.5.0\r\n") != Text::npos &&
                      log.find("]  带*号的功能暂不可用，请等待后期更新添加\r\n") != Text::npos &&
                      log.find("]  正在从云端获取数据...\r\n") != Text::npos &&
                      log.find("]  未检测到配置文件\r\n") != Text::npos && main_window().main_tabs().page() == 1;
            std::fputs(ok ? "startup ok\n" : "startup wrong\n", stderr);
            std::fputs(log.c_str(), stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "startup ok");
}
