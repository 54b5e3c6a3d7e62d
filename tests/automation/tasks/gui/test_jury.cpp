/*
 * Tests the jury window and its vote loop against a fake main API, with message boxes answered OK
 * and recorded. Opening the window asks for the membership status once; the reply sets the status
 * label, enables apply or vote, and keeps the saved autovote key only for members. Apply posts the
 * application, logs the outcome by code, shows a box for other codes, and re-reads the status only
 * after code 0. The vote switch saves the key and runs the loop: it obtains a case, fetches its
 * page and posts a vote, and repeats until refused, until no usable case comes, or until 50 votes.
 * Other tests post clicks or runs to the UI queue so they are served while a request is out, to
 * check the re-entry guards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "automation/function_centre.h"
#include "automation/tasks/jury_votes.h"
#include "automation/tasks/jury_window.h"
#include "common/settings_file.h"
#include "fakes/fake_site.h"
#include "platform/dialogs.h"
#include "platform/qt_text.h"
#include "platform/ui_thread.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/window_registry.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "support/gui/views.h"
#include "shell/gui/window_display.h"
#include "automation/gui/function_centre_view.h"
#include "automation/tasks/gui/jury_window_view.h"

using fixture::FakeSite;
using fixture::SiteHost;
using fixture::SiteReply;

namespace {
// The stamp on every log line; lines() depends on it being the same for all tests.
constexpr const char* kStamp = "[10-3  09:05:07]  ";
constexpr const char* kCookie = "SESSDATA=s1; bili_jct=tok";
// The status and case-page paths carry their query in the target itself. The case page gets the
// case id appended.
const std::string kStatus = "/x/credit/jury/jury?jsonp=jsonp";
const std::string kApply = "/x/credit/jury/apply";
const std::string kObtain = "/x/credit/jury/caseObtain";
const std::string kCasePage = "/x/credit/jury/juryCase?jsonp=jsonp&cid=";
const std::string kVote = "/x/credit/jury/vote";
// A member's label gets the remaining days appended, for example kMember + "30"; without days, the
// prefix alone is shown.
const std::string kMember = "风纪委员状态：正常 剩余天数：";
const std::string kNotMember = "风纪委员状态：非风纪委员";

// Every vote has the same fields except cid. The csrf value is the token "tok" passed to
// replace_session in SetUp.
std::string vote_body(const std::string& cid) {
    return "jsonp=jsonp&cid=" + cid + "&vote=4&content=&likes=&hates=&attr=1&csrf=tok";
}

// For inline ASCII bodies the content type is sent without a charset; fixture() adds charset=utf-8
// for the fixture files.
SiteReply ascii(const std::string& body) { return SiteReply{200, body, {"Content-Type: application/json"}}; }

class JuryTest : public ::testing::Test {
protected:
    // The responder records each box and answers OK, so no modal dialog blocks a test and the
    // boxes can be checked afterwards.
    void SetUp() override {
        site.write_hosts_ini(run.dir().path());
        replace_session(kCookie, "tok");
        log_box().reset_for_tests();
        install_jury();
        set_message_box_responder([this](const MessageBoxRequest& r) {
            boxes.push_back(r);
            return kMessageOk;
        });
    }
    // Closing the window and flushing deferred deletes makes the next load_window build a new
    // window and ask for the status again.
    void TearDown() override {
        set_message_box_responder(nullptr);
        if (QWidget* w = open_widget("JuryWindow")) w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    SiteReply fixture(const std::string& name) const {
        return SiteReply{200, site.site_fixture(name), {"Content-Type: application/json; charset=utf-8"}};
    }
    // The status must be scripted before loading, because opening the window sends the status
    // request.
    std::shared_ptr<JuryWindow> open_with_status(const std::string& status_fixture) {
        site.script(SiteHost::kMainApi, kStatus, fixture(status_fixture));
        EXPECT_TRUE(load_window("JuryWindow"));
        return open_jury_window();
    }
    Text log_after_design() const { return log_box().text().substr(Text(LogBox::kDesignText).size()); }
    static Text lines(const std::vector<Text>& texts) {
        Text out;
        for (const Text& t : texts) out += kStamp + t + "\r\n";
        return out;
    }
    // Method, target and body of every journalled request, all of which must be to the
    // main API with the session cookie.
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        for (const fixture::SiteRequest& r : site.journal()) {
            EXPECT_EQ(r.host, SiteHost::kMainApi) << r.request.target();
            EXPECT_EQ(r.request.header("Cookie"), kCookie) << r.request.target();
            // Every POST in these tests must be form-encoded.
            if (r.request.method() == "POST") {
                EXPECT_EQ(r.request.header("Content-Type"), "application/x-www-form-urlencoded");
            }
            // Each entry is "METHOD target", followed by " body" when there is a body, for example
            // "POST /x/credit/jury/apply jsonp=jsonp&csrf=tok".
            out.push_back(r.request.method() + " " + r.request.target() +
                          (r.request.body.empty() ? "" : " " + r.request.body));
        }
        return out;
    }

    // The fake clock keeps kStamp valid, and the run directory holds the settings and the hosts
    // file the fake site writes.
    ScopedFakeClock clock;
    ScopedRunDir run;
    FakeSite site;
    std::vector<MessageBoxRequest> boxes;
};
}  // namespace

// A member with the key at 1 keeps it and sees the switch on. A member without the key sees it
// off, and no key is written. A non-member, or a failed status request, has the key rewritten to
// "0". The stored status code is "0" for a member, "25005" from the non-member fixture, and empty
// when the reply is a 404.
TEST_F(JuryTest, OpeningShowsTheMembershipAndSetsTheSwitch) {
    struct Case {
        const char* saved;        // autovote before the opening; nullptr: no key
        const char* status;       // fixture; nullptr: the site answers 404 with nothing
        const char* caption;      // of the vote button afterwards
        std::string label;
        bool member;
        const char* saved_after;  // nullptr: no key
    } cases[] = {
        {"1", "jury_member.json", "关闭投票", kMember + "30", true, "1"},
        {nullptr, "jury_member.json", "开启投票", kMember + "30", true, nullptr},
        {"1", "jury_member_no_days.json", "关闭投票", kMember, true, "1"},
        {"1", "jury_not_member.json", "开启投票", kNotMember, false, "0"},
        {"1", nullptr, "开启投票", kNotMember, false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status ? c.status : "no reply");
        // Each case uses a fresh run directory, so the previous case's saved key does not carry
        // over. The hosts file is rewritten into it.
        ScopedRunDir fresh;
        site.write_hosts_ini(fresh.dir().path());
        site.clear_journal();
        if (c.saved) {
            ASSERT_TRUE(write_setting("tools", "autovote", c.saved));
        }
        site.script(SiteHost::kMainApi, kStatus, c.status ? fixture(c.status) : SiteReply{404, "", {}});

        ASSERT_TRUE(load_window("JuryWindow"));
        auto jury = open_jury_window();
        ASSERT_TRUE(jury);
        EXPECT_EQ(jury->control(JuryRole::jury_vote_button).caption(), c.caption);
        EXPECT_EQ(jury->control(JuryRole::jury_status_label).caption(), c.label);
        EXPECT_EQ(jury->control(JuryRole::jury_apply_button).enabled(), !c.member);
        EXPECT_EQ(jury->control(JuryRole::jury_vote_button).enabled(), c.member);
        EXPECT_EQ(read_setting("tools", "autovote"), c.saved_after ? c.saved_after : "");
        EXPECT_EQ(g_jury_status_code.get(), c.member ? "0" : (c.status ? "25005" : ""));
        EXPECT_EQ(requests(), std::vector<std::string>{"GET " + kStatus});
        EXPECT_EQ(log_after_design(), "");  // nothing is logged on opening

        // A second load only raises the open window.
        QWidget* view = open_widget("JuryWindow");
        ASSERT_TRUE(load_window("JuryWindow"));
        EXPECT_EQ(open_widget("JuryWindow"), view);
        EXPECT_EQ(site.journal_size(), 1u);
        view->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The status label uses plain text, so its caption from the site is shown literally and not read
// as markup.
TEST_F(JuryTest, WindowShowsItsDesignAndTheStatusAsPlainText) {
    auto jury = open_with_status("jury_member.json");
    QWidget* view = open_widget("JuryWindow");
    ASSERT_TRUE(view && jury);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->size(), QSize(kJuryWindowWidth, kJuryWindowHeight));
    EXPECT_EQ(from_qstring(view->windowTitle()), "自动风纪投票");
    // Events are processed so the view picks up the control states set while opening.
    QApplication::processEvents();
    auto* label = view->findChild<QLabel*>("jury_status_label");
    auto* apply = view->findChild<QPushButton*>("jury_apply_button");
    auto* rule = view->findChild<QLabel*>("jury_requirement_label");
    ASSERT_TRUE(label && apply && rule);
    EXPECT_EQ(from_qstring(label->text()), kMember + "30");
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(from_qstring(rule->text()), "要求：1.主站等级≥4 2.90天内无违规 3.实名认证");
    EXPECT_EQ(from_qstring(view->findChild<QLabel*>("jury_vote_rule_label")->text()), "目前仅所有票皆投违规删除");
}

TEST_F(JuryTest, FunctionCentreButtonOpensTheWindow) {
    install_function_centre();
    site.script(SiteHost::kMainApi, kStatus, fixture("jury_member.json"));
    ASSERT_TRUE(load_window("FunctionCentreWindow"));
    open_function_centre()->control(FunctionCentreRole::jury_button).fire(ControlEvent::Clicked);
    ASSERT_TRUE(open_jury_window());
    EXPECT_EQ(open_jury_window()->control(JuryRole::jury_status_label).caption(), kMember + "30");
    open_widget("FunctionCentreWindow")->close();
}

// The status is scripted twice, so the opening sees a non-member and the re-read after a
// successful application sees a member. Codes 25013, 25001 and 0 log a fixed line with no box. Any
// other code, no reply or a transport failure logs the site's message or the request's error,
// which may be empty, and shows it in an OK box.
TEST_F(JuryTest, ApplicationByCode) {
    struct Case {
        const char* reply;  // fixture; nullptr: 404 with nothing
        const char* code;
        Text line;
        const char* box;  // expected box text; nullptr: none
        const SiteReply* failure = nullptr;  // in place of the fixture
    } cases[] = {
        {"jury_apply_25013.json", "25013", "[风纪委员] 您的账号不满足申请条件", nullptr},
        {"jury_apply_25001.json", "25001", "[风纪委员] 你已经是风纪委员了", nullptr},
        {"jury_apply_ok.json", "0", "[风纪委员] 成功加入风纪委员", nullptr},
        {"jury_apply_other.json", "-101", "[风纪委员] 账号未登录", "加入风纪委员失败 账号未登录"},
        {"jury_apply_no_message.json", "-101", "[风纪委员] ", "加入风纪委员失败 "},
        {nullptr, "", "[风纪委员] ", "加入风纪委员失败 "},
        // No answer: the request's error in place of the site's words.
        {"closed", "", "[风纪委员] 712 服务器未响应!", "加入风纪委员失败 712 服务器未响应!",
         &fixture::transport_failures()[0].reply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply ? c.reply : "no reply");
        boxes.clear();
        log_box().reset_for_tests();
        // Not a member at opening; a member once the application went through.
        site.script(SiteHost::kMainApi, kStatus, {fixture("jury_not_member.json"), fixture("jury_member.json")});
        site.script(SiteHost::kMainApi, kApply,
                    c.failure ? *c.failure : c.reply ? fixture(c.reply) : SiteReply{404, "", {}});
        ASSERT_TRUE(load_window("JuryWindow"));
        auto jury = open_jury_window();
        site.clear_journal();
        ASSERT_TRUE(jury->control(JuryRole::jury_apply_button).enabled());

        jury->control(JuryRole::jury_apply_button).fire(ControlEvent::Clicked);

        const bool joined = std::string(c.code) == "0";
        EXPECT_EQ(log_after_design(), lines({c.line}));
        // The application is always one POST. Only code 0 adds a second status GET.
        std::vector<std::string> expected = {"POST " + kApply + " jsonp=jsonp&csrf=tok"};
        if (joined) expected.push_back("GET " + kStatus);
        EXPECT_EQ(requests(), expected);
        // Apply is disabled after every outcome, including failures.
        EXPECT_FALSE(jury->control(JuryRole::jury_apply_button).enabled());
        EXPECT_EQ(jury->control(JuryRole::jury_vote_button).enabled(), joined);
        EXPECT_EQ(jury->control(JuryRole::jury_status_label).caption(), joined ? kMember + "30" : kNotMember);
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.box);
            EXPECT_EQ(boxes[0].caption, "信息：");
            EXPECT_EQ(boxes[0].buttons, MessageButtons::Ok);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(g_jury_apply_code.get(), c.code);
        // After joining, the status code is the second status reply's.
        EXPECT_EQ(g_jury_status_code.get(), joined ? "0" : "25005");
        open_widget("JuryWindow")->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(JuryTest, SwitchOnVotesUntilRefusedAndSwitchOffOnlySaves) {
    auto jury = open_with_status("jury_member.json");
    site.clear_journal();
    // The fourth vote is refused with code 25018, so the loop logs three successes and then the
    // end line, and asks for no further case.
    site.script(SiteHost::kMainApi, kObtain,
                {ascii(R"({"code":0,"message":"0","ttl":1,"data":{"id":1001}})"),
                 ascii(R"({"code":0,"message":"0","ttl":1,"data":{"id":1002}})"),
                 ascii(R"({"code":0,"message":"0","ttl":1,"data":{"id":1003}})"),
                 ascii(R"({"code":0,"message":"0","ttl":1,"data":{"id":1004}})")});
    site.script(SiteHost::kMainApi, kVote,
                {ascii(R"({"code":0,"message":"0","ttl":1})"), ascii(R"({"code":0,"message":"0","ttl":1})"),
                 ascii(R"({"code":0,"message":"0","ttl":1})"), ascii(R"({"code":25018,"message":"x","ttl":1})")});
    Control& vote = jury->control(JuryRole::jury_vote_button);
    // The key as it stands when the caption changes: the caption goes first.
    std::vector<Text> key_at_caption;
    QWidget probe;
    Text last = vote.caption();
    vote.bind(&probe, [&](QObject*, const Control& b) {
        if (b.caption() == last) return;
        last = b.caption();
        key_at_caption.push_back(read_setting("tools", "autovote"));
    });

    vote.fire(ControlEvent::Clicked);

    EXPECT_EQ(vote.caption(), "关闭投票");
    EXPECT_EQ(read_setting("tools", "autovote"), "1");
    EXPECT_EQ(log_after_design(), lines({"[风纪投票] 投票成功，案件ID：1001", "[风纪投票] 投票成功，案件ID：1002",
                                         "[风纪投票] 投票成功，案件ID：1003", "[风纪投票] 投票异常或已完成"}));
    std::vector<std::string> expected;
    for (const char* id : {"1001", "1002", "1003", "1004"}) {
        expected.push_back("POST " + kObtain + " jsonp=jsonp&csrf=tok");
        expected.push_back("GET " + kCasePage + id);
        expected.push_back("POST " + kVote + " " + vote_body(id));
    }
    EXPECT_EQ(requests(), expected);

    // Off: the caption and the key, nothing else.
    site.clear_journal();
    log_box().reset_for_tests();
    vote.fire(ControlEvent::Clicked);
    EXPECT_EQ(vote.caption(), "开启投票");
    EXPECT_EQ(read_setting("tools", "autovote"), "0");
    EXPECT_EQ(site.journal_size(), 0u);
    EXPECT_EQ(log_after_design(), "");
    EXPECT_EQ(key_at_caption, (std::vector<Text>{"", "1"}));

    // On again: the loop runs at once (the last scripted replies repeat: one refused vote).
    vote.fire(ControlEvent::Clicked);
    EXPECT_EQ(vote.caption(), "关闭投票");
    EXPECT_EQ(site.journal_size(), 3u);
    EXPECT_EQ(log_after_design(), lines({"[风纪投票] 投票异常或已完成"}));
}

// The votes are accepted here: the loop ends at a case id it has no use for (none, or one it
// voted on in this run), which is neither opened nor voted on, or after its 50th vote.
TEST_F(JuryTest, LoopEndsAtNoCaseAtACaseAlreadyVotedOnOrAfterFiftyVotes) {
    const std::string none = R"({"code":25008,"message":"none","ttl":1})";
    // An obtain reply with the given raw text as its id; the text is inserted unquoted, so it can
    // be a number or a quoted string.
    auto with_id = [](const std::string& id) { return R"({"code":0,"data":{"id":)" + id + "}}"; };
    // Appends one obtain reply per id, counting up from first, and the same ids as expected cids.
    auto ids_from = [&](int first, int count, std::vector<std::string>& obtained, std::vector<std::string>& voted) {
        for (int i = 0; i < count; ++i) {
            obtained.push_back(with_id(std::to_string(first + i)));
            voted.push_back(std::to_string(first + i));
        }
    };
    struct Case {
        const char* name;
        std::vector<std::string> obtained;  // caseObtain replies, the last repeating; "" sends 404
        std::vector<std::string> voted;     // cid as sent, one per vote
        bool ends_by_obtaining = true;      // false: ends after its last vote, asking no more
        std::vector<Text> logged = {};      // the ids as logged, when not as sent
    };
    std::vector<Case> cases = {
        {"the same id", {with_id("1001")}, {"1001"}},
        {"new ids, then a repeat", {with_id("1001"), with_id("1002"), with_id("1002")}, {"1001", "1002"}},
        {"two ids in turn", {with_id("1001"), with_id("1002"), with_id("1001"), with_id("1002")}, {"1001", "1002"}},
        {"back later", {with_id("1001"), with_id("1002"), with_id("1003"), with_id("1001"), with_id("1004")},
         {"1001", "1002", "1003"}},
        {"no case", {none}, {}},
        {"no reply", {""}, {}},
        {"no case after a vote", {with_id("1001"), none, with_id("1002")}, {"1001"}},
        // An id that is not a number cannot add fields to the vote or break the request line.
        {"odd id", {with_id(R"("7&vote=1 x")")}, {"%227%26vote%3D1%20x%22"}, true, {"\"7&vote=1 x\""}},
    };
    // 70 fresh ids are offered, but the loop stops after its 50th vote without asking for another
    // case, so the last 20 are never used.
    Case fresh{"a fresh id every time", {}, {}, false};
    std::vector<std::string> unused;
    ids_from(2001, 50, fresh.obtained, fresh.voted);
    ids_from(2051, 20, fresh.obtained, unused);
    cases.push_back(fresh);
    // What a run has voted on, and how often, is its own: the next run votes on them again.
    Case next{"the next run", {}, {}, false};
    ids_from(2001, 70, next.obtained, next.voted);
    next.voted.resize(50);
    cases.push_back(next);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.clear_journal();
        log_box().reset_for_tests();
        std::vector<SiteReply> obtained;
        for (const std::string& body : c.obtained) obtained.push_back(body.empty() ? SiteReply{404, "", {}} : ascii(body));
        site.script(SiteHost::kMainApi, kObtain, obtained);
        // Refused only after more votes than any case here allows, so a loop without its bound
        // still ends.
        std::vector<SiteReply> votes(80, ascii(R"({"code":0,"ttl":1})"));
        votes.push_back(ascii(R"({"code":1,"ttl":1})"));
        site.script(SiteHost::kMainApi, kVote, votes);

        run_jury_votes();

        std::vector<std::string> expected;
        std::vector<Text> log;
        for (const std::string& cid : c.voted) {
            expected.push_back("POST " + kObtain + " jsonp=jsonp&csrf=tok");
            expected.push_back("GET " + kCasePage + cid);
            expected.push_back("POST " + kVote + " " + vote_body(cid));
        }
        // Ids are logged as the site gave them, which differs from the percent-encoded cid only in
        // the odd-id case.
        for (const Text& id : c.logged.empty() ? std::vector<Text>(c.voted.begin(), c.voted.end()) : c.logged)
            log.push_back("[风纪投票] 投票成功，案件ID：" + id);
        // A loop that ends on a useless case still sent the obtain request that returned it; that
        // case is neither opened nor voted on.
        if (c.ends_by_obtaining) expected.push_back("POST " + kObtain + " jsonp=jsonp&csrf=tok");
        EXPECT_EQ(requests(), expected);
        log.push_back("[风纪投票] 投票异常或已完成");
        EXPECT_EQ(log_after_design(), lines(log));
    }
}

TEST_F(JuryTest, ASecondLoopStartedDuringARequestIsTurnedAway) {
    site.script(SiteHost::kMainApi, kObtain,
                {ascii(R"({"code":0,"data":{"id":11}})"), ascii(R"({"code":0,"data":{"id":12}})")});
    site.script(SiteHost::kMainApi, kVote, {ascii(R"({"code":0,"ttl":1})"), ascii(R"({"code":1,"ttl":1})")});
    int nested = 0;
    // The posted run is served during the outer run's first request and returns at once without
    // any request.
    post_to_ui([&] {  // served at the first pump of the outer loop's first request
        ++nested;
        run_jury_votes();
    });

    run_jury_votes();

    EXPECT_EQ(nested, 1);
    // Six requests are the outer run's two rounds of obtain, page and vote: id 11 is accepted, and
    // id 12 is refused and not logged as a success.
    EXPECT_EQ(site.journal_size(), 6u);
    EXPECT_EQ(log_after_design(), lines({"[风纪投票] 投票成功，案件ID：11", "[风纪投票] 投票异常或已完成"}));
    // The guard is let go: a later run works.
    site.clear_journal();
    run_jury_votes();
    EXPECT_EQ(site.journal_size(), 3u);
}

TEST_F(JuryTest, ClosingTheWindowWhileItsStatusIsOnTheWayLeavesNothingOpen) {
    ASSERT_TRUE(write_setting("tools", "autovote", "1"));
    site.script(SiteHost::kMainApi, kStatus, fixture("jury_not_member.json"));
    // The window is closed from inside its own status request. load_window then reports failure
    // and nothing stays open.
    post_to_ui([] {
        if (auto jury = open_jury_window()) as_widget(jury)->close();
    });

    EXPECT_FALSE(load_window("JuryWindow"));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(open_widget("JuryWindow"), nullptr);
    EXPECT_FALSE(open_jury_window());
    // The non-member reply still rewrites the key to "0" even though the window was already
    // closed.
    EXPECT_EQ(read_setting("tools", "autovote"), "0");  // the handler still finished its work

    // The next opening makes a new window.
    site.script(SiteHost::kMainApi, kStatus, fixture("jury_member.json"));
    ASSERT_TRUE(load_window("JuryWindow"));
    EXPECT_TRUE(open_widget("JuryWindow")->isVisible());
    // Two requests mean each opening sent exactly one status request.
    EXPECT_EQ(site.journal_size(), 2u);
}

TEST_F(JuryTest, AClickOnApplyServedDuringTheApplicationDoesNotApplyAgain) {
    site.script(SiteHost::kMainApi, kApply, fixture("jury_apply_25013.json"));
    auto jury = open_with_status("jury_not_member.json");
    site.clear_journal();
    Control& apply = jury->control(JuryRole::jury_apply_button);
    // The posted click reaches the apply button while the first application is still out. It sends
    // no second POST and logs no second line.
    post_to_ui([&] { apply.fire(ControlEvent::Clicked); });  // served at the request's first pump

    apply.fire(ControlEvent::Clicked);

    EXPECT_EQ(requests(), std::vector<std::string>{"POST " + kApply + " jsonp=jsonp&csrf=tok"});
    EXPECT_EQ(log_after_design(), lines({"[风纪委员] 您的账号不满足申请条件"}));
}
