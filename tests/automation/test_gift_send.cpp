/*
 * Drives the gift bag window's send controls against a scripted fake site and checks four things:
 * which live API targets are requested, the exact form bodies posted, which input and message
 * boxes are shown, and the log lines written. Each test opens a filled window through the
 * GiftBagTest fixture and scripts replies for the send endpoint. It queues answers in inputs_ and
 * message_answer_, then fires a control or ticks the autosend timer directly. It then reads back
 * the site journal, inputs_asked_, messages_ and log_lines(). Autosend tests also touch the
 * settings file and the g_autosend_* globals, and timer tests pin the time with ScopedFakeClock so
 * the hour check is predictable.
 */
#include "gift_bag_fixture.h"

#include "common/settings_file.h"
#include "support/fake_clock.h"

using namespace gift_test;

namespace {
// The prompt the room id input box is expected to show; the selected-row send and the autosend
// switch both ask with it, so both tests compare against this one constant.
const char* const kRoomPrompt =
    "请输入真实房间ID，例如B站直播间388，他的真实房间ID则为5096，大部分直播间ID基本都是真实的（长的都真实，例如570294），"
    "除了部分大主播";

// The body of one send to anchor 777 in room 5096 with the fixture session.
std::string body(const std::string& gift_id, const std::string& count, const std::string& bag_id,
                 const std::string& room = "5096", const std::string& ruid = "777") {
    // Fields follow the fixed order of the expected body, with uid, rnd and both csrf tokens taken
    // from the fixture session. room lands in biz_id and ruid in ruid, so passing ruid "" gives
    // "ruid=&", as the settings-file test expects.
    return "uid=12345&gift_id=" + gift_id + "&ruid=" + ruid + "&send_ruid=0&gift_num=" + count + "&bag_id=" + bag_id +
           "&platform=pc&biz_code=live&biz_id=" + room +
           "&rnd=1564461674&storm_beat_id=0&metadata=&price=0&csrf_token=tok&csrf=tok&visit_id=";
}
// The fixture bag's rows sent whole, in order.
std::vector<std::string> whole_bag_bodies(const std::string& room = "5096", const std::string& ruid = "777") {
    // Rows as (gift_id, count, bag_id): (1,10,101), (30607,3,102), (1,5,103), (3,1,104),
    // (1,2,105); a whole-bag send must post exactly these five bodies in this order.
    return {body("1", "10", "101", room, ruid), body("30607", "3", "102", room, ruid), body("1", "5", "103", room, ruid),
            body("3", "1", "104", room, ruid), body("1", "2", "105", room, ruid)};
}
}  // namespace

class GiftSendTest : public GiftBagTest {
protected:
    // Collects the body of every kSend request in journal order, checking along the way that each
    // one is a POST carrying the fixture cookie; a failed EXPECT marks the test failed but the
    // collection still completes.
    std::vector<std::string> send_bodies() const {
        std::vector<std::string> out;
        for (const fixture::SiteRequest& r : site_->journal())
            if (r.request.target() == kSend) {
                EXPECT_EQ(r.request.method(), "POST");
                EXPECT_EQ(r.request.header("Cookie"), kCookie);
                out.push_back(r.request.body);
            }
        return out;
    }
    // The live API targets requested after the first `skip`.
    std::vector<std::string> targets_after(std::size_t skip) const {
        std::vector<std::string> all = targets();
        // std::min clamps skip so that a journal shorter than skip yields an empty vector instead
        // of an iterator past the end; for example, skip 1 on four targets returns the last three.
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(skip, all.size())), all.end());
    }
};

