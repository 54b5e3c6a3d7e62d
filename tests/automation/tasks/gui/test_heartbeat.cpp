/*
 * Tests the live-room heartbeat switch in the function centre against a fake site, with the fake
 * clock and timers that tick only when the test says so. Switching on beats at once with the pc,
 * feed and mobile requests, then starts a one-second timer that counts 300 down and beats again,
 * with pc and mobile only, on the tick after zero. Each beat sets the pc and mobile labels and
 * logs one line per failed reply. The fixture resets the shared main window and globals before
 * each test. Pump hooks run a click or ticks while a beat's request is still out, to check that a
 * beat cut short by switching off, or overlapped by ticks, leaves consistent state.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/function_centre.h"
#include "automation/tasks/heartbeat.h"
#include "automation/task_switch.h"
#include "common/settings_file.h"
#include "fakes/fake_site.h"
#include "platform/timer.h"
#include "platform/ui_thread.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/window_registry.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "shell/gui/window_display.h"
#include "automation/gui/function_centre_view.h"

using fixture::FakeSite;
using fixture::SiteHost;
using fixture::SiteReply;

namespace {
// The main window's timers are made with the window; manual timers keep the heartbeat's from
// ticking by itself while a test pumps events, so every tick below is one the test gives.
const bool kManualTimers = (ManualTimers::enable(true), true);

// Every log line starts with this stamp; lines() relies on it being the same in every test.
constexpr const char* kStamp = "[10-3  09:05:07]  ";
// replace_session installs this cookie in SetUp, and targets() checks that each request carries
// it.
constexpr const char* kCookie = "SESSDATA=s1; bili_jct=tok";
// The three heartbeat paths on the live API; the feed path is only requested by the beat that
// switching on sends.
constexpr const char* kPc = "/User/userOnlineHeart";
constexpr const char* kFeed = "/relation/v1/Feed/heartBeat";
constexpr const char* kMobile = "/mobile/userOnlineHeart";
// "成功" in UTF-8, as the site sends it.
const std::string kOkBody = "{\"code\":0,\"msg\":\"\xe6\x88\x90\xe5\x8a\x9f\",\"data\":{}}";
// Code -101 is not 0, so a beat reading this body shows ERROR on that side and stores "-101" as
// its code.
const std::string kExpiredBody = "{\"code\":-101,\"msg\":\"not logged in\",\"data\":{}}";

// A label may have no colour at all; LabelState keeps the colour optional so that case compares
// unequal to all four of these.
constexpr std::uint32_t kGrey = 0x606060, kYellow = 0x00FFFF, kGreen = 0x00FF00, kRed = 0x0000FF;

// Caption and colour of one label, so that one EXPECT_EQ checks both and a failure prints both.
struct LabelState {
    Text caption;
    std::optional<std::uint32_t> colour;
    bool operator==(const LabelState& o) const { return caption == o.caption && colour == o.colour; }
};
const LabelState kOk{"OK", kGreen}, kError{"ERROR", kRed}, kWaiting{"Waiting", kGrey}, kHearting{"Hearting", kYellow};

// The colour is printed in decimal, or "none" when the label has none.
std::ostream& operator<<(std::ostream& os, const LabelState& s) {
    return os << s.caption << "/" << (s.colour ? std::to_string(*s.colour) : std::string("none"));
}

class HeartbeatTest : public ::testing::Test {
protected:
    // The main window and the heartbeat globals outlive each test, so everything a test reads is
    // put back here: timer stopped, countdown 0, labels "Waiting", countdown label empty, stored
    // replies and codes cleared.
    void SetUp() override {
        install_function_centre();
        install_heartbeat();
        site_ = std::make_unique<FakeSite>();
        site_->write_hosts_ini(run_.dir().path());
        replace_session(kCookie, "tok");
        log_box().reset_for_tests();
        g_room_heartbeat_enabled.store(0);
        g_heartbeat_countdown.store(0);
        w.heartbeat_timer.set_period(0);
        for (ControlRole role : {MainRole::heartbeat_pc_label, MainRole::heartbeat_mobile_label}) {
            w.control(role).set_caption("Waiting");
        }
        w.control(MainRole::heartbeat_countdown_label).set_caption("");
        // Without this clearing, a reply or code stored by an earlier test could satisfy a later
        // test's check.
        for (SharedText* t : {&g_heartbeat_pc_reply, &g_heartbeat_mobile_reply, &g_heartbeat_pc_code,
                              &g_heartbeat_mobile_code})
            t->clear();
    }
    // The pump hook is cleared first, because a hook left set would call lambdas that reference
    // locals of a test that has already returned.
    void TearDown() override {
        set_pump_hook(nullptr);
        if (QWidget* v = open_widget("FunctionCentreWindow")) v->close();
        // Deferred deletes are flushed so the closed centre is really gone and the next press()
        // loads a fresh one.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        function_centre_hooks() = FunctionCentreHooks{};
        w.heartbeat_timer.set_period(0);
        g_room_heartbeat_enabled.store(0);
    }

    // The feed always answers code 0; only the pc and mobile bodies vary from test to test.
    void script_beats(const std::string& pc, const std::string& mobile) {
        site_->script(SiteHost::kLiveApi, kPc, SiteReply{200, pc, {}});
        site_->script(SiteHost::kLiveApi, kFeed, SiteReply{200, "{\"code\":0,\"data\":{}}", {}});
        site_->script(SiteHost::kLiveApi, kMobile, SiteReply{200, mobile, {}});
    }

    // Each press toggles the switch. If the centre is not open, it is loaded first, so that its
    // button reflects the saved state.
    void press() {
        if (!open_function_centre()) {
            ASSERT_TRUE(load_window("FunctionCentreWindow"));
        }
        open_function_centre()->control(FunctionCentreRole::heartbeat_button).fire(ControlEvent::Clicked);
    }
    // The next press opens it afresh, with the caption the saved state gives.
    static void close_centre() {
        if (QWidget* v = open_widget("FunctionCentreWindow")) v->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Runs beat; during runs once at its first pump, i.e. while its first request is out.
    static void at_first_pump(const std::function<void()>& beat, const std::function<void()>& during) {
        bool ran = false;
        set_pump_hook([&] {
            if (ran) return;
            ran = true;
            during();
        });
        beat();
        set_pump_hook(nullptr);
        ASSERT_TRUE(ran);
    }
    // The state the switch-off leaves, whatever ran before.
    void expect_switched_off() {
        EXPECT_EQ(button_caption(), "开启直播间心跳");
        EXPECT_EQ(g_room_heartbeat_enabled.load(), 0);
        EXPECT_EQ(read_setting("tools", "heart"), "0");
        EXPECT_EQ(w.heartbeat_timer.period(), 0);
        EXPECT_EQ(g_heartbeat_countdown.load(), 300);
        EXPECT_EQ(countdown_label(), "300秒后");
        EXPECT_EQ(pc(), kWaiting);
        EXPECT_EQ(mobile(), kWaiting);
    }
    Text button_caption() { return open_function_centre()->control(FunctionCentreRole::heartbeat_button).caption(); }
    // One call is one elapsed timer period. With manual timers this is the only way the heartbeat
    // timer ever fires.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) w.heartbeat_timer.tick();
    }

    LabelState label(ControlRole role) { return {w.control(role).caption(), w.control(role).colour()}; }
    LabelState pc() { return label(MainRole::heartbeat_pc_label); }
    LabelState mobile() { return label(MainRole::heartbeat_mobile_label); }
    Text countdown_label() { return w.control(MainRole::heartbeat_countdown_label).caption(); }

    // The log box starts with its design text; stripping it leaves only the lines the code under
    // test wrote.
    Text log_after_design() const { return log_box().text().substr(Text(LogBox::kDesignText).size()); }
    // Each expected line is the stamp, the text and CRLF, for example kStamp + "pc端心跳出现错误！" +
    // "\r\n".
    static Text lines(const std::vector<const char*>& texts) {
        Text all;
        for (const char* t : texts) all += Text(kStamp) + t + "\r\n";
        return all;
    }

    // Besides listing the targets in order, this checks that every journalled request was a GET to
    // the live API with the session cookie.
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const fixture::SiteRequest& r : site_->journal()) {
            EXPECT_EQ(r.host, SiteHost::kLiveApi);
            EXPECT_EQ(r.request.method(), "GET");
            EXPECT_EQ(r.request.header("Cookie"), kCookie);
            out.push_back(r.request.target());
        }
        return out;
    }

    // A reference to the one shared main window, which is why SetUp and TearDown reset its timer
    // and labels.
    MainWindow& w = main_window();
    ScopedFakeClock clock_;
    ScopedRunDir run_;
    std::unique_ptr<FakeSite> site_;
};
}  // namespace

// The hook captures the labels only once, at the first pump, which happens while the pc request is
// still out.
TEST_F(HeartbeatTest, SwitchingOnBeatsAtOnceWithTheFeedAndStartsTheCountdown) {
    script_beats(kOkBody, kOkBody);
    // What the labels show while the first request is still out.
    std::optional<LabelState> pc_during, mobile_during;
    set_pump_hook([&] {
        if (pc_during) return;
        pc_during = pc();
        mobile_during = mobile();
    });
    press();
    set_pump_hook(nullptr);

    EXPECT_EQ(pc_during, kHearting);
    EXPECT_EQ(mobile_during, kHearting);
    // Switching on sends pc, then feed, then mobile, in that order.
    EXPECT_EQ(targets(), (std::vector<std::string>{kPc, kFeed, kMobile}));
    EXPECT_EQ(pc(), kOk);
    EXPECT_EQ(mobile(), kOk);
    EXPECT_EQ(button_caption(), "关闭直播间心跳");
    EXPECT_EQ(read_setting("tools", "heart"), "1");
    EXPECT_EQ(g_room_heartbeat_enabled.load(), 1);
    EXPECT_EQ(g_heartbeat_countdown.load(), 300);
    EXPECT_EQ(w.heartbeat_timer.period(), 1000);
    EXPECT_EQ(log_after_design(), lines({"[心跳] 直播间心跳已启动"}));
    // The stored reply is the raw body, with the UTF-8 message as the site sent it.
    EXPECT_EQ(g_heartbeat_pc_reply.get(), "{\"code\":0,\"msg\":\"成功\",\"data\":{}}");
    EXPECT_EQ(g_heartbeat_pc_code.get(), "0");
    EXPECT_EQ(g_heartbeat_mobile_code.get(), "0");

    // The beat sets the countdown to 300, and the first tick brings it to 299.
    ticks(1);
    EXPECT_EQ(countdown_label(), "299秒后");
    EXPECT_EQ(g_heartbeat_countdown.load(), 299);
}

TEST_F(HeartbeatTest, EachFailedReplyShowsErrorAndLogsItsOwnLine) {
    // The beat sent by switching on logs its line with the "[心跳] " tag. The countdown beat logs
    // the same failure without the tag; the pc side is named "pc端" and the mobile side "pe端".
    struct Case {
        const char* name;
        std::string pc_body, mobile_body;
        LabelState pc, mobile;
        const char* switch_line;  // besides the start line
        const char* beat_line;
    } cases[] = {
        {"pc ok, mobile expired", kOkBody, kExpiredBody, kOk, kError, "[心跳] pe端心跳出现错误！", "pe端心跳出现错误！"},
        {"pc empty, mobile ok", "", kOkBody, kError, kOk, "[心跳] pc端心跳出现错误！", "pc端心跳出现错误！"},
        {"no code field", "<html>busy</html>", kOkBody, kError, kOk, "[心跳] pc端心跳出现错误！",
         "pc端心跳出现错误！"},
        // The code is read up to the comma after it, so "0" alone is not taken for a larger number.
        // No comma after the code: no code at all.
        {"code without its comma", "{\"code\":0}", kOkBody, kError, kOk, "[心跳] pc端心跳出现错误！",
         "pc端心跳出现错误！"},
        {"code 0 at the start of a number", "{\"code\":01,\"data\":{}}", kOkBody, kError, kOk,
         "[心跳] pc端心跳出现错误！", "pc端心跳出现错误！"},
    };
    // Each case ends with a press that switches off, so the next case's press switches on again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script_beats(c.pc_body, c.mobile_body);
        log_box().reset_for_tests();
        press();  // on
        EXPECT_EQ(pc(), c.pc);
        EXPECT_EQ(mobile(), c.mobile);
        EXPECT_EQ(log_after_design(), lines({"[心跳] 直播间心跳已启动", c.switch_line}));
        EXPECT_EQ(w.heartbeat_timer.period(), 1000);  // a failure stops nothing

        log_box().reset_for_tests();
        // 300 ticks bring the countdown from 300 to 0, and the 301st tick beats.
        ticks(301);  // the countdown beat, untagged
        EXPECT_EQ(pc(), c.pc);
        EXPECT_EQ(mobile(), c.mobile);
        EXPECT_EQ(log_after_design(), lines({c.beat_line}));
        press();  // off
    }
}

TEST_F(HeartbeatTest, NoNetworkGivesErrorOnBothAndTheNextBeatComes301TicksLater) {
    script_beats(kOkBody, kOkBody);
    press();
    // Destroying the fake site removes its listeners, so the next beat fails on both sides with no
    // reply.
    site_.reset();  // the listeners are gone: every connection is refused
    log_box().reset_for_tests();

    // After 300 ticks the label shows 0 and the pc label still shows OK from the switch-on beat;
    // only the 301st tick sends.
    ticks(300);
    EXPECT_EQ(countdown_label(), "0秒后");
    EXPECT_EQ(pc(), kOk);
    ticks(1);
    EXPECT_EQ(pc(), kError);
    EXPECT_EQ(mobile(), kError);
    // With no reply, the stored pc reply is emptied rather than left at the earlier body.
    EXPECT_EQ(g_heartbeat_pc_reply.get(), "");
    EXPECT_EQ(log_after_design(), lines({"pc端心跳出现错误！", "pe端心跳出现错误！"}));
    EXPECT_EQ(w.heartbeat_timer.period(), 1000);

    // The failed beat also resets the countdown to 300, so the next beat again needs 301 ticks.
    ticks(300);
    EXPECT_EQ(log_after_design(), lines({"pc端心跳出现错误！", "pe端心跳出现错误！"}));
    ticks(1);
    EXPECT_EQ(log_after_design(), lines({"pc端心跳出现错误！", "pe端心跳出现错误！", "pc端心跳出现错误！",
                                         "pe端心跳出现错误！"}));
}

TEST_F(HeartbeatTest, CountdownBeatsOnTheTickAfterZeroAndKeepsZeroShownForOneTick) {
    script_beats(kOkBody, kOkBody);
    press();
    site_->clear_journal();

    // 299 ticks bring 300 down to 1, and one more shows 0 without sending anything.
    ticks(299);
    EXPECT_EQ(countdown_label(), "1秒后");
    ticks(1);
    EXPECT_EQ(countdown_label(), "0秒后");
    EXPECT_TRUE(site_->journal().empty());

    script_beats(kExpiredBody, kOkBody);
    // On the beat, the countdown is set back to 300 but the label keeps "0秒后" until the next tick
    // writes 299.
    ticks(1);  // the 301st tick beats: pc and mobile, no feed
    EXPECT_EQ(targets(), (std::vector<std::string>{kPc, kMobile}));
    EXPECT_EQ(countdown_label(), "0秒后");
    EXPECT_EQ(g_heartbeat_countdown.load(), 300);
    EXPECT_EQ(pc(), kError);
    EXPECT_EQ(mobile(), kOk);

    ticks(1);
    EXPECT_EQ(countdown_label(), "299秒后");
    // The tick after the beat only counts down: the journal still holds just the beat's two
    // requests.
    EXPECT_EQ(site_->journal_size(), 2u);
}

TEST_F(HeartbeatTest, SwitchingOffStopsEverythingWithoutARequest) {
    script_beats(kOkBody, kOkBody);
    press();
    // The switch-off comes mid-countdown, with the countdown at 258 after 42 ticks;
    // expect_switched_off checks that it is put back to 300 anyway.
    ticks(42);
    site_->clear_journal();
    log_box().reset_for_tests();

    press();
    expect_switched_off();
    EXPECT_EQ(log_after_design(), lines({"[心跳] 直播间心跳已关闭"}));
    EXPECT_TRUE(site_->journal().empty());
}

// Every kind of beat: switched off by a click served inside its requests, the beat that
// finishes afterwards neither re-arms the countdown nor shows its stale results.
TEST_F(HeartbeatTest, SwitchedOffWhileABeatRunsStaysOff) {
    // Expired bodies are scripted on both sides, so any result the interrupted beat still applied
    // would show ERROR or log an error line. expect_switched_off and the exact log rule both out.
    struct Case {
        const char* name;
        std::function<void()> start;  // up to the beat
        std::function<void()> beat;   // the click comes at its first pump
        std::vector<const char*> log;
    } cases[] = {
        {"switch on", [] {}, [this] { press(); }, {"[心跳] 直播间心跳已启动", "[心跳] 直播间心跳已关闭"}},
        {"start-up", [] { close_centre(); }, [] { start_saved_room_heartbeat(); }, {"[心跳] 直播间心跳已关闭"}},
        {"countdown", [this] { press(); ticks(300); }, [this] { ticks(1); }, {"[心跳] 直播间心跳已关闭"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script_beats(kExpiredBody, kExpiredBody);
        c.start();
        log_box().reset_for_tests();
        at_first_pump(c.beat, [this] { press(); });  // off

        expect_switched_off();
        EXPECT_EQ(log_after_design(), lines(c.log));
    }
}

// Off and on again inside a countdown beat: the switch-on sends nothing of its own and only
// restarts the countdown; the beat under way reports for both.
TEST_F(HeartbeatTest, SwitchedOffAndOnInsideABeatSendsNoSecondBeat) {
    // The pc side answers ok and the mobile side answers expired, so the results of the beat under
    // way can be told apart from the Waiting and Hearting states.
    script_beats(kOkBody, kExpiredBody);
    press();
    ticks(300);
    site_->clear_journal();
    log_box().reset_for_tests();
    std::optional<LabelState> pc_after_on;
    at_first_pump([this] { ticks(1); },
                  [&] {
                      press();  // off
                      press();  // on again
                      pc_after_on = pc();
                  });

    // The second switch-on, made while the beat was running, adds no requests: only the running
    // beat's pc and mobile requests were sent.
    EXPECT_EQ(targets(), (std::vector<std::string>{kPc, kMobile}));
    // Switching on shows Hearting even though it sends nothing of its own.
    EXPECT_EQ(pc_after_on, kHearting);
    EXPECT_EQ(button_caption(), "关闭直播间心跳");
    EXPECT_EQ(g_room_heartbeat_enabled.load(), 1);
    EXPECT_EQ(read_setting("tools", "heart"), "1");
    EXPECT_EQ(w.heartbeat_timer.period(), 1000);
    EXPECT_EQ(g_heartbeat_countdown.load(), 300);
    // The running beat's results land after the switch-on, so its OK and ERROR and its untagged
    // mobile error line are kept.
    EXPECT_EQ(pc(), kOk);
    EXPECT_EQ(mobile(), kError);
    EXPECT_EQ(log_after_design(), lines({"[心跳] 直播间心跳已关闭", "[心跳] 直播间心跳已启动", "pe端心跳出现错误！"}));
}

// Inside the beat's first request, 300 inner ticks count from 300 to 0, and the 301st inner tick
// finds 0 while a beat is still running, so it sends nothing.
TEST_F(HeartbeatTest, TicksDuringASlowBeatNeverStartASecondBeatAndTheNextTickBeats) {
    script_beats(kOkBody, kOkBody);
    press();
    ticks(300);
    site_->clear_journal();

    // The inner ticks count 300 down to 0, then find 0 while the beat still runs.
    at_first_pump([this] { ticks(1); }, [this] { ticks(301); });

    EXPECT_EQ(targets(), (std::vector<std::string>{kPc, kMobile}));
    EXPECT_EQ(g_heartbeat_countdown.load(), 0);  // left at 0: the missed beat comes next
    EXPECT_EQ(pc(), kOk);
    EXPECT_EQ(mobile(), kOk);

    // The outer tick that follows finds the countdown still at 0 and beats, then resets it to 300.
    ticks(1);
    EXPECT_EQ(targets(), (std::vector<std::string>{kPc, kMobile, kPc, kMobile}));
    EXPECT_EQ(g_heartbeat_countdown.load(), 300);
}

// With the saved key at 1, start_saved_room_heartbeat beats pc and mobile without the feed and
// logs only the mobile error, not the start line.
TEST_F(HeartbeatTest, SavedHeartbeatStartsWithoutCaptionKeyOrStartLine) {
    script_beats(kOkBody, kExpiredBody);
    write_setting("tools", "heart", "1");
    start_saved_room_heartbeat();

    EXPECT_EQ(targets(), (std::vector<std::string>{kPc, kMobile}));
    EXPECT_EQ(g_room_heartbeat_enabled.load(), 1);
    EXPECT_EQ(pc(), kOk);
    EXPECT_EQ(mobile(), kError);
    EXPECT_EQ(g_heartbeat_pc_code.get(), "0");
    // The code is stored as the digits read from the body, here "-101", and the mobile reply is
    // stored raw.
    EXPECT_EQ(g_heartbeat_mobile_code.get(), "-101");
    EXPECT_EQ(g_heartbeat_mobile_reply.get(), kExpiredBody);
    EXPECT_EQ(log_after_design(), lines({"pe端心跳出现错误！"}));
    EXPECT_EQ(g_heartbeat_countdown.load(), 300);
    EXPECT_EQ(w.heartbeat_timer.period(), 1000);

    // The function centre opened afterwards shows it on, and its button switches it off.
    press();
    EXPECT_EQ(button_caption(), "开启直播间心跳");
    EXPECT_EQ(w.heartbeat_timer.period(), 0);
}
