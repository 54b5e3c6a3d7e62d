/*
 * GUI tests for the daily tasks, each run against a fake site whose replies are scripted per host
 * and path and whose requests are kept in a journal. The fixture points the program's site hosts
 * at that fake site, installs a known session, clears the log and every task flag, and installs
 * the function centre and the daily tasks before each test. Tests then call a task directly, click
 * a switch in the function centre window, or call the daily run or the start-up path. They check
 * three things: the requests the journal recorded, the unstamped log lines, and the saved "tools"
 * keys and flags the switches leave behind.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/tasks/daily_tasks.h"
#include "automation/function_centre.h"
#include "automation/tasks/scheduler.h"
#include "automation/task_switch.h"
#include "common/settings_file.h"
#include "fakes/fake_site.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/window_registry.h"
#include "support/fake_clock.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"
#include "web/decode.h"
#include "shell/gui/window_display.h"
#include "automation/gui/function_centre_view.h"

using fixture::FakeSite;
using fixture::SiteHost;
using fixture::SiteReply;

namespace {

// The session every request must carry: the whole cookie is checked as the Cookie header, and the
// token shows up as the csrf fields in the POST bodies.
const char* const kCookie = "SESSDATA=s1; bili_jct=tok";
const char* const kToken = "tok";
// Header line given to every scripted JSON reply by fixture() and raw().
const char* const kJson = "Content-Type: application/json; charset=utf-8";

// Request targets the fake site is scripted on; a request's target is compared with them exactly,
// so a query string would make it miss.
const char* const kSilverPath = "/pay/v1/Exchange/silver2coin";
const char* const kBagV1Path = "/gift/v2/live/receive_daily_bag";
const char* const kBagV2Path = "/xlive/app-room/v1/gift/daily_bag";
const char* const kSignInPath = "/sign/doSign";
const char* const kAwardPath = "/activity/v1/task/receive_award";
const char* const kFreeSilverPath = "/mobile/freeSilverAward";

// Reset in SetUp and again in TearDown so a switch left on, or a busy mark left set, cannot run or
// turn away a task in a later test.
Flag* const kFlags[] = {&g_silver_to_coin_enabled, &g_daily_bag_enabled, &g_main_site_sign_in_enabled,
                        &g_live_site_sign_in_enabled, &g_double_watch_enabled, &g_double_watch_busy};

class DailyTasksTest : public ::testing::Test {
protected:
    // The hosts file goes into the run directory before anything runs, so every request reaches
    // this fixture's site; the session is replaced before the centre and tasks are installed.
    void SetUp() override {
        site_.write_hosts_ini(run_.dir().path());
        replace_session(kCookie, kToken);
        log_box().reset_for_tests();
        g_sign_in_reply.clear();
        g_sign_in_text.clear();
        for (Flag* f : kFlags) f->store(0);
        install_function_centre();
        install_daily_tasks();
    }
    // Waits for a double-watch worker that may still be running, then closes the window. It
    // flushes deferred deletes so the widget is gone before its hooks are reset.
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([] { return g_double_watch_busy.load() == 0; }, 10000));
        if (QWidget* w = open_widget("FunctionCentreWindow")) w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        function_centre_hooks() = FunctionCentreHooks{};
        for (Flag* f : kFlags) f->store(0);
    }

    // A 200 reply with the JSON header whose body is the named site fixture file; raw() does the
    // same with a literal body.
    SiteReply fixture(const char* name) { return SiteReply{200, site_.site_fixture(name), {kJson}}; }
    static SiteReply raw(const char* body) { return SiteReply{200, body, {kJson}}; }

    // The log's lines after the design text, without their stamps.
    static std::vector<Text> log_lines() { return unstamped_log_lines(DateTime{2019, 10, 3, 9, 5, 7}); }
    // True if any unstamped log line equals the given one; used to wait for a line written by a
    // worker thread.
    static bool logged(const Text& line) {
        for (const Text& l : log_lines())
            if (l == line) return true;
        return false;
    }

    // Journal entries whose target matches exactly, in the order the site received them.
    std::vector<fixture::SiteRequest> requests_to(const std::string& target) {
        std::vector<fixture::SiteRequest> found;
        for (const fixture::SiteRequest& r : site_.journal())
            if (r.request.target() == target) found.push_back(r);
        return found;
    }

    // EXPECT rather than ASSERT, so a window that fails to load is reported and the test still
    // goes on to use whatever open_function_centre returns.
    std::shared_ptr<FunctionCentreWindow> open_centre() {
        EXPECT_TRUE(load_window("FunctionCentreWindow"));
        return open_function_centre();
    }

    // The fixed clock makes every log stamp the same, which is what lets log_lines() strip them.
    ScopedFakeClock clock_;
    ScopedRunDir run_;
    FakeSite site_;
};

}  // namespace

// Each task sends one request per listed target, in that order; the daily bag is the only one with
// two, first the V1 path and then V2.
TEST_F(DailyTasksTest, EachTaskSendsItsRequestWithTheSessionCookie) {
    struct Case {
        const char* name;
        std::function<void()> run;
        SiteHost host;
        const char* method;
        std::vector<std::string> targets;
        std::string body;
    } cases[] = {
        {"silver to coin", exchange_silver_to_coin, SiteHost::kLiveApi, "POST", {kSilverPath},
         "platform=pc&csrf_token=tok"},
        {"daily bag", receive_daily_bag, SiteHost::kLiveApi, "GET", {kBagV1Path, kBagV2Path}, ""},
        {"sign in", sign_in_live_site, SiteHost::kLiveApi, "GET", {kSignInPath}, ""},
        {"double watch", receive_double_watch_award, SiteHost::kLiveApi, "POST", {kAwardPath},
         "task_id=double_watch_task&csrf_token=tok&csrf=tok"},
        {"silver box", [] { on_function_centre_silver_box_clicked(*open_function_centre()); }, SiteHost::kLiveApi,
         "GET", {kFreeSilverPath}, ""},
        {"main site", visit_main_site, SiteHost::kUserSpace, "GET", {"/"}, ""},
    };
    // The silver-box case reaches the window through open_function_centre, so the window must be
    // open before the loop.
    open_centre();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so the journal holds only this task's requests.
        site_.clear_journal();
        c.run();
        std::vector<fixture::SiteRequest> journal = site_.journal();
        // ASSERT, not EXPECT: the loop below indexes c.targets by the journal's positions.
        ASSERT_EQ(journal.size(), c.targets.size());
        for (std::size_t i = 0; i < journal.size(); ++i) {
            const fixture::RecordedRequest& r = journal[i].request;
            EXPECT_EQ(journal[i].host, c.host);
            EXPECT_EQ(r.method(), c.method);
            EXPECT_EQ(r.target(), c.targets[i]);
            EXPECT_EQ(r.header("Cookie"), kCookie);
            EXPECT_EQ(r.body, c.body);
            // Only requests with a body are checked for the form content type; GET requests send
            // none.
            if (!c.body.empty()) {
                EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
            }
        }
    }
}

// Every reply, good or bad, yields exactly one log line. The unknown-code lines end with the code,
// with the status text when no answer came, or with nothing when the body is not JSON.
TEST_F(DailyTasksTest, ReplyPicksTheLogLine) {
    const Text unknown_silver = "ERROR Code值应为0/403/65530 当前code:";
    const Text unknown_award = "ERROR Code值应为0/-400/65530 当前code:";
    struct Case {
        void (*run)();
        const char* path;
        SiteReply reply;
        Text line;
    } cases[] = {
        {exchange_silver_to_coin, kSilverPath, fixture("silver2coin_done.json"), "今日银瓜子换硬币完成！银瓜子-400 硬币+1"},
        {exchange_silver_to_coin, kSilverPath, fixture("silver2coin_limit.json"), "今日银瓜子换硬币已达上限"},
        // A refusal the site explains is logged with its reason, not as the daily limit.
        {exchange_silver_to_coin, kSilverPath, fixture("silver2coin_not_member.json"),
         "银瓜子换硬币未完成：仅主站正式会员以上的用户可以兑换"},
        {exchange_silver_to_coin, kSilverPath, raw(R"({"code":65530,"msg":"x","data":[]})"), "ERROR silver2coin出错"},
        // -400 belongs to the award, not to the exchange.
        {exchange_silver_to_coin, kSilverPath, raw(R"({"code":-400,"msg":"x","data":[]})"), unknown_silver + "-400"},
        {exchange_silver_to_coin, kSilverPath, fixture("not_logged_in.json"), unknown_silver + "-101"},
        {exchange_silver_to_coin, kSilverPath, raw("<html>busy</html>"), unknown_silver},
        {exchange_silver_to_coin, kSilverPath, SiteReply{502, "", {}}, unknown_silver + "502 Status"},
        {receive_double_watch_award, kAwardPath, fixture("double_watch_done.json"),
         "今日双端奖励领取完成！奖励：700银瓜子 | 20点粉丝勋章亲密度（发给当前佩戴勋章）| 1000友爱金"},
        {receive_double_watch_award, kAwardPath, fixture("double_watch_taken.json"),
         "双端奖励已经领取过了。内容：700银瓜子 | 20点粉丝勋章亲密度（发给当前佩戴勋章）| 1000友爱金"},
        {receive_double_watch_award, kAwardPath, fixture("double_watch_unfinished.json"), "双端奖励未领取：奖励尚未完成"},
        {receive_double_watch_award, kAwardPath, raw(R"({"code":65530,"msg":"x","data":[]})"), "ERROR 双端奖励领取出错"},
        {receive_double_watch_award, kAwardPath, raw(R"({"code":403,"msg":"x","data":[]})"), unknown_award + "403"},
        {receive_double_watch_award, kAwardPath, raw("<html>busy</html>"), unknown_award},
        {receive_double_watch_award, kAwardPath, SiteReply{502, "", {}}, unknown_award + "502 Status"},
        {sign_in_live_site, kSignInPath, fixture("sign_in_done.json"), "直播站签到完成 - 3000点用户经验,2根辣条"},
        {sign_in_live_site, kSignInPath, fixture("sign_in_already.json"), "直播站今日已签到过了"},
        {sign_in_live_site, kSignInPath, raw(u8R"({"code":0,"data":{"text":"\u7b7e\u5230\n\"2\" \u6839\u8fa3\u6761"}})"),
         "直播站签到完成 - 签到 \"2\" 根辣条"},
        // A refusal is not "already signed in": its message says why.
        {sign_in_live_site, kSignInPath, fixture("not_logged_in.json"), "直播站签到未完成：账号未登录"},
        {sign_in_live_site, kSignInPath, raw(R"({"code":1011040,"message":"x"})"), "直播站今日已签到过了"},
        {sign_in_live_site, kSignInPath, raw(R"({"code":-500,"data":[]})"), "直播站今日已签到过了"},
        // Nothing came back: a failure, not "already signed in".
        {sign_in_live_site, kSignInPath, SiteReply{200, "", {}}, "ERROR 直播站签到出错"},
        {sign_in_live_site, kSignInPath, SiteReply{502, "", {}}, "ERROR 直播站签到出错"},
    };
    // Copied into a vector so one case per transport failure can be appended for each of the three
    // tasks.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // No answer: the line that reports an unknown code tells what happened instead.
    for (const fixture::TransportFailure& f : fixture::transport_failures()) {
        // Silver and award append the failure's status text to their unknown-code line, while the
        // sign-in logs its one error line whatever the failure was.
        all.push_back({exchange_silver_to_coin, kSilverPath, f.reply, unknown_silver + f.status});
        all.push_back({receive_double_watch_award, kAwardPath, f.reply, unknown_award + f.status});
        all.push_back({sign_in_live_site, kSignInPath, f.reply, "ERROR 直播站签到出错"});
    }
    // The log is reset per case so the comparison below demands exactly one line. The busy check
    // shows that a direct award call leaves no busy mark behind.
    for (const Case& c : all) {
        SCOPED_TRACE(c.line);
        log_box().reset_for_tests();
        site_.script(SiteHost::kLiveApi, c.path, c.reply);
        c.run();
        EXPECT_EQ(log_lines(), std::vector<Text>{c.line});
        EXPECT_EQ(g_double_watch_busy.load(), 0);
    }
}

// The reply is kept converted to GBK and the sign-in text is taken from it. The second call shows
// that an "already signed in" reply empties the text, so the first call's text does not linger.
TEST_F(DailyTasksTest, SignInKeepsTheReplyAndItsText) {
    site_.script(SiteHost::kLiveApi, kSignInPath, fixture("sign_in_done.json"));
    sign_in_live_site();
    EXPECT_EQ(g_sign_in_reply.get(), utf8_to_gbk(site_.site_fixture("sign_in_done.json")));
    EXPECT_EQ(g_sign_in_text.get(), "3000点用户经验,2根辣条");

    site_.script(SiteHost::kLiveApi, kSignInPath, fixture("sign_in_already.json"));
    sign_in_live_site();
    EXPECT_EQ(g_sign_in_reply.get(), utf8_to_gbk(site_.site_fixture("sign_in_already.json")));
    EXPECT_EQ(g_sign_in_text.get(), "");
}

// The V1 and V2 requests are reported separately, each with its own run of lines. A status-1 reply
// gives the busy line, one "done" line per name in reply order, then the closing line. A taken
// reply gives just the taken line, and anything else gives the bad-status line with whatever value
// or failure text there was.
TEST_F(DailyTasksTest, DailyBagReportsBothRequests) {
    const Text v1_busy = "V1 正在领取礼包中（receive_daily_bag）";
    const Text v2_busy = "V2 正在领取礼包中（daily_bag）";
    const Text v1_taken = "V1 礼包不可用或已领取（receive_daily_bag）";
    const Text v2_taken = "V2 礼包不可用或已领取（daily_bag）";
    const Text done = "礼包领取完毕";
    const Text bad = "ERROR bag_status 值应为1/2 当前值为：";
    struct Case {
        const char* name;
        SiteReply v1, v2;
        std::vector<Text> lines;
    } cases[] = {
        {"names in reply order, each request its own list",
         fixture("daily_bag_v1_three.json"),
         fixture("daily_bag_v2_two.json"),
         {v1_busy, "领取完成：粉丝勋章礼包", "领取完成：每日签到礼包", "领取完成：年费姥爷礼包", done, v2_busy,
          "领取完成：粉丝勋章礼包", "领取完成：直播经验礼包", done}},
        {"status 1 without names, then taken",
         fixture("daily_bag_no_names.json"),
         fixture("daily_bag_taken.json"),
         {v1_busy, done, v2_taken}},
        {"both taken", fixture("daily_bag_taken.json"), fixture("daily_bag_taken.json"), {v1_taken, v2_taken}},
        {"no status field, then a failed request",
         fixture("not_logged_in.json"),
         SiteReply{500, "", {}},
         {bad, bad + "500 Internal Server Error"}},
        // A cut reply holds a status but is no answer.
        {"cut off, then closed", fixture::transport_failures()[1].reply,
         SiteReply{200, "", {}, "", true},
         {bad + "713 读取数据失败!", bad + "712 服务器未响应!"}},
        {"names in any letter case",
         raw(R"({"code":0,"data":{"bag_status":1,"bag_list":[{"BAG_NAME":"X"},{"Bag_Name":"Y"}]}})"),
         fixture("daily_bag_taken.json"),
         {v1_busy, "领取完成：X", "领取完成：Y", done, v2_taken}},
        {"escaped names",
         raw(u8R"({"code":0,"data":{"bag_status":1,"bag_list":[{"bag_name":"\u7c89\u4e1d\u52cb\u7ae0\u793c\u5305"},)"
             u8R"({"bag_name":"\"\u5c0f\"\u793c\u5305"}]}})"),
         fixture("daily_bag_taken.json"),
         {v1_busy, "领取完成：粉丝勋章礼包", "领取完成：\"小\"礼包", done, v2_taken}},
        {"another status", raw(R"({"code":0,"data":{"bag_status":0,"bag_list":[]}})"),
         fixture("daily_bag_taken.json"),
         {bad + "0", v2_taken}},
    };
    // The journal is cleared so each case can show that both requests go out even when the first
    // reply is bad.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_box().reset_for_tests();
        site_.clear_journal();
        site_.script(SiteHost::kLiveApi, kBagV1Path, c.v1);
        site_.script(SiteHost::kLiveApi, kBagV2Path, c.v2);
        receive_daily_bag();
        EXPECT_EQ(log_lines(), c.lines);
        EXPECT_EQ(site_.journal_size(), 2u);
    }
}

// The whole reply is logged, converted to GBK, as one line.
TEST_F(DailyTasksTest, SilverBoxLogsTheWholeDecodedReply) {
    open_centre();
    site_.script(SiteHost::kLiveApi, kFreeSilverPath, fixture("free_silver_done.json"));
    open_function_centre()->control(FunctionCentreRole::silver_box_button).fire(ControlEvent::Clicked);
    EXPECT_EQ(log_lines(), std::vector<Text>{utf8_to_gbk(site_.site_fixture("free_silver_done.json"))});

    // Its escapes shown as the characters they stand for, on one line.
    log_box().reset_for_tests();
    // Escapes in the body come out as the characters they stand for, and the trailing newline
    // becomes a space so the line stays single, as the expected text shows.
    site_.script(SiteHost::kLiveApi, kFreeSilverPath,
                 raw(R"({"code":-101,"message":"\u8d26\u53f7\u672a\u767b\u5f55","ttl":1}
)"));
    open_function_centre()->control(FunctionCentreRole::silver_box_button).fire(ControlEvent::Clicked);
    EXPECT_EQ(log_lines(), std::vector<Text>{R"({"code":-101,"message":"账号未登录","ttl":1} )"});
    EXPECT_EQ(open_function_centre()->control(FunctionCentreRole::silver_box_button).caption(), "*开启瓜子宝箱");

    // Nothing came back: an empty line, still one call.
    log_box().reset_for_tests();
    // With an empty 404 reply the log still gets an entry: a stamp followed by nothing.
    // log_lines() would not show that, so the raw log text is compared instead.
    site_.script(SiteHost::kLiveApi, kFreeSilverPath, SiteReply{404, "", {}});
    open_function_centre()->control(FunctionCentreRole::silver_box_button).fire(ControlEvent::Clicked);
    EXPECT_EQ(log_box().text(), Text(LogBox::kDesignText) + log_stamp(DateTime{2019, 10, 3, 9, 5, 7}) + "\r\n");
}

// The page's Set-Cookie is merged into the session cookie without losing the existing SESSDATA,
// and the csrf token is left as it was.
TEST_F(DailyTasksTest, MainSiteVisitMergesTheCookiesAndTellsWhetherTheSiteAnswered) {
    site_.script(SiteHost::kUserSpace, "/",
                 SiteReply{200, "<html><body>space</body></html>", {"Set-Cookie: buvid3=ab12; Path=/; Domain=127.0.0.1"}});
    EXPECT_TRUE(visit_main_site());
    EXPECT_EQ(log_lines(), std::vector<Text>{});  // the callers log
    EXPECT_NE(g_session_cookie.value().find("buvid3=ab12"), std::string::npos) << g_session_cookie.value();
    EXPECT_NE(g_session_cookie.value().find("SESSDATA=s1"), std::string::npos);
    EXPECT_EQ(g_csrf_token.get(), kToken);

    // Any page that came back counts, whatever its status; nothing at all does not.
    site_.script(SiteHost::kUserSpace, "/", SiteReply{503, "busy", {}});
    EXPECT_TRUE(visit_main_site());
    site_.script(SiteHost::kUserSpace, "/", SiteReply{503, "", {}});
    EXPECT_FALSE(visit_main_site());
    EXPECT_EQ(log_lines(), std::vector<Text>{});
}

// For each switch, a click on shows the on caption, writes key "1", sets the flag, logs the on
// line and runs the task once before returning. A second click reverses all three, logs the off
// line and sends nothing.
TEST_F(DailyTasksTest, SwitchesFlipCaptionKeyFlagAndRunTheTaskOnce) {
    site_.script(SiteHost::kLiveApi, kSilverPath, fixture("silver2coin_limit.json"));
    site_.script(SiteHost::kLiveApi, kBagV1Path, fixture("daily_bag_taken.json"));
    site_.script(SiteHost::kLiveApi, kBagV2Path, fixture("daily_bag_taken.json"));
    site_.script(SiteHost::kLiveApi, kSignInPath, fixture("sign_in_already.json"));
    site_.script(SiteHost::kUserSpace, "/", SiteReply{200, "<html></html>", {}});
    struct Case {
        ControlRole role;
        SwitchId id;
        Flag* flag;
        std::vector<Text> on_lines;
        Text off_line;
        std::size_t requests;
    } cases[] = {
        {FunctionCentreRole::silver_to_coin_button,
         SwitchId::silver_to_coin,
         &g_silver_to_coin_enabled,
         {"[信息] silver2coin已加入线程中，现在执行一次，之后将在每日0点自动执行", "今日银瓜子换硬币已达上限"},
         "[信息] 已关闭silver2coin线程",
         1},
        {FunctionCentreRole::daily_bag_button,
         SwitchId::daily_bag,
         &g_daily_bag_enabled,
         {"[信息] 每日礼包已加入线程中，现在执行一次，之后将在每日0点自动执行",
          "V1 礼包不可用或已领取（receive_daily_bag）", "V2 礼包不可用或已领取（daily_bag）"},
         "已关闭每日礼包线程",
         2},
        {FunctionCentreRole::main_site_sign_in_button,
         SwitchId::main_site_sign_in,
         &g_main_site_sign_in_enabled,
         {"主站签到已加入线程中，现在执行一次，之后将在每日0点自动执行", "每日主站签到已完成"},
         "已关闭主站签到线程",
         1},
        {FunctionCentreRole::live_site_sign_in_button,
         SwitchId::live_site_sign_in,
         &g_live_site_sign_in_enabled,
         {"[任务] 直播站签到已加入线程中，现在执行一次，之后将在每日0点自动执行", "直播站今日已签到过了"},
         "[任务] 已关闭直播站签到线程",
         1},
    };
    auto window = open_centre();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role.name());
        const TaskSwitch& sw = task_switch(c.id);
        Control& button = window->control(c.role);
        log_box().reset_for_tests();
        site_.clear_journal();
        ASSERT_EQ(button.caption(), sw.off_caption);
        // The key and the flag as they stand when the caption changes: key first, flag last.
        std::vector<std::pair<Text, int>> at_caption;
        // Owner of the caption binding; it is unbound at the end of each pass before the probe
        // goes out of scope.
        QWidget probe;
        Text last = button.caption();
        button.bind(&probe, [&](QObject*, const Control& b) {
            if (b.caption() == last) return;
            last = b.caption();
            at_caption.emplace_back(read_setting("tools", sw.key), c.flag->load());
        });

        button.fire(ControlEvent::Clicked);  // the task has run when the click returns
        EXPECT_EQ(button.caption(), sw.on_caption);
        EXPECT_EQ(read_setting("tools", sw.key), "1");
        EXPECT_EQ(c.flag->load(), 1);
        EXPECT_EQ(log_lines(), c.on_lines);
        EXPECT_EQ(site_.journal_size(), c.requests);

        button.fire(ControlEvent::Clicked);
        EXPECT_EQ(button.caption(), sw.off_caption);
        EXPECT_EQ(read_setting("tools", sw.key), "0");
        EXPECT_EQ(c.flag->load(), 0);
        std::vector<Text> all = c.on_lines;
        all.push_back(c.off_line);
        EXPECT_EQ(log_lines(), all);
        EXPECT_EQ(site_.journal_size(), c.requests);  // switching off sends nothing
        EXPECT_EQ(at_caption, (std::vector<std::pair<Text, int>>{{"1", 0}, {"0", 1}}));
        button.bind(nullptr, nullptr);
    }
}

// With every site host gone, the visit and the sign-in report failures wherever they run:
// their switches, the daily run and the start-up.
TEST_F(DailyTasksTest, EveryCallerReportsAFailedVisitAndSignIn) {
    {
        // A second site writes its hosts file over the fixture's and is destroyed at the brace, so
        // every host now names a listener that is closed.
        FakeSite gone;
        gone.write_hosts_ini(run_.dir().path());
    }  // its listeners are closed now
    const Text visit_failed = "ERROR 主站签到出错";
    const Text sign_in_failed = "ERROR 直播站签到出错";
    auto window = open_centre();
    window->control(FunctionCentreRole::main_site_sign_in_button).fire(ControlEvent::Clicked);
    window->control(FunctionCentreRole::live_site_sign_in_button).fire(ControlEvent::Clicked);
    EXPECT_EQ(log_lines(), (std::vector<Text>{"主站签到已加入线程中，现在执行一次，之后将在每日0点自动执行", visit_failed,
                                              "[任务] 直播站签到已加入线程中，现在执行一次，之后将在每日0点自动执行",
                                              sign_in_failed}));

    log_box().reset_for_tests();
    // Runs each task whose flag is on, logging only their results, with no "added" lines.
    run_daily_tasks();  // the switches left both flags on
    EXPECT_EQ(log_lines(), (std::vector<Text>{visit_failed, sign_in_failed}));

    log_box().reset_for_tests();
    // Reads the saved keys, which the switches left at "1", and logs the start-up form of the
    // added lines with the [信息] prefix before each result.
    apply_saved_task_settings();  // and both keys
    EXPECT_EQ(log_lines(),
              (std::vector<Text>{"[信息] 主站签到已加入线程中，现在执行一次，之后将在每日0点自动执行", visit_failed,
                                 "[信息] 直播站签到已加入线程中，现在执行一次，之后将在每日0点自动执行",
                                 sign_in_failed}));
}

// The switch's worker holds the award at the site while the daily run asks for it on the UI
// thread, and the user switches it off meanwhile.
TEST_F(DailyTasksTest, DoubleWatchWorkerConflictAndSwitchOff) {
    // The double-watch switch runs its award on a worker thread, unlike the other switches, which
    // run theirs before the click returns.
    const Text on_line = "双端奖励已加入线程中，现在执行一次，之后将在每日0点自动执行";
    const Text done_line = "今日双端奖励领取完成！奖励：700银瓜子 | 20点粉丝勋章亲密度（发给当前佩戴勋章）| 1000友爱金";
    site_.script(SiteHost::kLiveApi, kAwardPath, fixture("double_watch_done.json"));
    // Held before the click so the worker's request is stopped at the site and the worker stays
    // busy.
    std::shared_ptr<fixture::SiteLatch> latch = site_.hold(SiteHost::kLiveApi, kAwardPath);
    auto window = open_centre();
    Control& button = window->control(FunctionCentreRole::double_watch_button);

    button.fire(ControlEvent::Clicked);  // returns at once; the award is on a worker
    EXPECT_EQ(button.caption(), "关闭双端奖励");
    EXPECT_EQ(read_setting("tools", "double"), "1");
    EXPECT_EQ(g_double_watch_enabled.load(), 1);
    // Waiting for the request to arrive at the site means the busy mark has been set by the time
    // it is checked.
    ASSERT_TRUE(latch->wait_arrived(1));
    EXPECT_EQ(g_double_watch_busy.load(), 1);

    // Finds the busy mark set, logs the conflict line and sends no request of its own.
    receive_double_watch_award();  // turned away without a request
    button.fire(ControlEvent::Clicked);
    EXPECT_EQ(button.caption(), "开启双端奖励");
    EXPECT_EQ(read_setting("tools", "double"), "0");
    EXPECT_EQ(g_double_watch_enabled.load(), 0);

    latch->release();
    // Both conditions are needed: the done line can be logged before the worker clears its busy
    // mark.
    ASSERT_TRUE(QTest::qWaitFor([&] { return g_double_watch_busy.load() == 0 && logged(done_line); }, 10000));
    // The off line comes before the done line: switching off does not stop a worker already under
    // way, and its result is still logged.
    EXPECT_EQ(log_lines(), (std::vector<Text>{on_line, "[冲突] 发现线程冲突：双端奖励", "已关闭双端奖励线程", done_line}));
    std::vector<fixture::SiteRequest> awards = requests_to(kAwardPath);
    ASSERT_EQ(awards.size(), 1u);
    EXPECT_EQ(awards[0].request.body, "task_id=double_watch_task&csrf_token=tok&csrf=tok");
    // The worker finishing does not switch the flag back on.
    EXPECT_EQ(g_double_watch_enabled.load(), 0);

    // Free again: the next award goes out.
    receive_double_watch_award();
    EXPECT_EQ(requests_to(kAwardPath).size(), 2u);
}
