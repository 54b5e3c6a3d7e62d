/*
 * Exercises the user-info refresh against a scripted FakeSite. Each test resets the site, session,
 * log and main-window controls through use_site. It then starts a refresh by a label press, a
 * direct fetch_user_info call, a detached worker or the timer tick. It compares the stamp-free log
 * lines, the site's request journal, the panel captions, the status label and the shared globals
 * with fixed expectations. A successful run is seven GETs in a fixed order plus one avatar
 * download without the cookie. The failure tests check which of session state, guarded controls
 * and captions a run leaves alone.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <cstring>
#include <memory>

#include "automation/account/user_info.h"
#include "automation/account/user_info_fields.h"
#include "fakes/fake_site.h"
#include "platform/ui_thread.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "support/fake_clock.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

using fixture::FakeSite;
using fixture::SiteHost;
using fixture::SiteReply;

namespace {

// Session cookie that use_site installs. expect_requests requires every API request to carry
// exactly this string, and the timer test checks that reply cookies are added to it rather than
// replacing it.
const char* const kCookie = "SESSDATA=s1; bili_jct=tok";
// Controls a run takes away while it works. They are expected enabled again after a success or an
// unanswered first request, and left disabled after the site rejects the session.
const ControlRole kGuarded[] = {MainRole::user_label, MainRole::custom_cookie_button, MainRole::function_centre_button, MainRole::gift_bag_button,
                                MainRole::medals_button};
// Labels a successful run writes. use_site sets each to "old", so a test can tell written captions
// (values, or "" when fields are missing) from untouched ones (expired session, no answer).
const ControlRole kPanel[] = {MainRole::uname_label,   MainRole::main_level_label, MainRole::live_level_label, MainRole::following_label, MainRole::follower_label,
                              MainRole::coins_label,   MainRole::bcoin_label,      MainRole::silver_label,     MainRole::gold_label};

// The 27 lines of a successful refresh against the fixtures, in order.
const std::vector<Text> kSuccessLines = {
    "正在获取用户详细信息...",
    "[核心线程] 开始调用API",
    "[核心线程] API调用完毕",
    "[用户] 用户昵称：测试",
    "[用户] 用户性别：男",
    "[用户] 硬币余额：12.5",
    "[用户] B币余额：7",
    "[用户] 播放数量：99",
    "[用户] 关注数量：10",
    "[用户] 粉丝数量 ：20",
    "[用户] 用户标签：认真生活",
    "[用户] 用户公告：欢迎来到我的空间 直播时间：每周五 20:00",  // the line break sent escaped
    "[用户] 主站等级： LV 5",
    "[用户] 主站经验：(1 / 3) 进度：33.33%",
    "[用户] 邮箱状态：已绑定",
    "[用户] 手机状态：未绑定",
    "[用户] 用户UID：12345",
    "[用户] 银瓜子数：100",
    "[用户] 金瓜子数：5",
    "[姥爷] 年费，每5分钟 7500 UL经验",
    "[用户] 成就数值：30",
    "[用户] 用户等级：UL 20",
    "[用户] 直播站经验值： （2500 / 4000) 进度：62.5%",
    "[用户] 直播站等级排名：>50000",  // ">" sent escaped
    "[用户] 直播房间号：5096",
    "[用户] 直播间名称：岚舟的直播间",
    "[用户] 用户基本信息获取完毕...",
};

// One expected request: the host it must reach and its exact path with query.
struct Expected {
    SiteHost host;
    std::string target;
};

// The seven API requests of a run, in the order they must go out. The uid is appended to the last
// four queries, so passing "" expects a run that never learned a uid to still send them with an
// empty mid or vmid.
std::vector<Expected> seven_requests(const std::string& uid) {
    return {{SiteHost::kLiveApi, "/xlive/web-ucenter/user/get_user_info"},
            {SiteHost::kMainApi, "/x/space/myinfo"},
            {SiteHost::kMainApi, "/x/web-interface/nav"},
            {SiteHost::kMainApi, "/x/space/notice?mid=" + uid},
            {SiteHost::kMainApi, "/x/space/upstat?mid=" + uid},
            {SiteHost::kMainApi, "/x/relation/stat?vmid=" + uid},
            {SiteHost::kLiveApi, "/room/v1/Room/getRoomInfoOld?mid=" + uid}};
}

// Rebuilds the refresh environment before each test and drains any worker after it. w is the
// process-wide main window, so its controls keep whatever state a test leaves unless use_site
// primes them again.
class UserInfoTest : public ::testing::Test {
protected:
    void SetUp() override { use_site(); }
    // Waits up to 10 s for the busy counter to reach zero. Otherwise a worker started by one test
    // could still be writing to the log or the controls while the next test sets up.
    void TearDown() override { EXPECT_TRUE(QTest::qWaitFor([] { return g_user_info_busy.load() == 0; }, 10000)); }

    // Can be called again mid-test, with other options or once per case. Each call resets
    // everything a run reads or writes: the site, the log, the busy counter, the session, the uid
    // and profile, and the handlers and control states.
    void use_site(fixture::FakeSiteOptions options = {}) {
        // The old site is released before the new one is made, so at most one FakeSite exists at a
        // time.
        site_.reset();
        site_ = std::make_unique<FakeSite>(options);
        site_->write_hosts_ini(run_.dir().path());
        // Scripts the replies of a successful run, which kSuccessLines and the first test's panel
        // values describe. Tests then override single targets with site_->script.
        site_->script_user_info();
        log_box().reset_for_tests();
        // A leftover nonzero counter would make the next refresh log the conflict line and return
        // instead of running.
        g_user_info_busy.store(0);
        // The csrf token is "tok". The timer test later checks that cookie merges leave it
        // unchanged.
        replace_session(kCookie, "tok");
        g_uid.clear();
        g_user_profile.clear();
        install_user_info_handlers(w);
        // Primes every control a run may change to a known value: guarded controls enabled, panel
        // "old", status "Invalid", empty avatar.
        for (ControlRole role : kGuarded) w.control(role).set_enabled(true);
        for (ControlRole role : kPanel) w.control(role).set_caption("old");
        w.control(MainRole::status_label).set_caption("Invalid");
        w.control(MainRole::avatar_picture).set_picture(Bytes());
    }

    // The log's lines after the design text, without their stamps.
    static std::vector<Text> log_lines() { return unstamped_log_lines(DateTime{2019, 10, 3, 9, 5, 7}); }
    // Copies the whole log on every call. Used inside wait loops, so each poll sees the latest
    // lines.
    static bool logged(const Text& line) {
        for (const Text& l : log_lines())
            if (l == line) return true;
        return false;
    }
    // Waits for a worker's run to log its last line and let the busy flag go.
    static bool wait_for_end(const Text& last_line) {
        // Requires both conditions, so it returns neither before the worker has taken the counter
        // (it is zero then too) nor after the last line while the counter is still held.
        return QTest::qWaitFor([&] { return g_user_info_busy.load() == 0 && logged(last_line); }, 15000);
    }

    // Checks only the first expected.size() journal entries, in order: host, GET, exact target and
    // the full Cookie header. Later entries, such as the avatar download, are left to the caller.
    void expect_requests(const std::vector<Expected>& expected, const std::string& cookie) {
        std::vector<fixture::SiteRequest> journal = site_->journal();
        ASSERT_GE(journal.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // Prefixes any failure in this iteration with the target it concerns.
            SCOPED_TRACE(expected[i].target);
            EXPECT_EQ(journal[i].host, expected[i].host);
            EXPECT_EQ(journal[i].request.method(), "GET");
            EXPECT_EQ(journal[i].request.target(), expected[i].target);
            EXPECT_EQ(journal[i].request.header("Cookie"), cookie);
        }
    }

    void expect_guarded_enabled(bool enabled) {
        for (ControlRole role : kGuarded) EXPECT_EQ(w.control(role).enabled(), enabled) << role.name();
    }

    MainWindow& w = main_window();
    ScopedFakeClock clock_;
    ScopedRunDir run_;
    // Owned here and replaced by use_site. Its journal records the requests in the order they were
    // answered.
    std::unique_ptr<FakeSite> site_;
};

}  // namespace

TEST_F(UserInfoTest, PressOnTheUserLabelRefreshesEverythingInOrder) {
    // The press runs the refresh to its end before fire returns, so every check follows without
    // waiting.
    w.control(MainRole::user_label).fire(ControlEvent::LeftPressed);  // runs here, on the UI thread

    EXPECT_EQ(log_lines(), kSuccessLines);
    auto journal = site_->journal();
    // The eighth request is the avatar from the files host. It comes after all seven API calls and
    // is the only one without the session cookie.
    ASSERT_EQ(journal.size(), 8u);
    expect_requests(seven_requests(FakeSite::kUid), kCookie);
    EXPECT_EQ(journal[7].host, SiteHost::kFiles);
    EXPECT_EQ(journal[7].request.target(), "/face.png");
    EXPECT_FALSE(journal[7].request.has_header("Cookie"));
    EXPECT_EQ(w.control(MainRole::avatar_picture).picture(), site_->avatar_png());

    const std::pair<ControlRole, Text> panel[] = {
        {MainRole::uname_label, "测试"},   {MainRole::main_level_label, "5"}, {MainRole::live_level_label, "20"},
        {MainRole::following_label, "10"}, {MainRole::follower_label, "20"},  {MainRole::coins_label, "12.5"},
        {MainRole::bcoin_label, "7"},      {MainRole::silver_label, "100"},   {MainRole::gold_label, "5"},
    };
    for (const auto& [role, value] : panel) EXPECT_EQ(w.control(role).caption(), value) << role.name();
    // A successful run sets the status to "Working" in 0xFF8800.
    EXPECT_EQ(w.control(MainRole::status_label).caption(), "Working");
    EXPECT_EQ(w.control(MainRole::status_label).colour(), 0xFF8800u);
    expect_guarded_enabled(true);
    EXPECT_EQ(g_user_info_busy.load(), 0);

    // A run also leaves its results in globals: the uid, the profile fields and raw replies. The
    // room reply is kept converted to GBK.
    EXPECT_EQ(g_uid.get(), "12345");
    UserProfile p = g_user_profile.get();
    EXPECT_EQ(p.face, site_->avatar_url());
    // The notice's escaped line break comes out as a space, both here and in the logged line.
    EXPECT_EQ(p.notice_data, "欢迎来到我的空间 直播时间：每周五 20:00");
    EXPECT_EQ(p.vip, 1);
    EXPECT_EQ(p.user_level_rank, ">50000");
    EXPECT_EQ(p.title, "岚舟的直播间");
    EXPECT_NE(g_room_info_reply.get().find("\"title\":\"岚舟的直播间\""), Text::npos);  // decoded to GBK
    EXPECT_NE(g_live_user_info_reply.get().find("\"uid\":12345,"), Text::npos);
}

TEST_F(UserInfoTest, ExpiredSessionOverTlsMarksInvalidAndLeavesTheControlsDisabled) {
    // Rebuilds the site with its first option on; the test name ties this option to TLS.
    use_site(fixture::FakeSiteOptions{true});
    site_->script_expired_session();
    fetch_user_info();

    expect_requests(seven_requests(""), kCookie);  // all seven go out, "mid=" empty
    // Exactly seven requests: after a rejected session no avatar is fetched.
    EXPECT_EQ(site_->journal().size(), 7u);
    EXPECT_EQ(log_lines(), (std::vector<Text>{"正在获取用户详细信息...", "[核心线程] 开始调用API",
                                              "[核心线程] API调用完毕", "Cookie已失效..."}));
    EXPECT_EQ(w.control(MainRole::status_label).caption(), "Invalid");
    // Invalid is shown in 0x0000FF, against 0xFF8800 for Working.
    EXPECT_EQ(w.control(MainRole::status_label).colour(), 0x0000FFu);
    expect_guarded_enabled(false);
    for (ControlRole role : kPanel) EXPECT_EQ(w.control(role).caption(), "old") << role.name();
    EXPECT_TRUE(w.control(MainRole::avatar_picture).picture().empty());
    EXPECT_EQ(g_user_info_busy.load(), 0);

    // A new login: the next refresh runs instead of reporting a conflict.
    site_->script_user_info();
    site_->clear_journal();
    log_box().reset_for_tests();
    fetch_user_info();
    EXPECT_EQ(log_lines(), kSuccessLines);
    expect_guarded_enabled(true);
    EXPECT_EQ(w.control(MainRole::status_label).colour(), 0xFF8800u);
}

// A first request that got no answer, or the server's own failure, says nothing of the
// session: it stays as it was and the controls come back. Only the site's refusal marks it.
TEST_F(UserInfoTest, NoAnswerKeepsTheSessionAndGivesTheControlsBack) {
    // Only the first request is scripted per case. The journal check below requires that no later
    // request follows it.
    const char* const kFirst = "/xlive/web-ucenter/user/get_user_info";
    struct Case {
        std::string name;
        SiteReply reply;
        Text status;
    };
    std::vector<Case> cases;
    // Each transport failure carries a name, the reply to send and the status text the failure
    // line must end with.
    for (const fixture::TransportFailure& f : fixture::transport_failures()) cases.push_back({f.name, f.reply, f.status});
    // Pages that are not the site's API answering (no code): a proxy's page, an empty body.
    cases.push_back({"an HTML page", SiteReply{200, "<html><body>502 Bad Gateway</body></html>", {}}, "200 OK"});
    cases.push_back({"an empty body", SiteReply{200, "", {}}, "200 OK"});
    // A reply whose uid is no number goes into no address.
    cases.push_back({"uid not a number",
                     SiteReply{200, R"({"code":0,"data":{"uid":"1&vmid=2","face":")" + site_->avatar_url() + "\"}}", {}},
                     "UID无法识别"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets site, log and controls for each case. The status and uid set next are what the
        // failed run must leave as they are.
        use_site();
        site_->script(SiteHost::kLiveApi, kFirst, c.reply);
        w.control(MainRole::status_label).set_caption("Working");
        w.control(MainRole::status_label).set_colour(0xFF8800u);
        g_uid.set("777");
        fetch_user_info();

        // Three lines only: the run stops before the line that reports the API calls finished.
        EXPECT_EQ(log_lines(), (std::vector<Text>{"正在获取用户详细信息...", "[核心线程] 开始调用API",
                                                  "[用户] 用户信息获取失败：" + c.status}));
        EXPECT_EQ(w.control(MainRole::status_label).caption(), "Working");
        EXPECT_EQ(w.control(MainRole::status_label).colour(), 0xFF8800u);
        expect_guarded_enabled(true);
        for (ControlRole role : kPanel) EXPECT_EQ(w.control(role).caption(), "old") << role.name();
        EXPECT_EQ(g_uid.get(), "777");
        for (const fixture::SiteRequest& r : site_->journal()) EXPECT_EQ(r.request.target(), kFirst);
        EXPECT_EQ(g_user_info_busy.load(), 0);
    }

    // The site's own "not logged in" reply still marks the session invalid.
    use_site();
    // Unlike a missing or malformed answer, the site's own not-logged-in reply marks the session
    // invalid and keeps the controls disabled.
    site_->script(SiteHost::kLiveApi, kFirst, SiteReply{200, site_->site_fixture("not_logged_in.json"), {}});
    fetch_user_info();
    EXPECT_EQ(log_lines().back(), "Cookie已失效...");
    EXPECT_EQ(w.control(MainRole::status_label).caption(), "Invalid");
    expect_guarded_enabled(false);
}

TEST_F(UserInfoTest, MissingFieldsAndFailedRepliesGiveEmptyValues) {
    // Only the face survives; every other reply fails or lacks its fields, the avatar is gone.
    site_->script(SiteHost::kLiveApi, "/xlive/web-ucenter/user/get_user_info",
                  SiteReply{200, "{\"code\":0,\"data\":{\"face\":\"" + site_->avatar_url() + "\"}}", {}});
    site_->script(SiteHost::kMainApi, "/x/space/myinfo", SiteReply{200, "{\"code\":0,\"data\":{}}", {}});
    // A 500 with an empty body, and the 404 on the avatar, are read like replies without fields.
    // The run still reaches its last line, and the avatar stays empty.
    site_->script(SiteHost::kMainApi, "/x/web-interface/nav", SiteReply{500, "", {}});
    site_->script(SiteHost::kFiles, "/face.png", SiteReply{404, "", {}});
    fetch_user_info();

    // The first reply has no uid, so every later query carries an empty mid or vmid.
    expect_requests(seven_requests(""), kCookie);
    const std::vector<Text> expected = {
        "正在获取用户详细信息...",
        "[核心线程] 开始调用API",
        "[核心线程] API调用完毕",
        "[用户] 用户昵称：",
        "[用户] 用户性别：",
        "[用户] 硬币余额：",
        "[用户] B币余额：",
        "[用户] 播放数量：",
        "[用户] 关注数量：",
        "[用户] 粉丝数量 ：",
        "[用户] 用户标签：",
        "[用户] 用户公告：",
        "[用户] 主站等级： LV ",
        "[用户] 主站经验：( / ) 进度：0%",
        "[用户] 邮箱状态：未绑定",
        "[用户] 手机状态：未绑定",
        "[用户] 用户UID：",
        "[用户] 银瓜子数：",
        "[用户] 金瓜子数：",
        "[姥爷] 月费，每5分钟 6000 UL经验",  // a missing vip is not "0"
        "[用户] 成就数值：",
        "[用户] 用户等级：UL ",
        "[用户] 直播站经验值： （ / ) 进度：0%",
        "[用户] 直播站等级排名：",
        "[用户] 直播房间号：",
        "[用户] 直播间名称：",
        "[用户] 用户基本信息获取完毕...",
    };
    EXPECT_EQ(log_lines(), expected);
    // Missing values overwrite the "old" captions with "" rather than leaving them.
    for (ControlRole role : kPanel) EXPECT_EQ(w.control(role).caption(), "") << role.name();
    EXPECT_TRUE(w.control(MainRole::avatar_picture).picture().empty());
    EXPECT_EQ(w.control(MainRole::status_label).caption(), "Working");
    expect_guarded_enabled(true);
}

// A string field runs to its unescaped quote: an escaped quote or backslash inside it is text.
TEST_F(UserInfoTest, StringFieldsReadPastEscapedQuotes) {
    // Header sent with each scripted reply in this test.
    const std::string json = "Content-Type: application/json; charset=utf-8";
    const std::string uid = FakeSite::kUid;
    // The uname value is written in JSON as say \"hi\", with escaped quotes, and must be read as
    // say "hi".
    site_->script(SiteHost::kLiveApi, "/xlive/web-ucenter/user/get_user_info",
                  SiteReply{200, "{\"code\":0,\"data\":{\"uid\":" + uid + ",\"uname\":\"say \\\"hi\\\"\",\"face\":\"" +
                                     site_->avatar_url() + "\"}}",
                            {json}});
    site_->script(SiteHost::kMainApi, "/x/space/myinfo",
                  SiteReply{200, "{\"code\":0,\"data\":{\"sign\":\"a\\\"b\\\\\",\"level\":5}}", {json}});
    site_->script(SiteHost::kLiveApi, "/room/v1/Room/getRoomInfoOld?mid=" + uid,
                  SiteReply{200, "{\"code\":0,\"data\":{\"title\":\"\\\"live\\\" now\",\"roomid\":1}}", {json}});
    fetch_user_info();

    ASSERT_TRUE(wait_for_end("[用户] 用户基本信息获取完毕..."));
    for (const char* line : {"[用户] 用户昵称：say \"hi\"", "[用户] 用户标签：a\"b\\", "[用户] 直播间名称：\"live\" now"})
        EXPECT_TRUE(logged(line)) << line;
    // The unescaped name also reaches the panel caption.
    EXPECT_EQ(w.control(MainRole::uname_label).caption(), "say \"hi\"");
}

// Calls read_user_info_fields directly with only slot 1 of the replies filled. A vip of 1 gives
// the monthly line whatever svip is. svip gives the annual line only when vip is 0. Neither gives
// the none line and flag 0. The flag is both returned and stored in g_user_profile.
TEST_F(UserInfoTest, MembershipLineFollowsVipThenSvip) {
    struct Case {
        const char* fields;
        const char* line;
        int flag;
    };
    const Case cases[] = {
        {"\"vip\":1,\"svip\":0,", "[姥爷] 月费，每5分钟 6000 UL经验", 1},
        {"\"vip\":1,\"svip\":1,", "[姥爷] 月费，每5分钟 6000 UL经验", 1},
        {"\"vip\":0,\"svip\":1,", "[姥爷] 年费，每5分钟 7500 UL经验", 1},
        {"\"vip\":0,\"svip\":0,", "[姥爷] 无 - 注意：将无法通过挂机获取直播站经验。", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        UserInfoReplies replies;
        // Each case's fields end in a comma, so a final "x":1 member closes the object.
        replies[1] = Text("{\"data\":{") + c.fields + "\"x\":1}}";
        log_box().reset_for_tests();
        UserInfoReadout info = read_user_info_fields(replies, "1");
        EXPECT_EQ(info.vip, c.flag);
        EXPECT_TRUE(logged(c.line));
        EXPECT_EQ(g_user_profile.get().vip, c.flag);
    }
}

// Each side is read by its leading digits as an int, clamped to 2147483647. Input that starts with
// no digit reads as 0. A zero divisor gives "0". Otherwise a*100/b is formatted to two decimals
// with trailing zeros dropped. For example, 1/3 gives 33.333… and "33.33"; 2/3 rounds to "66.67";
// "12abc"/40 is 12/40, "30"; 1/40000 is 0.0025, "0"; an oversized numerator gives 2147483647*100 =
// "214748364700".
TEST(ProgressPercentage, RoundsToTwoDecimalsInTheShortestForm) {
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"2500", "4000"}, "62.5"},
        {{"1", "3"}, "33.33"},
        {{"2", "2"}, "100"},
        {{"2", "3"}, "66.67"},
        {{"0", "5"}, "0"},
        {{"10", "3"}, "333.33"},
        {{"12abc", "40"}, "30"},
        {{"1", "200"}, "0.5"},
        {{"1", "40000"}, "0"},
        {{"7", "0"}, "0"},
        {{"7", ""}, "0"},
        {{"", ""}, "0"},
        {{"-5", "10"}, "0"},  // no leading digits: 0
        {{"99999999999999999999999", "1"}, "214748364700"},  // saturates at 2,147,483,647
        {{"1", "99999999999999999999999"}, "0"},
        {{"2147483648", "1"}, "214748364700"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(progress_percentage(in.first, in.second), out) << in.first << " / " << in.second;
}

// A worker run is held at its first request, holding the counter at 1 with the guarded controls
// disabled. A UI-thread fetch_user_info then adds exactly one conflict line and touches nothing
// else. Once released, the worker still finishes the normal 27 lines and 8 requests.
TEST_F(UserInfoTest, SecondRefreshDuringARunLogsTheConflictAndTouchesNothing) {
    // The held request arrives at the site but gets no answer until release.
    auto latch = site_->hold(SiteHost::kLiveApi, "/xlive/web-ucenter/user/get_user_info");
    start_detached(fetch_user_info_thread);
    ASSERT_TRUE(latch->wait_arrived(1));
    ASSERT_EQ(g_user_info_busy.load(), 1);
    expect_guarded_enabled(false);  // taken away for the length of the run
    w.control(MainRole::status_label).set_caption("marker");
    const std::size_t before = log_lines().size();

    fetch_user_info();  // the UI thread's refresh while the worker's is held

    std::vector<Text> lines = log_lines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), "[冲突] 发现核心线程冲突，已经自动结束");
    EXPECT_EQ(g_user_info_busy.load(), 1);
    EXPECT_EQ(w.control(MainRole::status_label).caption(), "marker");
    // The held request has arrived but is not yet journalled, so 0 here means the conflicting call
    // sent nothing.
    EXPECT_EQ(site_->journal_size(), 0u);
    EXPECT_EQ(latch->arrived(), 1u);

    latch->release();
    ASSERT_TRUE(wait_for_end("[用户] 用户基本信息获取完毕..."));
    lines = log_lines();
    // Removes the conflict line at the index it was logged at, leaving only the worker's run to
    // compare.
    lines.erase(lines.begin() + static_cast<long>(before));
    EXPECT_EQ(lines, kSuccessLines);
    EXPECT_EQ(site_->journal_size(), 8u);
    expect_guarded_enabled(true);
}

// The timer tick starts a worker run that logs its own first line. Set-Cookie headers on the nav
// and room replies are merged into the session cookie, which keeps SESSDATA. The csrf token is
// unchanged, and no cookie or token value ever reaches the log.
TEST_F(UserInfoTest, TimerRefreshOnAWorkerMergesReplyCookiesAndNeverLogsThem) {
    site_->script(SiteHost::kMainApi, "/x/web-interface/nav",
                  SiteReply{200, site_->site_fixture("nav.json"), {"Set-Cookie: sid=abc123; Path=/; HttpOnly"}});
    site_->script(SiteHost::kLiveApi, "/room/v1/Room/getRoomInfoOld?mid=12345",
                  SiteReply{200, site_->site_fixture("room_info_old.json"), {"Set-Cookie: LIVE_BUVID=AUTO42; Path=/"}});

    // Returns before the run ends, so the test waits for the last line.
    w.on_user_info_timer_tick();
    ASSERT_TRUE(wait_for_end("[用户] 用户基本信息获取完毕..."));

    std::vector<Text> lines = log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "正在更新用户信息中，请稍后");
    EXPECT_EQ(std::vector<Text>(lines.begin() + 1, lines.end()), kSuccessLines);

    const Text merged = g_session_cookie.value();
    EXPECT_NE(merged.find("sid=abc123"), Text::npos) << merged;
    EXPECT_NE(merged.find("LIVE_BUVID=AUTO42"), Text::npos) << merged;
    EXPECT_NE(merged.find("SESSDATA=s1"), Text::npos) << merged;
    EXPECT_EQ(g_csrf_token.get(), "tok");  // merges never touch the token

    // Requests after the nav reply carry its cookie; those before do not.
    auto journal = site_->journal();
    ASSERT_EQ(journal.size(), 8u);
    // Nav is the third request (index 2), so sid=abc123 must appear from index 3 onward and not
    // before.
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(journal[i].request.header("Cookie").find("sid=abc123") != std::string::npos, i >= 3) << i;

    // Searches the whole log text, design text and stamps included.
    const Text log = log_box().text();
    EXPECT_EQ(log.find("SESSDATA"), Text::npos);
    EXPECT_EQ(log.find("tok"), Text::npos);
    EXPECT_EQ(log.find("abc123"), Text::npos);
}
