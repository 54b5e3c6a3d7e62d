/*
 * Exercises the gift bag window's three send paths against a scripted site fixture: sending the
 * selected row after a count box and a room box, sending every row after a yes/no question, and
 * the timer-driven night pass. Most tests open and fill a window, script replies per target, queue
 * answers for input and message boxes, then fire a control. They then check the request journal in
 * order, the encoded send bodies, the log box lines and any message boxes. Asynchronous passes are
 * awaited with QTest::qWaitFor. A latch from site_->hold keeps a bag-list request in flight while
 * a test closes the window or starts another fetch.
 */
#include "gift_send_fixture.h"
#include "support/gui/views.h"
#include "automation/gifts/gui/gift_bag_view.h"

using namespace gift_test;

TEST_F(GiftSendTest, SelectedRowIsSentWithTheTypedCountAndTheBagIsRefreshed) {
    // open_and_fill leaves the window's own bag-list request first in the journal, which is why
    // targets_after(1) and journal[1] start past it.
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    // topLevelItem is zero-based, so index 1 is the second row: the one whose gift id 30607 and
    // bag id 102 appear in the expected body.
    gift_bag_list_view(*w)->topLevelItem(1)->setSelected(true);  // the user picks "小心心"
    // Answers are used in order: the first goes to the count box, the second to the room box; the
    // typed 2.5 goes out as 2 in the body.
    inputs_ = {Text("2.5"), Text("5096")};

    w->control(GiftBagRole::send_selected_button).fire(ControlEvent::Clicked);

    ASSERT_EQ(inputs_asked_.size(), 2u);
    EXPECT_EQ(inputs_asked_[0].prompt, "请输入赠送数量（值必须大于0且小于等于选中礼物的数量）");
    EXPECT_EQ(inputs_asked_[0].title, "请输入赠送数量");
    EXPECT_EQ(inputs_asked_[1].prompt, kRoomPrompt);
    EXPECT_EQ(inputs_asked_[1].title, "RoomID");
    // Both boxes must be numeric and owned by the window.
    for (const InputBoxRequest& r : inputs_asked_) {
        EXPECT_TRUE(r.numeric);
        EXPECT_EQ(r.owner, as_widget(w));
    }
    // The click leads to an anchor lookup for room 5096, one send, then a bag refill, in that
    // order.
    EXPECT_EQ(targets_after(1), (std::vector<std::string>{kAnchor5096, kSend, kBagList}));
    EXPECT_EQ(send_bodies(), (std::vector<std::string>{body("30607", "2", "102")}));
    // journal[1] is the anchor lookup, which must carry the session cookie.
    EXPECT_EQ(site_->journal()[1].request.header("Cookie"), kCookie);
    EXPECT_EQ(log_lines(), (std::vector<Text>{"[赠送完成] 赠送主播：*主播甲* 2 个 小心心"}));
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(w->selected_row(), std::nullopt);  // the refill takes the selection
}

// A second click served inside the send's own requests would start a whole second send.
TEST_F(GiftSendTest, ASendSelectedClickServedDuringTheSendDoesNothing) {
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    gift_bag_list_view(*w)->topLevelItem(1)->setSelected(true);
    inputs_ = {Text("2"), Text("5096")};
    int pumps = 0;
    // The hook runs whenever the send pumps events while waiting on a reply. Only the first pump
    // clicks again, so a send that reentered would show up as extra boxes or a second body.
    set_pump_hook([&] {
        if (pumps++ == 0) w->control(GiftBagRole::send_selected_button).fire(ControlEvent::Clicked);
    });
    w->control(GiftBagRole::send_selected_button).fire(ControlEvent::Clicked);
    set_pump_hook(nullptr);
    // Without at least one pump the nested click never happened, and the checks below would prove
    // nothing.
    EXPECT_GT(pumps, 0);
    EXPECT_EQ(inputs_asked_.size(), 2u);
    EXPECT_EQ(targets_after(1), (std::vector<std::string>{kAnchor5096, kSend, kBagList}));
    EXPECT_EQ(send_bodies(), (std::vector<std::string>{body("30607", "2", "102")}));
}

