/*
 * Tests the nightly task run and the start-up task loader against a fake site whose hosts file
 * redirects the program's addresses. Each test sets the local time through a settable clock
 * installed as the program clock. It then fires the main window's daily timer one tick at a time.
 * Results are checked by comparing the log box's lines, stripped of stamps, and the fake site's
 * request journal with expected sequences. SetUp clears the task flags, the done flag, the log and
 * the session, and scripts one fixed reply per route; TearDown undoes the hook, timers, windows
 * and clock that tests leave behind.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "automation/function_centre.h"
#include "automation/gifts/gift_bag.h"
#include "automation/tasks/scheduler.h"
#include "common/clock.h"
#include "common/settings_file.h"
#include "fakes/fake_site.h"
#include "platform/timer.h"
#include "platform/ui_thread.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "shell/window_registry.h"
#include "support/temp_dir.h"
#include "support/gui/views.h"
#include "shell/gui/window_display.h"
#include "automation/gifts/gui/gift_bag_view.h"
#include "automation/gui/function_centre_view.h"

using fixture::FakeSite;
using fixture::SiteHost;
using fixture::SiteReply;

namespace {
// The main window's timers must not tick by themselves while requests pump events.
const bool kManualTimers = (ManualTimers::enable(true), true);

// Holds both the session and the token; "tok" is also handed to replace_session, and POST bodies
// are expected to carry it as the csrf value.
constexpr const char* kCookie = "SESSDATA=s1; bili_jct=tok";
constexpr const char* kJson = "Content-Type: application/json; charset=utf-8";

// Where each task's requests go, in the order a task sends them.
const std::vector<std::string> kBag = {"/gift/v2/live/receive_daily_bag", "/xlive/app-room/v1/gift/daily_bag"};
const std::vector<std::string> kVisit = {"/"};
const std::vector<std::string> kSignIn = {"/sign/doSign"};
const std::vector<std::string> kSilver = {"/pay/v1/Exchange/silver2coin"};
// The jury sends three kinds of request in turn: fetch a case, read it (the case id is appended to
// the second target), then vote on it.
const std::vector<std::string> kJury = {"/x/credit/jury/caseObtain", "/x/credit/jury/juryCase?jsonp=jsonp&cid=",
                                        "/x/credit/jury/vote"};
const std::vector<std::string> kAward = {"/activity/v1/task/receive_award"};
constexpr const char* kBagList = "/xlive/web-room/v1/gift/bag_list";
// At start-up the first route gets a code 0 reply and the second code -101, which the heartbeat
// labels are expected to show as OK and ERROR.
const std::vector<std::string> kBeats = {"/User/userOnlineHeart", "/mobile/userOnlineHeart"};

// Each task's own report for the replies scripted below.
const std::vector<Text> kBagLines = {"V1 礼包不可用或已领取（receive_daily_bag）", "V2 礼包不可用或已领取（daily_bag）"};
const Text kSignInLine = "直播站今日已签到过了";
const Text kSilverLine = "今日银瓜子换硬币已达上限";
const Text kAwardLine = "双端奖励已经领取过了。内容：700银瓜子 | 20点粉丝勋章亲密度（发给当前佩戴勋章）| 1000友爱金";
const Text kJuryEnd = "[风纪投票] 投票异常或已完成";
const Text kRunLine = "正在执行每日任务...";

// These six switches are cleared between cases; the jury has no flag here and is switched only by
// the "autovote" setting.
Flag* const kTaskFlags[] = {&g_daily_bag_enabled,     &g_main_site_sign_in_enabled, &g_live_site_sign_in_enabled,
                            &g_silver_to_coin_enabled, &g_double_watch_enabled,      &g_room_heartbeat_enabled};

// The local time is the test's to set; the log stamps follow it.
class SettableClock : public Clock {
public:
    // The copy is taken under the lock, so a concurrent set is never seen half-written.
    DateTime now_local() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    // Held at 0: the tests move only the local time, never the tick count.
    std::int64_t tick_ms() override { return 0; }
    void set(int day, int hour, int minute) {
        std::lock_guard lock(mutex_);
        // Only the day, hour and minute vary between calls; the seconds are always reset to zero.
        now_ = DateTime{2019, 10, day, hour, minute, 0};
    }

private:
    std::mutex mutex_;
    // Used until the first set call; the start-up tests never tick, so their log stamps come from
    // this value.
    DateTime now_{2019, 10, 3, 9, 5, 7};
};

template <typename T>
void append(std::vector<T>& to, const std::vector<T>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

class SchedulerTest : public ::testing::Test {
protected:
    // The clock is installed first so that any log line written during set-up already carries its
    // stamp.
    void SetUp() override {
        clock_ = std::make_shared<SettableClock>();
        set_program_clock(clock_);
        // Points the program's addresses at the fake site, as the fake-site test checks; without
        // it requests would leave the test.
        site_.write_hosts_ini(run_.dir().path());
        replace_session(kCookie, "tok");
        log_box().reset_for_tests();
        // With every flag at 0, no task runs unless a test switches it on.
        for (Flag* f : kTaskFlags) f->store(0);
        g_daily_run_done.store(0);
        g_double_watch_busy.store(0);
        install_scheduler();
        install_gift_bag();
        // One "already taken" reply serves both bag routes, which produces the two V1/V2 lines in
        // kBagLines.
        const SiteReply taken{200, site_.site_fixture("daily_bag_taken.json"), {kJson}};
        site_.script(SiteHost::kLiveApi, kBag[0], taken);
        site_.script(SiteHost::kLiveApi, kBag[1], taken);
        site_.script(SiteHost::kLiveApi, kSignIn[0], SiteReply{200, site_.site_fixture("sign_in_already.json"), {kJson}});
        site_.script(SiteHost::kLiveApi, kSilver[0], SiteReply{200, site_.site_fixture("silver2coin_limit.json"), {kJson}});
        site_.script(SiteHost::kLiveApi, kAward[0], SiteReply{200, site_.site_fixture("double_watch_taken.json"), {kJson}});
        site_.script(SiteHost::kUserSpace, "/", SiteReply{200, "<html>space</html>", {}});
        // The jury's routes stay unscripted: the first vote fails and the loop ends.
    }
    void TearDown() override {
        set_pump_hook(nullptr);
        w.heartbeat_timer.set_period(0);
        // Only the start-up test leaves a gift bag window open; the shared pointer is released
        // before its widget is deleted.
        if (std::shared_ptr<GiftBagWindow> bag = open_gift_bag_window()) {
            QWidget* view = as_widget(bag);
            bag.reset();
            delete view;
        }
        // Runs any pending deferred deletions now, so no widget outlives the test that made it.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (Flag* f : kTaskFlags) f->store(0);
        g_daily_run_done.store(0);
        set_program_clock(nullptr);
    }

    // One tick of daily_timer at the given local time.
    void tick_at(int day, int hour, int minute) {
        // The time is set before the tick, so the scheduler reads the new hour on that very tick.
        clock_->set(day, hour, minute);
        w.daily_timer.tick();
    }

    // The log's lines after the design text, without their stamps.
    static std::vector<Text> log_lines() {
        std::vector<Text> lines;
        // Skips the design text the log starts with, splits on CRLF and drops empty pieces. Each
        // line is then cut after "]  ", so "[stamp]  text" yields "text".
        for (const Text& line : split_text(log_box().text().substr(Text(LogBox::kDesignText).size()), "\r\n")) {
            if (line.empty()) continue;
            const std::size_t end = line.find("]  ");
            EXPECT_NE(end, Text::npos) << line;
            lines.push_back(line.substr(end + 3));
        }
        return lines;
    }
    std::size_t runs_logged() const {
        std::size_t n = 0;
        // The comparison adds 1 for each run line and 0 otherwise.
        for (const Text& l : log_lines()) n += l == kRunLine;
        return n;
    }

    // Every request's target, each checked to carry the session cookie.
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const fixture::SiteRequest& r : site_.journal()) {
            // rfind with position 0 is a prefix test: the cookie header must start with the
            // session value.
            EXPECT_EQ(r.request.header("Cookie").rfind("SESSDATA=s1", 0), 0u) << r.request.target();
            out.push_back(r.request.target());
        }
        return out;
    }

    static void write_tools(const std::vector<std::pair<const char*, const char*>>& keys) {
        // An ASSERT failure returns only from this helper, so the calling test carries on after a
        // failed write.
        for (const auto& [key, value] : keys) ASSERT_TRUE(write_setting("tools", key, value));
    }

    MainWindow& w = main_window();
    std::shared_ptr<SettableClock> clock_;
    // Declared before site_, so the run directory is created before the fake site and destroyed
    // after it.
    ScopedRunDir run_;
    FakeSite site_;
};

}  // namespace

TEST_F(SchedulerTest, RunsOnceInTheFirstTickOfEachHourZero) {
    // Only silver-to-coin is on, so each run sends exactly one request and the journal size counts
    // runs.
    g_silver_to_coin_enabled.store(1);
    struct Tick {
        int day, hour, minute;
        bool runs;
    } nights[] = {
        {2, 23, 55, false},  // evening: nothing
        {3, 0, 5, true},     // the first tick after midnight
        {3, 0, 15, false},   {3, 0, 55, false},  // the rest of hour 0
        {3, 1, 5, false},    // a new hour re-arms, but is not hour 0
        {3, 12, 0, false},   {4, 0, 2, true},    // the next night runs again
        {4, 0, 12, false},
    };
    std::size_t runs = 0;
    for (const Tick& t : nights) {
        SCOPED_TRACE(::testing::Message() << t.day << " " << t.hour << ":" << t.minute);
        tick_at(t.day, t.hour, t.minute);
        runs += t.runs;
        EXPECT_EQ(runs_logged(), runs);
        EXPECT_EQ(site_.journal_size(), runs);
        // The done flag stays 1 through hour 0 and is cleared by the first tick of any other hour:
        // 00:05, 00:15 and 00:55 give 1, and 01:05 gives 0.
        EXPECT_EQ(g_daily_run_done.load(), t.hour == 0 ? 1 : 0);
    }

    // Started at 00:55: the start-up ran the tasks, the first tick falls at 01:05, so no run
    // that night; the ticks of the next hour 0 run as usual.
    log_box().reset_for_tests();
    g_daily_run_done.store(0);
    // Hour 1 with the flag at 0 starts nothing; hour 0 of the next day then runs once.
    tick_at(5, 1, 5);
    EXPECT_EQ(runs_logged(), 0u);
    tick_at(6, 0, 8);
    EXPECT_EQ(runs_logged(), 1u);
}

// The whole night against the fake site. Its jury keeps handing out case 1001 and accepting
// every vote on it (for a while): the loop ends at the repeat, and the run goes on to the award.
TEST_F(SchedulerTest, DailyRunKeepsItsOrderAndReadsAutovoteEachNight) {
    for (Flag* f : {&g_daily_bag_enabled, &g_main_site_sign_in_enabled, &g_live_site_sign_in_enabled,
                    &g_silver_to_coin_enabled, &g_double_watch_enabled})
        f->store(1);
    write_tools({{"autovote", "1"}});
    // Every case request returns case 1001, so the second fetch repeats the case and the loop
    // stops before voting again.
    site_.script(SiteHost::kMainApi, kJury[0], SiteReply{200, R"({"code":0,"message":"0","ttl":1,"data":{"id":1001}})", {}});
    const SiteReply accepted{200, R"({"code":0,"message":"0","ttl":1})", {}};
    // Replies are served in order and the last repeats; only the first accept is used, since one
    // vote is sent.
    site_.script(SiteHost::kMainApi, kJury[2],
                 {accepted, accepted, accepted, accepted, SiteReply{200, R"({"code":1,"message":"x"})", {}}});

    tick_at(3, 0, 3);
    std::vector<Text> lines = {kRunLine};
    append(lines, kBagLines);
    append(lines, {"每日主站签到已完成！", kSignInLine, kSilverLine, "[风纪投票] 每日投票开始",
                   "[风纪投票] 投票成功，案件ID：1001", kJuryEnd, kAwardLine});
    EXPECT_EQ(log_lines(), lines);

    struct Sent {
        SiteHost host;
        const char* method;
        std::string target;
        std::string body;
    };
    const Sent order[] = {
        {SiteHost::kLiveApi, "GET", kBag[0], ""},
        {SiteHost::kLiveApi, "GET", kBag[1], ""},
        {SiteHost::kUserSpace, "GET", kVisit[0], ""},
        {SiteHost::kLiveApi, "GET", kSignIn[0], ""},
        {SiteHost::kLiveApi, "POST", kSilver[0], "platform=pc&csrf_token=tok"},
        {SiteHost::kMainApi, "POST", kJury[0], "jsonp=jsonp&csrf=tok"},
        {SiteHost::kMainApi, "GET", kJury[1] + "1001", ""},
        {SiteHost::kMainApi, "POST", kJury[2], "jsonp=jsonp&cid=1001&vote=4&content=&likes=&hates=&attr=1&csrf=tok"},
        {SiteHost::kMainApi, "POST", kJury[0], "jsonp=jsonp&csrf=tok"},  // 1001 again: no vote
        {SiteHost::kLiveApi, "POST", kAward[0], "task_id=double_watch_task&csrf_token=tok&csrf=tok"},
    };
    const std::vector<fixture::SiteRequest> journal = site_.journal();
    // The size is asserted first so that the indexed loop below never reads past the journal.
    ASSERT_EQ(journal.size(), std::size(order));
    for (std::size_t i = 0; i < journal.size(); ++i) {
        SCOPED_TRACE(order[i].target);
        const fixture::RecordedRequest& r = journal[i].request;
        EXPECT_EQ(journal[i].host, order[i].host);
        EXPECT_EQ(r.method(), order[i].method);
        EXPECT_EQ(r.target(), order[i].target);
        EXPECT_EQ(r.body, order[i].body);
        EXPECT_EQ(r.header("Cookie"), kCookie);
        if (r.method() == "POST") {
            // Every POST is form-encoded, as the expected bodies show.
            EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
        }
    }
    EXPECT_EQ(g_daily_run_done.load(), 1);

    // Switched off in the file between two nights: the next run leaves the jury alone.
    write_tools({{"autovote", "0"}});
    // A tick in hour 1 clears the done flag; without it the next hour 0 would not run.
    tick_at(3, 1, 3);
    log_box().reset_for_tests();
    site_.clear_journal();
    tick_at(4, 0, 3);
    const std::vector<Text> second = log_lines();
    EXPECT_EQ(std::count(second.begin(), second.end(), Text("[风纪投票] 每日投票开始")), 0);
    // The four jury requests (fetch, read, vote, fetch again) are gone; all other requests repeat.
    EXPECT_EQ(site_.journal_size(), std::size(order) - 4);
}

TEST_F(SchedulerTest, OnlySwitchedOnTasksRun) {
    struct Case {
        const char* name;
        Flag* flag;  // nullptr: no flag on
        const char* autovote;
        std::vector<Text> lines;  // after the run line
        std::vector<std::string> targets;
    } cases[] = {
        {"nothing on", nullptr, "0", {}, {}},
        {"autovote other than 1", nullptr, "yes", {}, {}},
        {"daily bag", &g_daily_bag_enabled, "", kBagLines, kBag},
        {"main site", &g_main_site_sign_in_enabled, "", {"每日主站签到已完成！"}, kVisit},
        {"live site", &g_live_site_sign_in_enabled, "", {kSignInLine}, kSignIn},
        {"silver to coin", &g_silver_to_coin_enabled, "", {kSilverLine}, kSilver},
        {"double watch", &g_double_watch_enabled, "", {kAwardLine}, kAward},
        // The site hands out no case here: the loop ends at once.
        {"jury only", nullptr, "1", {"[风纪投票] 每日投票开始", kJuryEnd}, {kJury[0]}},
    };
    int day = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from all flags off; an empty autovote keeps the jury out of the flag
        // cases.
        for (Flag* f : kTaskFlags) f->store(0);
        if (c.flag) c.flag->store(1);
        write_tools({{"autovote", c.autovote}});
        log_box().reset_for_tests();
        site_.clear_journal();
        // A new day each case, followed by an hour-1 tick on the same day, lets every case get its
        // own hour-0 run.
        tick_at(++day, 0, 4);
        std::vector<Text> lines = {kRunLine};
        append(lines, c.lines);
        EXPECT_EQ(log_lines(), lines);
        EXPECT_EQ(targets(), c.targets);
        EXPECT_EQ(g_daily_run_done.load(), 1);
        tick_at(day, 1, 4);
    }
}

// The run's requests let window events run: a tick that comes in then must not start a
// second run inside the first, though the done flag is still 0.
TEST_F(SchedulerTest, TickDuringARunStartsNoSecondRun) {
    g_daily_bag_enabled.store(1);
    g_silver_to_coin_enabled.store(1);
    int inner_ticks = 0;
    // The hook runs each time a request pumps events; the first three pumps tick again at 00:13,
    // inside the running run.
    set_pump_hook([&] {
        if (inner_ticks < 3) {
            ++inner_ticks;
            tick_at(3, 0, 13);
        }
    });
    tick_at(3, 0, 3);
    set_pump_hook(nullptr);
    EXPECT_EQ(inner_ticks, 3);
    EXPECT_EQ(runs_logged(), 1u);
    std::vector<std::string> once = kBag;
    append(once, kSilver);
    EXPECT_EQ(targets(), once);
    EXPECT_EQ(g_daily_run_done.load(), 1);
}

TEST_F(SchedulerTest, StartupRunsEachSavedTaskOnceAndStartsTheRest) {
    site_.script(SiteHost::kLiveApi, kBeats[0], SiteReply{200, "{\"code\":0,\"msg\":\"ok\",\"data\":{}}", {}});
    site_.script(SiteHost::kLiveApi, kBeats[1], SiteReply{200, "{\"code\":-101,\"msg\":\"x\",\"data\":{}}", {}});
    site_.script(SiteHost::kLiveApi, kBagList, SiteReply{200, site_.site_fixture("bag_list.json"), {kJson}});
    // Every start-up key is set to "1", along with a room id for the gift bag's auto-send.
    write_tools({{"dailybag", "1"}, {"mainweb", "1"}, {"liveweb", "1"}, {"silver2coin", "1"}, {"double", "1"},
                 {"heart", "1"}, {"autosend", "1"}, {"autovote", "1"}, {"RoomID", "5096"}});
    ASSERT_TRUE(startup_hooks().apply_saved_task_settings);
    startup_hooks().apply_saved_task_settings();

    // The gift bag window is there for its auto-send, out of sight, and fills itself.
    std::shared_ptr<GiftBagWindow> bag = open_gift_bag_window();
    ASSERT_TRUE(bag);
    ASSERT_TRUE(as_widget(bag));
    EXPECT_FALSE(as_widget(bag)->isVisible());
    EXPECT_EQ(bag->autosend_timer.period(), kAutosendPeriodMs);
    EXPECT_EQ(g_autosend_room_id.get(), "5096");
    // Waits up to ten seconds for the hidden window's caption to move away from its plain title,
    // which happens once its bag list has loaded.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bag->frame().caption() != kGiftBagTitle; }, 10000));
    bag.reset();

    std::vector<Text> lines = {"[信息] 每日礼包已加入线程中，现在执行一次，之后将在每日0点自动执行"};
    append(lines, kBagLines);
    append(lines, {"[信息] 主站签到已加入线程中，现在执行一次，之后将在每日0点自动执行", "[信息] 每日主站签到已完成",
                   "[信息] 直播站签到已加入线程中，现在执行一次，之后将在每日0点自动执行", kSignInLine,
                   "[信息] silver2coin已加入线程中，现在执行一次，之后将在每日0点自动执行", kSilverLine,
                   "[信息] 双端奖励已加入线程中，现在执行一次，之后将在每日0点自动执行", kAwardLine,
                   "pe端心跳出现错误！"});
    EXPECT_EQ(log_lines(), lines);
    // No jury at start-up: autovote belongs to the nightly run.
    std::vector<std::string> order = kBag;
    for (const auto* more : {&kVisit, &kSignIn, &kSilver, &kAward, &kBeats}) append(order, *more);
    // The bag list request comes last, after the heartbeats.
    order.push_back(kBagList);  // the hidden window's own fill
    EXPECT_EQ(targets(), order);
    // Start-up sets every task flag it ran, so the nightly run covers the same tasks.
    for (Flag* f : kTaskFlags) EXPECT_EQ(f->load(), 1);

    // The heartbeat: one good and one failed beat, the countdown started all the same.
    EXPECT_EQ(w.control(MainRole::heartbeat_pc_label).caption(), "OK");
    EXPECT_EQ(w.control(MainRole::heartbeat_pc_label).colour(), 0x00FF00u);
    EXPECT_EQ(w.control(MainRole::heartbeat_mobile_label).caption(), "ERROR");
    EXPECT_EQ(w.control(MainRole::heartbeat_mobile_label).colour(), 0x0000FFu);
    // The failed mobile beat does not stop the countdown or the one-second heartbeat timer.
    EXPECT_EQ(g_heartbeat_countdown.load(), 300);
    EXPECT_EQ(w.heartbeat_timer.period(), 1000);

    // The double-watch switch comes back on like the others.
    install_function_centre();
    ASSERT_TRUE(load_window("FunctionCentreWindow"));
    EXPECT_EQ(open_function_centre()->control(FunctionCentreRole::double_watch_button).caption(), "关闭双端奖励");
    open_widget("FunctionCentreWindow")->close();
}

TEST_F(SchedulerTest, StartupTakesOnlyKeysThatReadExactlyOne) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> keys;
        std::vector<Text> lines;
        std::vector<std::string> targets;
        std::vector<Flag*> flags_on;
    } cases[] = {
        {"other texts are off",
         {{"dailybag", "0"}, {"mainweb", ""}, {"liveweb", "true"}, {"silver2coin", "01"}, {"double", "11"},
          {"heart", "on"}, {"autosend", "2"}},
         {},
         {},
         {}},
        {"daily bag on, main site off",
         {{"dailybag", "1"}, {"mainweb", "0"}},
         {"[信息] 每日礼包已加入线程中，现在执行一次，之后将在每日0点自动执行", kBagLines[0], kBagLines[1]},
         kBag,
         {&g_daily_bag_enabled}},
        {"live site alone",
         {{"liveweb", "1"}},
         {"[信息] 直播站签到已加入线程中，现在执行一次，之后将在每日0点自动执行", kSignInLine},
         kSignIn,
         {&g_live_site_sign_in_enabled}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file keeps one case's keys from carrying into the next.
        std::filesystem::remove(SettingsFile::path());
        write_tools(c.keys);
        for (Flag* f : kTaskFlags) f->store(0);
        log_box().reset_for_tests();
        site_.clear_journal();
        apply_saved_task_settings();
        EXPECT_EQ(log_lines(), c.lines);
        EXPECT_EQ(targets(), c.targets);
        for (Flag* f : kTaskFlags) {
            const bool on = std::find(c.flags_on.begin(), c.flags_on.end(), f) != c.flags_on.end();
            EXPECT_EQ(f->load(), on ? 1 : 0);
        }
        // "heart" is never exactly "1" in these cases, so the heartbeat timer stays stopped, and
        // without autosend no gift bag window opens.
        EXPECT_EQ(w.heartbeat_timer.period(), 0);
        EXPECT_EQ(open_gift_bag_window(), nullptr);
    }
}