// The window's own fill is the first journal entry, which is why the target check below skips one.
TEST_F(GiftSendTest, SelectedRowIsSentWithTheTypedCountAndTheBagIsRefreshed) {
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    w->list_view()->topLevelItem(1)->setSelected(true);  // the user picks "小心心"
    // A typed count of "2.5" is expected to reach the body as gift_num=2, so the fractional part
    // is dropped before sending.
    inputs_ = {Text("2.5"), Text("5096")};

    w->control("send_selected_button").fire(ControlEvent::Clicked);

    ASSERT_EQ(inputs_asked_.size(), 2u);
    EXPECT_EQ(inputs_asked_[0].prompt, "请输入赠送数量（值必须大于0且小于等于选中礼物的数量）");
    EXPECT_EQ(inputs_asked_[0].title, "请输入赠送数量");
    EXPECT_EQ(inputs_asked_[1].prompt, kRoomPrompt);
    EXPECT_EQ(inputs_asked_[1].title, "RoomID");
    for (const InputBoxRequest& r : inputs_asked_) {
        EXPECT_TRUE(r.numeric);
        EXPECT_EQ(r.owner, w->view());
    }
    // Order matters: the anchor lookup for the room comes before the send, and the bag list is
    // fetched again only after it.
    EXPECT_EQ(targets_after(1), (std::vector<std::string>{kAnchor5096, kSend, kBagList}));
    EXPECT_EQ(send_bodies(), (std::vector<std::string>{body("30607", "2", "102")}));
    // Entry 1 is the anchor lookup, so the cookie must accompany that request as well as the send.
    EXPECT_EQ(site_->journal()[1].request.header("Cookie"), kCookie);
    EXPECT_EQ(log_lines(), (std::vector<Text>{"[赠送完成] 赠送主播：*主播甲* 2 个 小心心"}));
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(w->selected_row(), std::nullopt);  // the refill takes the selection
}