TEST_F(GiftSendTest, SelectedRowSendRefusalsAndCancels) {
    // Each case opens a fresh window; inputs holds box answers in order, with nullopt standing for
    // a cancelled box.
    struct Case {
        const char* name;
        bool select;
        std::vector<std::optional<Text>> inputs;
        bool refused_by_site;
        // Read after clear_journal, so the window's initial fill is not in it.
        std::vector<std::string> targets;  // after the window's own fill
        std::vector<Text> log;
        std::size_t boxes_asked;
        const char* message;
        // Checked only when set, against the body of the row picked by select_row(2).
        const char* sent_count = nullptr;
    };
    // Cancelling either box still refreshes the bag, while a count of 0, empty or negative gets a
    // message before any request. The count 9 exceeds the row's 3 yet is sent as typed, and the
    // site's refusal is logged. The value 005000000000 loses its leading zeros and keeps its full
    // value past 32 bits.
    const Case cases[] = {
        {"no row selected", false, {Text("1"), Text("5096")}, false, {}, {}, 0, nullptr},
        {"count box cancelled", true, {std::nullopt}, false, {kBagList}, {}, 1, nullptr},
        {"count 0", true, {Text("0")}, false, {}, {}, 1, "赠送数量必须大于0"},
        {"count left empty", true, {Text("")}, false, {}, {}, 1, "赠送数量必须大于0"},
        {"negative count", true, {Text("-3")}, false, {}, {}, 1, "赠送数量必须大于0"},
        {"room box cancelled", true, {Text("1"), std::nullopt}, false, {kBagList}, {}, 2, nullptr},
        {"count above the row's and refused", true, {Text("9"), Text("5096")}, true, {kAnchor5096, kSend, kBagList},
         {"[赠送失败] Code：200028"}, 2, nullptr, "9"},
        {"count beyond 32 bits, written plainly", true, {Text("005000000000"), Text("5096")}, true,
         {kAnchor5096, kSend, kBagList}, {"[赠送失败] Code：200028"}, 2, nullptr, "5000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<GiftBagWindow> w = open_and_fill();
        ASSERT_TRUE(w);
        // select_row(2) picks the same row as topLevelItem(1) in the first test, as the expected
        // body with gift id 30607 and bag id 102 shows.
        if (c.select) w->select_row(2);
        script(kSend, c.refused_by_site ? "bag_send_refused.json" : "bag_send_ok.json");
        // The fixture's queues, journal and log outlive each window, so every case resets them
        // before its click.
        inputs_.assign(c.inputs.begin(), c.inputs.end());
        inputs_asked_.clear();
        messages_.clear();
        log_box().reset_for_tests();
        site_->clear_journal();

        w->control(GiftBagRole::send_selected_button).fire(ControlEvent::Clicked);

        EXPECT_EQ(targets(), c.targets);
        EXPECT_EQ(inputs_asked_.size(), c.boxes_asked);
        EXPECT_EQ(log_lines(), c.log);
        if (c.message) {
            ASSERT_EQ(messages_.size(), 1u);
            EXPECT_EQ(messages_[0].text, c.message);
            EXPECT_EQ(messages_[0].caption, "信息：");
            EXPECT_EQ(messages_[0].buttons, MessageButtons::Ok);
            EXPECT_EQ(messages_[0].icon, MessageIcon::None);
        } else {
            EXPECT_TRUE(messages_.empty());
        }
        if (c.sent_count) {
            EXPECT_EQ(send_bodies(), (std::vector<std::string>{body("30607", c.sent_count, "102")}));
        }
    }
}

TEST_F(GiftSendTest, AutosendSwitchOnAndOff) {
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    Control& button = w->control(GiftBagRole::autosend_button);
    Control& close = w->control(GiftBagRole::close_bag_button);
    // A known prior value makes a cancelled or refused click visible as no change.
    g_autosend_room_id.set("old");

    inputs_ = {std::nullopt};  // cancelled: nothing changes
    button.fire(ControlEvent::Clicked);
    EXPECT_EQ(g_autosend_room_id.get(), "old");
    inputs_ = {Text("")};  // empty: refused
    button.fire(ControlEvent::Clicked);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, "请输入RoomID");
    EXPECT_EQ(messages_[0].icon, MessageIcon::None);
    // Streaming role() into the failure message names which control's caption came back empty.
    for (const Control* c : {&button, &close}) EXPECT_NE(c->caption(), "") << c->role();
    EXPECT_EQ(button.caption(), "开启快过期礼物自动赠送");
    EXPECT_EQ(close.caption(), "关闭界面");
    // Neither the cancel nor the refusal writes the settings file, and a timer period of 0 stands
    // for a stopped timer.
    EXPECT_FALSE(SettingsFile::exists());
    EXPECT_EQ(w->autosend_timer.period(), 0);
    EXPECT_EQ(log_lines(), std::vector<Text>{});
    // The cancelled click and the refused click each asked once; the second request shows the room
    // box's prompt and title.
    ASSERT_EQ(inputs_asked_.size(), 2u);
    EXPECT_EQ(inputs_asked_[1].prompt, kRoomPrompt);
    EXPECT_EQ(inputs_asked_[1].title, "RoomID");

    // A valid room id switches autosend on: both captions flip, the id and the flag go to the
    // tools section of the settings file, and the timer gets a nonzero period.
    inputs_ = {Text("5096")};
    button.fire(ControlEvent::Clicked);
    EXPECT_EQ(button.caption(), "关闭快过期礼物自动赠送");
    EXPECT_EQ(close.caption(), "隐藏界面");
    EXPECT_EQ(g_autosend_room_id.get(), "5096");
    EXPECT_EQ(g_autosend_enabled.load(), 1);
    EXPECT_EQ(read_setting("tools", "RoomID"), "5096");
    EXPECT_EQ(read_setting("tools", "autosend"), "1");
    EXPECT_EQ(w->autosend_timer.period(), 1800000);
    EXPECT_TRUE(as_widget(w)->isVisible());
    // The single journal entry is the window's own fill.
    EXPECT_EQ(site_->journal_size(), 1u);  // no pass starts with the switch

    // A second click switches off: the flag and timer are cleared and autosend is saved as 0, but
    // the saved RoomID stays.
    button.fire(ControlEvent::Clicked);
    EXPECT_EQ(button.caption(), "开启快过期礼物自动赠送");
    EXPECT_EQ(close.caption(), "关闭界面");
    EXPECT_EQ(g_autosend_enabled.load(), 0);
    EXPECT_EQ(read_setting("tools", "RoomID"), "5096");
    EXPECT_EQ(read_setting("tools", "autosend"), "0");
    EXPECT_EQ(w->autosend_timer.period(), 0);
    // Only the switch-on and switch-off clicks log; the cancel and the refusal left no lines.
    EXPECT_EQ(log_lines(), (std::vector<Text>{"[自动赠送] 已设置礼物自动赠送房间号为：5096",
                                              "[自动赠送] 快过期礼物自动赠送线程已启动，", "[信息] 已关闭礼物赠送线程"}));
}

TEST_F(GiftSendTest, TimerTicksStartAPassOnlyInHour23) {
    struct Case {
        int hour, minute;
        bool pass;
    };
    // Both minutes in hour 23 start a pass, while 22:35 and 0:05 do not, so only the hour decides.
    const Case cases[] = {{23, 5, true}, {23, 35, true}, {22, 35, false}, {0, 5, false}};
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    g_autosend_room_id.set("5096");
    // The fixture bag has five rows and the second send is refused; the last expected line keeps
    // its trailing space.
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
        // Three replies cover five sends. The expected log shows only the second send refused, so
        // the last scripted reply answers the remaining sends.
        site_->script(SiteHost::kLiveApi, kSend,
                      {SiteReply{200, site_->site_fixture("bag_send_ok.json"), {kJson}},
                       SiteReply{200, site_->site_fixture("bag_send_refused.json"), {kJson}},
                       SiteReply{200, site_->site_fixture("bag_send_ok.json"), {kJson}}});
        site_->clear_journal();
        log_box().reset_for_tests();
        // Cleared so the check below proves the pass itself stored the anchor uid 777 from the
        // lookup.
        g_autosend_anchor_uid.clear();

        // The pass finishes asynchronously after tick returns, hence the waits below.
        w->autosend_timer.tick();

        if (c.pass) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return log_lines().size() == pass_lines.size(); }, 10000));
            EXPECT_EQ(log_lines(), pass_lines);
            // A pass fetches its own bag list, looks up the anchor once, then sends one request
            // per row.
            EXPECT_EQ(targets(), (std::vector<std::string>{kBagList, kAnchor5096, kSend, kSend, kSend, kSend, kSend}));
            EXPECT_EQ(send_bodies(), whole_bag_bodies());
            EXPECT_EQ(g_autosend_anchor_uid.get(), "777");
            EXPECT_TRUE(wait_filled(*w, kFullTitle));  // the pass's own fill shows in the window
        } else {
            // With no pass expected, a short wait gives any stray request time to appear before
            // the journal is checked as empty.
            QTest::qWait(100);
            EXPECT_EQ(site_->journal_size(), 0u);
            EXPECT_EQ(log_lines(), std::vector<Text>{});
        }
    }
}