// Each case reopens the window and clears every recorder, so counts and logs reflect only the one
// click under test.
TEST_F(GiftSendTest, SelectedRowSendRefusalsAndCancels) {
    struct Case {
        const char* name;
        bool select;
        std::vector<std::optional<Text>> inputs;
        bool refused_by_site;
        std::vector<std::string> targets;  // after the window's own fill
        std::vector<Text> log;
        std::size_t boxes_asked;
        const char* message;
    };
    // Cancelling either box still refreshes the bag, while a count of zero, empty or negative
    // stops after the message with no request. A count of 9, above the row's 3, is not checked
    // locally: it goes to the site and fails there with 200028.
    const Case cases[] = {
        {"no row selected", false, {Text("1"), Text("5096")}, false, {}, {}, 0, nullptr},
        {"count box cancelled", true, {std::nullopt}, false, {kBagList}, {}, 1, nullptr},
        {"count 0", true, {Text("0")}, false, {}, {}, 1, "赠送数量必须大于0"},
        {"count left empty", true, {Text("")}, false, {}, {}, 1, "赠送数量必须大于0"},
        {"negative count", true, {Text("-3")}, false, {}, {}, 1, "赠送数量必须大于0"},
        {"room box cancelled", true, {Text("1"), std::nullopt}, false, {kBagList}, {}, 2, nullptr},
        {"count above the row's and refused", true, {Text("9"), Text("5096")}, true, {kAnchor5096, kSend, kBagList},
         {"[赠送失败] Code：200028"}, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<GiftBagWindow> w = open_and_fill();
        ASSERT_TRUE(w);
        // select_row(2) picks the same 30607 row that topLevelItem(1) picked above, as the
        // expected refused body shows.
        if (c.select) w->select_row(2);
        script(kSend, c.refused_by_site ? "bag_send_refused.json" : "bag_send_ok.json");
        inputs_.assign(c.inputs.begin(), c.inputs.end());
        inputs_asked_.clear();
        messages_.clear();
        log_box().reset_for_tests();
        // Clearing the journal here drops the window's fill, so targets() below holds only this
        // click's requests.
        site_->clear_journal();

        w->control("send_selected_button").fire(ControlEvent::Clicked);

        EXPECT_EQ(targets(), c.targets);
        EXPECT_EQ(inputs_asked_.size(), c.boxes_asked);
        EXPECT_EQ(log_lines(), c.log);
        // A count refusal is one plain Ok box with the info caption and no icon.
        if (c.message) {
            ASSERT_EQ(messages_.size(), 1u);
            EXPECT_EQ(messages_[0].text, c.message);
            EXPECT_EQ(messages_[0].caption, "信息：");
            EXPECT_EQ(messages_[0].buttons, MessageButtons::Ok);
            EXPECT_EQ(messages_[0].icon, MessageIcon::None);
        } else {
            EXPECT_TRUE(messages_.empty());
        }
        if (c.refused_by_site) {
            EXPECT_EQ(send_bodies(), (std::vector<std::string>{body("30607", "9", "102")}));
        }
    }
}

// Exercises the whole-bag send with one refused row. It checks that the window stays disabled
// while sends are in flight and that only successful rows are counted.
TEST_F(GiftSendTest, SendAllSendsEveryRowWithTheWindowDisabledAndCountsWhatWasSent) {
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    // Only the second row is refused.
    site_->script(SiteHost::kLiveApi, kSend,
                  {SiteReply{200, site_->site_fixture("bag_send_ok.json"), {kJson}},
                   SiteReply{200, site_->site_fixture("bag_send_refused.json"), {kJson}},
                   SiteReply{200, site_->site_fixture("bag_send_ok.json"), {kJson}}});
    // The send-all path asks only for a room, then confirms through a Yes/No box that is answered
    // Yes here.
    inputs_ = {Text("5096")};
    message_answer_ = kMessageYes;
    std::vector<bool> enabled_while_sending;
    // The hook runs each time the window pumps events. Once a send has been journaled, it records
    // whether either the frame or the view is enabled, and it clicks send all again; the single
    // set of five bodies checked below proves that re-click started nothing.
    set_pump_hook([&] {
        if (count_of(kSend) == 0) return;
        enabled_while_sending.push_back(w->frame().enabled() || w->view()->isEnabled());
        w->control("send_all_button").fire(ControlEvent::Clicked);  // ignored while disabled
    });

    w->control("send_all_button").fire(ControlEvent::Clicked);
    // Cleared so that later waits in this test do not keep recording and clicking.
    set_pump_hook(nullptr);

    ASSERT_EQ(inputs_asked_.size(), 1u);
    EXPECT_EQ(inputs_asked_[0].prompt, "请输入真实房间号");
    EXPECT_EQ(inputs_asked_[0].title, "Roomid");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, "确定要赠送 15 个辣条给主播：主播甲 ？\r\n注意：本次操作不可逆");
    EXPECT_EQ(messages_[0].caption, "询问");
    EXPECT_EQ(messages_[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(messages_[0].icon, MessageIcon::Question);
    EXPECT_EQ(messages_[0].owner, w->view());

    // All five rows are still sent even though the second was refused.
    EXPECT_EQ(send_bodies(), whole_bag_bodies());
    EXPECT_FALSE(enabled_while_sending.empty());
    // Zero true entries means the window was disabled at every pump taken during sending; the next
    // two checks show it is enabled again afterwards.
    EXPECT_EQ(std::count(enabled_while_sending.begin(), enabled_while_sending.end(), true), 0);
    EXPECT_TRUE(w->frame().enabled());
    EXPECT_TRUE(w->view()->isEnabled());
    // Every gift sent counts, whatever it is: 10 + 5 + 1 + 2.
    EXPECT_EQ(log_lines(), (std::vector<Text>{"[礼物背包] 赠送失败 Code：200028 礼物数量不足",
                                              "[礼物背包] 全部赠送完成，共计：18 个辣条 给主播：主播甲"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return count_of(kBagList) == 2; }, 10000));  // refreshed on a worker
    EXPECT_TRUE(wait_filled(*w, kFullTitle));
}

// One window is shared across the cases, and each case refills its bag before clicking, so stale
// rows from a previous case cannot leak in.
TEST_F(GiftSendTest, SendAllStopsEarlyOrReportsThatNothingWasSent) {
    struct Case {
        const char* name;
        std::optional<Text> room;
        const char* anchor_body;  // nullptr: the fixture anchor
        bool empty_bag;
        int answer;
        bool refuse_all;
        std::size_t sends;
        std::vector<Text> log;
        const char* message;  // the last box shown
        MessageIcon icon;
    };
    // The generic failure line, logged when a run ends with nothing sent: after an empty bag, and
    // after five refusals.
    const char* const causes = "[礼物背包] 赠送失败 可能原因：1.非真实房间ID 2.你没有辣条~ 3.操作过于频繁";
    // An anchor reply with uid 0 and an empty uname counts as no anchor: an error box is shown and
    // nothing is sent. Answering No logs the cancellation and sends nothing.
    const Case cases[] = {
        {"room box cancelled", std::nullopt, nullptr, false, kMessageYes, false, 0, {}, nullptr, MessageIcon::None},
        {"no anchor name", Text("5096"), u8"{\"code\":0,\"data\":{\"info\":{\"uid\":0,\"uname\":\"\"}}}", false,
         kMessageYes, false, 0, {}, "未能获取主播名称，请检查是否为真实房间ID", MessageIcon::Error},
        {"answered No", Text("5096"), nullptr, false, kMessageNo, false, 0, {"[信息] 你取消了全部赠送操作"},
         "确定要赠送 15 个辣条给主播：主播甲 ？\r\n注意：本次操作不可逆", MessageIcon::Question},
        {"empty bag", Text("5096"), nullptr, true, kMessageYes, false, 0, {causes},
         "确定要赠送 0 个辣条给主播：主播甲 ？\r\n注意：本次操作不可逆", MessageIcon::Question},
        {"every send refused", Text("5096"), nullptr, false, kMessageYes, true, 5,
         {"[礼物背包] 赠送失败 Code：200028 礼物数量不足", "[礼物背包] 赠送失败 Code：200028 礼物数量不足",
          "[礼物背包] 赠送失败 Code：200028 礼物数量不足", "[礼物背包] 赠送失败 Code：200028 礼物数量不足",
          "[礼物背包] 赠送失败 Code：200028 礼物数量不足", causes},
         "确定要赠送 15 个辣条给主播：主播甲 ？\r\n注意：本次操作不可逆", MessageIcon::Question},
    };
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.empty_bag) script_body(kBagList, u8"{\"code\":0,\"data\":{\"list\":[]}}");
        else script(kBagList, "bag_list.json");
        // Refilled before the journal is cleared, so this fetch does not count against the
        // kBagList check below.
        fetch_gift_bag();
        if (c.anchor_body) script_body(kAnchor5096, c.anchor_body);
        else script(kAnchor5096, "anchor_in_room.json");
        script(kSend, c.refuse_all ? "bag_send_refused.json" : "bag_send_ok.json");
        inputs_.clear();
        // A nullopt room cancels the room box.
        inputs_.push_back(c.room);
        message_answer_ = c.answer;
        messages_.clear();
        log_box().reset_for_tests();
        site_->clear_journal();

        w->control("send_all_button").fire(ControlEvent::Clicked);
        // Waits so that any refresh started on a worker would reach the journal before the check
        // that none happened.
        QTest::qWait(50);  // a refresh would be a worker's

        // The anchor is looked up exactly once whenever a room was entered, even when the run then
        // stops at the confirmation box or sends nothing.
        EXPECT_EQ(count_of(kAnchor5096), c.room ? 1u : 0u);
        EXPECT_EQ(send_bodies().size(), c.sends);
        EXPECT_EQ(count_of(kBagList), 0u);
        EXPECT_EQ(log_lines(), c.log);
        if (c.message) {
            ASSERT_FALSE(messages_.empty());
            EXPECT_EQ(messages_.back().text, c.message);
            EXPECT_EQ(messages_.back().icon, c.icon);
        } else {
            EXPECT_TRUE(messages_.empty());
        }
        // Every early stop must leave the window enabled.
        EXPECT_TRUE(w->frame().enabled());
    }
}