TEST_F(GiftSendTest, RoomIdFromTheSettingsFileCannotAddFields) {
    // The saved room id is not typed through the numeric box: it may hold anything.
    ASSERT_TRUE(write_setting("tools", "autosend", "1"));
    ASSERT_TRUE(write_setting("tools", "RoomID", "50 96&ruid=1"));
    // The space, ampersand and equals sign become %20, %26 and %3D, so the id stays one value in
    // both the lookup query and the send body.
    const std::string encoded = "50%2096%26ruid%3D1";
    // The lookup is scripted under the encoded target; an id sent raw would miss this script.
    script("/live_user/v1/UserInfo/get_anchor_in_room?roomid=" + encoded, "anchor_in_room.json");
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    ScopedFakeClock clock({DateTime{2019, 10, 3, 23, 5, 0}});
    site_->clear_journal();
    w->autosend_timer.tick();
    // Five sends, one per row; the short wait after them gives any later request time to land
    // before the checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count_of(kSend) == 5; }, 10000));
    QTest::qWait(50);

    // Index 1 follows the pass's own bag fetch.
    EXPECT_EQ(targets()[1], "/live_user/v1/UserInfo/get_anchor_in_room?roomid=" + encoded);
    EXPECT_EQ(send_bodies(), whole_bag_bodies(encoded, "777"));
    EXPECT_EQ(log_lines()[1], "[自动赠送] 赠送主播：*主播甲* 10 个 辣条");
}

TEST_F(GiftSendTest, EveryValueOfTheBodyIsEncodedAlike) {
    const struct {
        const char* name;
        Text uid, token;
        std::string body;
    } cases[] = {
        {"plain values", "42", "T",
         "uid=42&gift_id=1&ruid=5555&send_ruid=0&gift_num=10&bag_id=101&platform=pc&biz_code=live&biz_id=5096"
         "&rnd=1564461674&storm_beat_id=0&metadata=&price=0&csrf_token=T&csrf=T&visit_id="},
        {"values that would add fields", "42&uid=1", "T&x=1",
         "uid=42%26uid%3D1&gift_id=1&ruid=5555&send_ruid=0&gift_num=10&bag_id=101&platform=pc&biz_code=live"
         "&biz_id=5096&rnd=1564461674&storm_beat_id=0&metadata=&price=0&csrf_token=T%26x%3D1&csrf=T%26x%3D1&visit_id="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_uid.set(c.uid);
        // replace_session sets the cookie and the csrf token together, so the token in the body
        // follows c.token.
        replace_session("SESSDATA=s1; bili_jct=" + c.token, c.token);
        // The body is built from the row's bag id and gift id, the count, the room id and the
        // anchor uid. The uid and the csrf token, which appears twice, are percent-encoded like
        // every other value.
        EXPECT_EQ(gift_send_body(GiftBagRow{"101", "1", "辣条", "10", "3天"}, "10", "5096", "5555"), c.body);
    }
}

TEST_F(GiftSendTest, LatiaoCountsBeyond32BitsReadTheSameEverywhere) {
    // Each entry ends with a trailing comma, and both counts exceed 32 bits; the fill is still
    // expected to read them.
    script_body(kBagList, u8"{\"list\":[{\"bag_id\":1,\"gift_id\":1,\"gift_name\":\"辣条\",\"gift_num\":3000000000,},"
                          u8"{\"bag_id\":2,\"gift_id\":1,\"gift_name\":\"辣条\",\"gift_num\":3000000000,}]}");
    // The title sums both entries: 3000000000 + 3000000000 = 6000000000, with no wraparound.
    std::shared_ptr<GiftBagWindow> w = open_and_fill("礼物背包v2 共有辣条 6000000000 个");
    ASSERT_TRUE(w);
    // Send all asks only the room box, then a yes/no question answered with yes.
    inputs_ = {Text("5096")};
    message_answer_ = kMessageYes;

    w->control(GiftBagRole::send_all_button).fire(ControlEvent::Clicked);

    ASSERT_EQ(messages_.size(), 1u);
    // The question, the two bodies and the final log line all carry the full counts.
    EXPECT_EQ(messages_[0].text, "确定要赠送 6000000000 个辣条给主播：主播甲 ？\r\n注意：本次操作不可逆");
    EXPECT_EQ(send_bodies(), (std::vector<std::string>{body("1", "3000000000", "1"), body("1", "3000000000", "2")}));
    EXPECT_EQ(log_lines(), (std::vector<Text>{"[礼物背包] 全部赠送完成，共计：6000000000 个辣条 给主播：主播甲"}));
}

TEST_F(GiftSendTest, ARowNoLongerSelectedAtTheSendIsNotSentAndTheBagIsRefreshed) {
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    w->select_row(2);
    // While the count box is open a refresh replaces the rows (and so the selection).
    set_input_box_responder([&](const InputBoxRequest& r, Text& value) {
        inputs_asked_.push_back(r);
        if (inputs_asked_.size() == 1) {
            w->control(GiftBagRole::refresh_bag_button).fire(ControlEvent::Clicked);
            // A count of 2 means the refresh's request has joined the window's first fill.
            EXPECT_TRUE(QTest::qWaitFor([&] { return count_of(kBagList) == 2; }, 10000));
            EXPECT_TRUE(wait_filled(*w, kFullTitle));
            value = "1";
        } else {
            value = "5096";
        }
        return true;
    });

    w->control(GiftBagRole::send_selected_button).fire(ControlEvent::Clicked);

    EXPECT_EQ(inputs_asked_.size(), 2u);
    // After the refresh, the room id still triggers the anchor lookup. The send is skipped because
    // the selection is gone, and the bag is refilled once more.
    EXPECT_EQ(targets(), (std::vector<std::string>{kBagList, kBagList, kAnchor5096, kBagList}));
    EXPECT_TRUE(send_bodies().empty());
    EXPECT_EQ(log_lines(), std::vector<Text>{});
    EXPECT_TRUE(messages_.empty());
}

TEST_F(GiftSendTest, APassGoesOnWithItsOwnRowsWhenItsWindowIsClosedDuringItsFetch) {
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    g_autosend_room_id.set("5096");
    ScopedFakeClock clock({DateTime{2019, 10, 3, 23, 5, 0}});
    // The latch holds the pass's bag-list request, so the window can be destroyed while the fetch
    // is in flight.
    auto latch = site_->hold(SiteHost::kLiveApi, kBagList);
    site_->clear_journal();
    w->autosend_timer.tick();
    ASSERT_TRUE(latch->wait_arrived(1));

    QPointer<QWidget> view = as_widget(w);
    // Dropping the shared_ptr, closing the widget and flushing deferred deletes leaves the
    // QPointer null. This proves the window is gone before the reply arrives.
    w.reset();
    EXPECT_TRUE(view->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(view.isNull());
    latch->release();

    // All five rows get bag_send_ok replies here, so no refusal line appears.
    const std::vector<Text> pass_lines = {
        "[信息] 正在执行礼物赠送",
        "[自动赠送] 赠送主播：*主播甲* 10 个 辣条",
        "[自动赠送] 赠送主播：*主播甲* 3 个 小心心",
        "[自动赠送] 赠送主播：*主播甲* 5 个 辣条",
        "[自动赠送] 赠送主播：*主播甲* 1 个 小拳拳",
        "[自动赠送] 赠送主播：*主播甲* 2 个 辣条 ",
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return log_lines().size() == pass_lines.size(); }, 10000));
    EXPECT_EQ(log_lines(), pass_lines);
    EXPECT_EQ(send_bodies(), whole_bag_bodies());
    // The pass opens no window, and its fill lands in no view.
    EXPECT_EQ(open_gift_bag_window(), nullptr);
    EXPECT_TRUE(gift_bag_rows().empty());  // its window is gone: the fill shows nowhere
}