TEST_F(GiftSendTest, AutosendSwitchOnAndOff) {
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    Control& button = w->control("autosend_button");
    Control& close = w->control("close_bag_button");
    // A known prior value, so the cancel below can be shown to leave it untouched.
    g_autosend_room_id.set("old");

    inputs_ = {std::nullopt};  // cancelled: nothing changes
    button.fire(ControlEvent::Clicked);
    EXPECT_EQ(g_autosend_room_id.get(), "old");
    inputs_ = {Text("")};  // empty: refused
    button.fire(ControlEvent::Clicked);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, "请输入RoomID");
    EXPECT_EQ(messages_[0].icon, MessageIcon::None);
    // role() is streamed only to name the control in a failure message.
    for (const Control* c : {&button, &close}) EXPECT_NE(c->caption(), "") << c->role();
    EXPECT_EQ(button.caption(), "开启快过期礼物自动赠送");
    EXPECT_EQ(close.caption(), "关闭界面");
    // Neither refusal may create the settings file or start the timer, whose period 0 means
    // stopped.
    EXPECT_FALSE(SettingsFile::exists());
    EXPECT_EQ(w->autosend_timer.period(), 0);
    EXPECT_EQ(log_lines(), std::vector<Text>{});
    // Two boxes in total, one per click; the second, empty answer was asked with the room prompt.
    ASSERT_EQ(inputs_asked_.size(), 2u);
    EXPECT_EQ(inputs_asked_[1].prompt, kRoomPrompt);
    EXPECT_EQ(inputs_asked_[1].title, "RoomID");

    inputs_ = {Text("5096")};
    button.fire(ControlEvent::Clicked);
    EXPECT_EQ(button.caption(), "关闭快过期礼物自动赠送");
    EXPECT_EQ(close.caption(), "隐藏界面");
    EXPECT_EQ(g_autosend_room_id.get(), "5096");
    EXPECT_EQ(g_autosend_enabled.load(), 1);
    EXPECT_EQ(read_setting("tools", "RoomID"), "5096");
    EXPECT_EQ(read_setting("tools", "autosend"), "1");
    // 1800000 ms is a 30-minute period; the window stays visible and the close button becomes a
    // hide button.
    EXPECT_EQ(w->autosend_timer.period(), 1800000);
    EXPECT_TRUE(w->view()->isVisible());
    EXPECT_EQ(site_->journal_size(), 1u);  // no pass starts with the switch

    // Switching off stops the timer and writes autosend=0, but keeps the saved room id at 5096.
    button.fire(ControlEvent::Clicked);
    EXPECT_EQ(button.caption(), "开启快过期礼物自动赠送");
    EXPECT_EQ(close.caption(), "关闭界面");
    EXPECT_EQ(g_autosend_enabled.load(), 0);
    EXPECT_EQ(read_setting("tools", "RoomID"), "5096");
    EXPECT_EQ(read_setting("tools", "autosend"), "0");
    EXPECT_EQ(w->autosend_timer.period(), 0);
    EXPECT_EQ(log_lines(), (std::vector<Text>{"[自动赠送] 已设置礼物自动赠送房间号为：5096",
                                              "[自动赠送] 快过期礼物自动赠送线程已启动，", "[信息] 已关闭礼物赠送线程"}));
}