TEST_F(GiftSendTest, APassDuringASlowRefreshSendsWholeEntriesOfItsOwnFill) {
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    g_autosend_room_id.set("5096");
    // Fields at the same place in both replies differ, so a mixed body would show.
    const std::string pass_bag =
        u8"{\"list\":[{\"bag_id\":201,\"gift_id\":11,\"gift_name\":\"小心心\",\"gift_num\":7,\"corner_mark\":\"1天\"},"
        u8"{\"bag_id\":202,\"gift_id\":12,\"gift_name\":\"辣条\",\"gift_num\":8,\"corner_mark\":\"2天\"}]}";
    const std::string refresh_bag =
        u8"{\"list\":[{\"bag_id\":301,\"gift_id\":21,\"gift_name\":\"辣条\",\"gift_num\":9,\"corner_mark\":\"3天\"}]}";
    // The latch holds the refresh's request, the first to arrive.
    auto latch = site_->hold(SiteHost::kLiveApi, kBagList);
    // Answered in arrival order: the pass (let through) first, the held refresh second.
    site_->script(SiteHost::kLiveApi, kBagList, {SiteReply{200, pass_bag, {kJson}}, SiteReply{200, refresh_bag, {kJson}}});
    site_->clear_journal();
    // A count of finished fills, so the wait below can tell when both the refresh and the pass
    // have ended.
    const std::size_t ended = gift_bag_fills_ended();

    w->control(GiftBagRole::refresh_bag_button).fire(ControlEvent::Clicked);
    ASSERT_TRUE(latch->wait_arrived(1));
    // hold_no_more lets later requests through, so the pass's bag-list fetch is answered first
    // with pass_bag while the refresh stays held.
    latch->hold_no_more();
    ScopedFakeClock clock({DateTime{2019, 10, 3, 23, 35, 0}});
    w->autosend_timer.tick();
    // Two sends, one per pass_bag row, show the pass worked from its own fill.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count_of(kSend) == 2; }, 10000));
    // Releasing lets the refresh receive refresh_bag, the second scripted reply.
    latch->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gift_bag_fills_ended() >= ended + 2; }, 10000));

    EXPECT_EQ(send_bodies(), (std::vector<std::string>{body("11", "7", "201"), body("12", "8", "202")}));
    EXPECT_EQ(log_lines(), (std::vector<Text>{"[信息] 正在执行礼物赠送", "[自动赠送] 赠送主播：*主播甲* 7 个 小心心",
                                              "[自动赠送] 赠送主播：*主播甲* 8 个 辣条"}));
    // The pass's fill started last: its rows stay, the older refresh's reply is dropped.
    EXPECT_EQ(view_cells(*w), (std::vector<std::vector<Text>>{{"201", "11", "小心心", "7", "1天", ""},
                                                              {"202", "12", "辣条", "8", "2天",
                                                               "辣条是流行于哔哩哔哩的坊间美食，可以直接食用，也能用来打赌。"}}));
    // The title total, 8, comes from the pass's rows, not the refresh's 9.
    EXPECT_EQ(w->frame().caption(), "礼物背包v2 共有辣条 8 个");
    // The refresh button is enabled again once both fills have ended.
    EXPECT_TRUE(w->control(GiftBagRole::refresh_bag_button).enabled());
}

TEST_F(GiftSendTest, CookiesSetByTheBagAndSendRepliesJoinTheSession) {
    // Both replies add a Set-Cookie header, which later requests must carry.
    site_->script(SiteHost::kLiveApi, kBagList,
                  SiteReply{200, site_->site_fixture("bag_list.json"), {kJson, "Set-Cookie: bag_seen=1; Path=/"}});
    site_->script(SiteHost::kLiveApi, kSend,
                  SiteReply{200, site_->site_fixture("bag_send_ok.json"), {kJson, "Set-Cookie: sent=2; Path=/"}});
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    w->select_row(1);
    inputs_ = {Text("1"), Text("5096")};

    w->control(GiftBagRole::send_selected_button).fire(ControlEvent::Clicked);

    // Journal order: fill, anchor lookup, send, refill.
    const std::vector<fixture::SiteRequest> journal = site_->journal();
    ASSERT_EQ(targets(), (std::vector<std::string>{kBagList, kAnchor5096, kSend, kBagList}));
    // The first fill carries only the starting cookie.
    EXPECT_EQ(journal[0].request.header("Cookie"), kCookie);
    // The send, made after the fill's reply, carries the cookie that the bag reply set.
    EXPECT_NE(journal[2].request.header("Cookie").find("bag_seen=1"), std::string::npos);
    // The refill after the send carries the send reply's cookie, and the stored session keeps it.
    EXPECT_NE(journal[3].request.header("Cookie").find("sent=2"), std::string::npos);
    EXPECT_NE(g_session_cookie.value().find("sent=2"), Text::npos);
    // The new cookies leave the csrf token unchanged.
    EXPECT_EQ(g_csrf_token.get(), "tok");
}

// The last member of an entry is read as any other; a row that still lacks an id is shown
// but goes out on no path.
TEST_F(GiftSendTest, ARowWithoutItsIdsIsShownButNeverSent) {
    // This fixture gives the third row no gift id and the fourth no bag id.
    script(kBagList, "bag_list_last_members.json");
    // The total of 12 counts both rows with gift id 1 (10 and 2), including the one that cannot be
    // sent.
    std::shared_ptr<GiftBagWindow> w = open_and_fill("礼物背包v2 共有辣条 12 个");
    ASSERT_TRUE(w);
    const Text latiao = "辣条是流行于哔哩哔哩的坊间美食，可以直接食用，也能用来打赌。";
    EXPECT_EQ(view_cells(*w), (std::vector<std::vector<Text>>{{"101", "1", "辣条", "10", "3天", latiao},
                                                              {"102", "30607", "小心心", "3", "今日", ""},
                                                              {"103", "", "小拳拳", "1", "永久", "哔哩哔哩活动礼物"},
                                                              {"", "1", "辣条", "2", "1天", latiao}}));
    const std::vector<std::string> sendable = {body("1", "10", "101"), body("30607", "3", "102")};
    const Text no_gift_id = "[赠送失败] 缺少背包ID或物品ID，未赠送：小拳拳";
    const Text no_bag_id = "[赠送失败] 缺少背包ID或物品ID，未赠送：辣条";

    // The selected row: refused before any box.
    for (std::size_t row : {3, 4}) {
        w->select_row(row);
        inputs_ = {Text("1"), Text("5096")};
        w->control(GiftBagRole::send_selected_button).fire(ControlEvent::Clicked);
    }
    EXPECT_TRUE(inputs_asked_.empty());
    EXPECT_EQ(log_lines(), (std::vector<Text>{no_gift_id, no_bag_id}));
    EXPECT_TRUE(send_bodies().empty());

    // Every row.
    log_box().reset_for_tests();
    inputs_ = {Text("5096")};
    message_answer_ = kMessageYes;
    // Send all skips both rows and logs them first. It names only the two rows it sends, in both
    // the question and the completion line.
    w->control(GiftBagRole::send_all_button).fire(ControlEvent::Clicked);
    EXPECT_EQ(send_bodies(), sendable);
    ASSERT_FALSE(messages_.empty());  // the question names only what is sent
    EXPECT_EQ(messages_.back().text, "确定要赠送 10 个辣条、3 个小心心给主播：主播甲 ？\r\n注意：本次操作不可逆");
    EXPECT_EQ(log_lines(), (std::vector<Text>{no_gift_id, no_bag_id, "[礼物背包] 全部赠送完成，共计：10 个辣条、3 个小心心 给主播：主播甲"}));
    // The send-all then refreshes the bag; the journal was not cleared, so 2 counts the first fill
    // plus this refill.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count_of(kBagList) == 2; }, 10000));
    ASSERT_TRUE(wait_filled(*w, "礼物背包v2 共有辣条 12 个"));

    // The night pass.
    log_box().reset_for_tests();
    site_->clear_journal();
    g_autosend_room_id.set("5096");
    ScopedFakeClock clock({DateTime{2019, 10, 3, 23, 5, 0}});
    // The night pass sends the same two rows and logs the skipped rows after them.
    w->autosend_timer.tick();
    const std::vector<Text> pass_lines = {"[信息] 正在执行礼物赠送", "[自动赠送] 赠送主播：*主播甲* 10 个 辣条",
                                          "[自动赠送] 赠送主播：*主播甲* 3 个 小心心", no_gift_id, no_bag_id};
    ASSERT_TRUE(QTest::qWaitFor([&] { return log_lines().size() == pass_lines.size(); }, 10000));
    EXPECT_EQ(log_lines(), pass_lines);
    EXPECT_EQ(send_bodies(), sendable);
}