TEST_F(GiftSendTest, TimerTicksStartAPassOnlyInHour23) {
    struct Case {
        int hour, minute;
        bool pass;
    };
    // 23:05 and 23:35 both pass, while 22:35 and 00:05 do nothing, so only the hour decides.
    const Case cases[] = {{23, 5, true}, {23, 35, true}, {22, 35, false}, {0, 5, false}};
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    // Set directly, without going through the switch, so the tick alone decides whether a pass
    // runs.
    g_autosend_room_id.set("5096");
    // One pass logs a start line and then one line per row; the refused second row logs the
    // failure line instead of a gift line.
    const std::vector<Text> pass_lines = {
        "[信息] 正在执行礼物赠送",
        "[自动赠送] 赠送主播：*主播甲* 10 个 辣条",
        "[赠送失败] Code：200028",
        "[自动赠送] 赠送主播：*主播甲* 5 个 辣条",
        "[自动赠送] 赠送主播：*主播甲* 1 个 小拳拳",
        "[自动赠送] 赠送主播：*主播甲* 2 个 辣条 ",
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
        ScopedFakeClock clock({DateTime{2019, 10, 3, c.hour, c.minute, 0}});
        site_->script(SiteHost::kLiveApi, kSend,
                      {SiteReply{200, site_->site_fixture("bag_send_ok.json"), {kJson}},
                       SiteReply{200, site_->site_fixture("bag_send_refused.json"), {kJson}},
                       SiteReply{200, site_->site_fixture("bag_send_ok.json"), {kJson}}});
        site_->clear_journal();
        log_box().reset_for_tests();
        // Cleared so that the final check can only succeed if the pass stores the uid from the
        // anchor lookup, 777.
        g_autosend_anchor_uid.clear();

        // Ticked by hand instead of waiting out the 30-minute period.
        w->autosend_timer.tick();

        if (c.pass) {
            // The pass runs off the test thread, so the test waits until all six lines are logged.
            ASSERT_TRUE(QTest::qWaitFor([&] { return log_lines().size() == pass_lines.size(); }, 10000));
            EXPECT_EQ(log_lines(), pass_lines);
            // A pass fetches the bag first, then the anchor for the room, then sends all five
            // rows.
            EXPECT_EQ(targets(), (std::vector<std::string>{kBagList, kAnchor5096, kSend, kSend, kSend, kSend, kSend}));
            EXPECT_EQ(send_bodies(), whole_bag_bodies());
            EXPECT_EQ(g_autosend_anchor_uid.get(), "777");
            EXPECT_TRUE(wait_filled(*w, kFullTitle));  // the pass's own fill shows in the window
        } else {
            // Gives any wrongly started worker time to hit the journal before the check that it
            // stayed empty.
            QTest::qWait(100);
            EXPECT_EQ(site_->journal_size(), 0u);
            EXPECT_EQ(log_lines(), std::vector<Text>{});
        }
    }
}