// No send goes out without the anchor the site named: a lookup cut off mid-reply (whose part
// holds a uid but no name), a reply without a uid, an unknown room.
TEST_F(GiftSendTest, NeitherSendSelectedNorTheNightPassSendsWithoutAnAnchor) {
    // The second shared transport failure serves as the cut-off reply.
    const SiteReply cut = fixture::transport_failures()[1].reply;
    const SiteReply no_uid{200, u8"{\"code\":0,\"data\":{\"info\":{\"uname\":\"主播甲\"}}}", {kJson}};
    // A uid of 0 with an empty name must count as an unknown room.
    const SiteReply unknown_room{200, u8"{\"code\":0,\"data\":{\"info\":{\"uid\":0,\"uname\":\"\"}}}", {kJson}};
    for (const SiteReply& anchor : {cut, no_uid, unknown_room}) {
        SCOPED_TRACE(anchor.raw + anchor.body);
        std::shared_ptr<GiftBagWindow> w = open_and_fill();
        ASSERT_TRUE(w);
        site_->script(SiteHost::kLiveApi, kAnchor5096, anchor);
        w->select_row(2);
        inputs_ = {Text("1"), Text("5096")};
        messages_.clear();
        log_box().reset_for_tests();
        site_->clear_journal();

        w->control(GiftBagRole::send_selected_button).fire(ControlEvent::Clicked);

        // Each case ends in one error message box after the room box, with no send and nothing
        // logged.
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].text, "未能获取主播名称，请检查是否为真实房间ID");
        EXPECT_EQ(messages_[0].icon, MessageIcon::Error);
        EXPECT_EQ(count_of(kSend), 0u);
        EXPECT_EQ(log_lines(), std::vector<Text>{});

        g_autosend_room_id.set("5096");
        log_box().reset_for_tests();
        // Called directly, without a timer tick; with the same lookup reply it sends nothing and
        // logs a single line.
        autosend_bag_gifts();
        EXPECT_EQ(count_of(kSend), 0u);
        EXPECT_EQ(log_lines(), std::vector<Text>{"[自动赠送] 未能获取主播信息，未赠送"});
    }
}

// A send that got no answer says what happened in place of an empty code.
TEST_F(GiftSendTest, ASendWithoutAnAnswerLogsTheRequestsError) {
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    // Each failure answers the send, and the log line ends with that failure's status text where a
    // site code would be.
    for (const fixture::TransportFailure& f : fixture::transport_failures()) {
        SCOPED_TRACE(f.name);
        site_->script(SiteHost::kLiveApi, kSend, f.reply);
        w->select_row(2);
        inputs_ = {Text("1"), Text("5096")};
        log_box().reset_for_tests();
        w->control(GiftBagRole::send_selected_button).fire(ControlEvent::Clicked);
        EXPECT_EQ(log_lines(), std::vector<Text>{Text("[赠送失败] Code：") + f.status});
        // Each failed send still refills the bag; waiting for that fill keeps the next case from
        // overlapping it.
        ASSERT_TRUE(wait_filled(*w, kFullTitle));
    }
}