TEST_F(GiftSendTest, RoomIdFromTheSettingsFileCannotAddFields) {
    // The saved room id is not typed through the numeric box: it may hold anything.
    ASSERT_TRUE(write_setting("tools", "autosend", "1"));
    // The value contains a space and "&ruid=1", which would add a field if it were pasted raw into
    // the form body.
    ASSERT_TRUE(write_setting("tools", "RoomID", "50 96&ruid=1"));
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    // 23:05 falls in the hour in which a tick starts a pass.
    ScopedFakeClock clock({DateTime{2019, 10, 3, 23, 5, 0}});
    site_->clear_journal();
    w->autosend_timer.tick();
    // Waits for all five sends, then briefly for the log lines that follow them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count_of(kSend) == 5; }, 10000));
    QTest::qWait(50);

    // No anchor for such a room: the pass sends all the same, with an empty ruid.
    EXPECT_EQ(targets()[1], "/live_user/v1/UserInfo/get_anchor_in_room?roomid=50%2096%26ruid%3D1");
    // The room is percent-encoded both in the lookup URL and in biz_id, so "&ruid=1" stays inside
    // one value and the real ruid is left empty.
    EXPECT_EQ(send_bodies(), whole_bag_bodies("50%2096%26ruid%3D1", ""));
    // The empty anchor name leaves nothing between the asterisks.
    EXPECT_EQ(log_lines()[1], "[自动赠送] 赠送主播：** 10 个 辣条");
}
