/*
 * Drives the gift bag window's send-all button against the fake site and checks each stage of the
 * pass in order. The pass asks for a room number, looks up that room's anchor and asks one Yes/No
 * question that sums the snapshot rows by gift name. It then sends one request per row and ends
 * with a log line that sums only the rows the site accepted. A hook set through set_pump_hook runs
 * while the pass waits on the site, so a test can press buttons, close the window or sample its
 * state midway. The fixture's inputs_ and message_answer_ script the room box and the question,
 * and inputs_asked_, messages_, send_bodies() and log_lines() record what happened, so each test
 * scripts before the press and reads the records after it.
 */
#include "gift_send_fixture.h"
#include "support/gui/views.h"

using namespace gift_test;

namespace {

// The question for the fixture bag after open_and_fill. Two 辣条 counts appear because one row's
// name ends in a blank, so the names differ. The question joins a name straight to 给主播, which
// shows that blank as one space. The closing log line adds a space of its own, so there the same
// spot reads as two spaces.
const char* const kWholeBagQuestion =
    "确定要赠送 15 个辣条、3 个小心心、1 个小拳拳、2 个辣条 给主播：主播甲 ？\r\n注意：本次操作不可逆";

// A bag reply of the given rows, bag ids from 201 and gift ids from 1 in row order.
std::string bag_of(const std::vector<std::pair<std::string, int>>& rows) {
    // Rows are joined with a comma only after the first, so one row gives a list with no separator
    // and no rows give an empty list.
    std::string list;
    int i = 0;
    for (const auto& [name, count] : rows) {
        ++i;
        // For rows {{"a",3},{"b",1}} this builds bag_id 201 with gift_id 1, then bag_id 202 with
        // gift_id 2, both with the same corner_mark.
        list += std::string(list.empty() ? "" : ",") + "{\"bag_id\":" + std::to_string(200 + i) +
                ",\"gift_id\":" + std::to_string(i) + ",\"gift_name\":\"" + name +
                "\",\"gift_num\":" + std::to_string(count) + ",\"corner_mark\":\"1天\"}";
    }
    // Wraps the entries in a code 0 envelope under data.list, which fetch_gift_bag reads as the
    // window's bag.
    return "{\"code\":0,\"data\":{\"list\":[" + list + "]}}";
}

}  // namespace

// Covers the whole pass with one refused row, and checks that the window stays disabled while it
// sends, so a press made then is dropped.
TEST_F(GiftSendTest, SendAllSendsEveryRowWithTheWindowDisabledAndCountsWhatWasSent) {
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    // Only the second row is refused.
    site_->script(SiteHost::kLiveApi, kSend,
                  {SiteReply{200, site_->site_fixture("bag_send_ok.json"), {kJson}},
                   SiteReply{200, site_->site_fixture("bag_send_refused.json"), {kJson}},
                   SiteReply{200, site_->site_fixture("bag_send_ok.json"), {kJson}}});
    // One room answer and a Yes, used by the room box and the question in that order.
    inputs_ = {Text("5096")};
    message_answer_ = kMessageYes;
    std::vector<bool> enabled_while_sending;
    set_pump_hook([&] {
        // Nothing is sampled until the first send has gone out, so the samples cover only the
        // sending stage, not the room box or the anchor lookup.
        if (count_of(kSend) == 0) return;
        // The frame model and the Qt widget must both be disabled; either one enabled records
        // true, and the count below needs every sample false.
        enabled_while_sending.push_back(w->frame().enabled() || as_widget(w)->isEnabled());
        w->control(GiftBagRole::send_all_button).fire(ControlEvent::Clicked);  // ignored while disabled
    });

    w->control(GiftBagRole::send_all_button).fire(ControlEvent::Clicked);
    // Cleared as soon as the pass returns, so the pumps inside the waits below do not press again.
    set_pump_hook(nullptr);

    // A single room prompt shows that none of the hook's presses began a second pass.
    ASSERT_EQ(inputs_asked_.size(), 1u);
    EXPECT_EQ(inputs_asked_[0].prompt, "请输入真实房间号");
    EXPECT_EQ(inputs_asked_[0].title, "Roomid");
    ASSERT_EQ(messages_.size(), 1u);
    // Every row a Yes sends, by name in the rows' order (the last row's name ends in a blank).
    EXPECT_EQ(messages_[0].text, kWholeBagQuestion);
    EXPECT_EQ(messages_[0].caption, "询问");
    EXPECT_EQ(messages_[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(messages_[0].icon, MessageIcon::Question);
    EXPECT_EQ(messages_[0].owner, as_widget(w));

    // Every row is sent, the refused one included; a refusal changes only the log.
    EXPECT_EQ(send_bodies(), whole_bag_bodies());
    // A non-empty record proves the hook ran while sending, which gives the zero count below its
    // meaning.
    EXPECT_FALSE(enabled_while_sending.empty());
    EXPECT_EQ(std::count(enabled_while_sending.begin(), enabled_while_sending.end(), true), 0);
    // The window comes back enabled when the pass returns, even with a refused row.
    EXPECT_TRUE(w->frame().enabled());
    EXPECT_TRUE(as_widget(w)->isEnabled());
    // What the site accepted, counted the same way: the refused 小心心 is not among it.
    EXPECT_EQ(log_lines(), (std::vector<Text>{"[礼物背包] 赠送失败 Code：200028 礼物数量不足",
                                              "[礼物背包] 全部赠送完成，共计：15 个辣条、1 个小拳拳、2 个辣条  给主播：主播甲"}));
    // Two list fetches are expected: the one open_and_fill made and the refresh started after the
    // pass.
    EXPECT_TRUE(QTest::qWaitFor([&] { return count_of(kBagList) == 2; }, 10000));  // refreshed on a worker
    // The refresh loads the same fixture bag, so the title returns to kFullTitle.
    EXPECT_TRUE(wait_filled(*w, kFullTitle));
}

// The pass takes its rows at the press; a fill that lands while its confirmation is open
// changes neither what it counted nor what it sends.
TEST_F(GiftSendTest, SendAllSendsExactlyTheRowsItsConfirmationCounted) {
    // One 辣条 row of 9 pieces. The refresh pressed from the question loads it, so the window shows
    // it while the pass still holds its earlier rows.
    const std::string other_bag =
        u8"{\"list\":[{\"bag_id\":301,\"gift_id\":1,\"gift_name\":\"辣条\",\"gift_num\":9,\"corner_mark\":\"3天\"}]}";
    struct Case {
        const char* name;
        // True when the press comes while the window's first bag fetch is held, so the pass
        // snapshots an empty bag.
        bool pressed_during_the_windows_own_fill;
        const char* confirmation;
        std::vector<std::string> sent;
        std::vector<Text> log;
    } cases[] = {
        {"the window's own fill lands", true, "确定要赠送 0 个辣条给主播：主播甲 ？\r\n注意：本次操作不可逆", {},
         {"[礼物背包] 赠送失败 可能原因：1.非真实房间ID 2.你没有辣条~ 3.操作过于频繁"}},
        {"a refresh with another bag lands", false, kWholeBagQuestion, whole_bag_bodies(),
         {"[礼物背包] 全部赠送完成，共计：15 个辣条、3 个小心心、1 个小拳拳、2 个辣条  给主播：主播甲"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script(kBagList, "bag_list.json");
        std::shared_ptr<GiftBagWindow> w;
        std::shared_ptr<fixture::SiteLatch> latch;
        if (c.pressed_during_the_windows_own_fill) {
            // The bag fetch is held at the fake site, so the window opens with no rows; the
            // question's responder releases it.
            latch = site_->hold(SiteHost::kLiveApi, kBagList);
            main_window().control(MainRole::gift_bag_button).fire(ControlEvent::Clicked);
            w = open_gift_bag_window();
            // Waits until the held request reaches the site, so the window is surely mid-fill when
            // the button is pressed.
            ASSERT_TRUE(latch->wait_arrived(1));
        } else {
            // Fills first, then scripts the other bag, so the refresh pressed from the question
            // loads 9 辣条.
            w = open_and_fill();
            script_body(kBagList, other_bag);
        }
        ASSERT_TRUE(w);
        inputs_ = {Text("5096")};
        messages_.clear();
        log_box().reset_for_tests();
        // Runs while the question is up: it lets the pending fill land and waits until the window
        // shows it, so the new rows are in place before Yes returns.
        set_message_box_responder([&](const MessageBoxRequest& r) {
            messages_.push_back(r);
            if (latch) latch->release();
            else w->control(GiftBagRole::refresh_bag_button).fire(ControlEvent::Clicked);
            EXPECT_TRUE(wait_filled(*w, c.pressed_during_the_windows_own_fill ? kFullTitle : "礼物背包v2 共有辣条 9 个"));
            return kMessageYes;
        });
        // Cleared just before the press, so send_bodies() holds only this pass's sends.
        site_->clear_journal();

        w->control(GiftBagRole::send_all_button).fire(ControlEvent::Clicked);

        ASSERT_EQ(messages_.size(), 1u);
        // The first case asks about 0 辣条, sends nothing and logs the causes line even though the
        // window is full when Yes returns. The second asks about and sends the fixture bag, not
        // the 9 辣条 shown by then.
        EXPECT_EQ(messages_[0].text, c.confirmation);
        EXPECT_EQ(send_bodies(), c.sent);
        EXPECT_EQ(log_lines(), c.log);
        w->control(GiftBagRole::close_bag_button).fire(ControlEvent::Clicked);
        w.reset();
        // Delivers pending deferred deletes, so the closed window is gone before the next case
        // opens one.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A second press served inside the pass (here during its anchor lookup) would start a whole
// second pass: another room box, another confirmation and every row sent twice.
TEST_F(GiftSendTest, ASendAllPressServedDuringThePassDoesNothing) {
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    // Two room answers, so a second pass, if one started, would get past its room box and show up
    // in the counts below.
    inputs_ = {Text("5096"), Text("5096")};
    message_answer_ = kMessageYes;
    site_->clear_journal();
    int presses = 0;
    set_pump_hook([&] {  // the first pump is the lookup's
        // The inner press comes after the room box, so a press that started a pass would show a
        // second room prompt.
        if (presses++ == 0) w->control(GiftBagRole::send_all_button).fire(ControlEvent::Clicked);
    });

    w->control(GiftBagRole::send_all_button).fire(ControlEvent::Clicked);
    set_pump_hook(nullptr);

    // Proves the hook ran, so the single prompt and lookup are not merely the result of no second
    // press.
    EXPECT_GT(presses, 0);
    EXPECT_EQ(inputs_asked_.size(), 1u);
    EXPECT_EQ(messages_.size(), 1u);
    // One anchor request for room 5096 shows the inner press started no lookup of its own.
    EXPECT_EQ(count_of(kAnchor5096), 1u);
    EXPECT_EQ(send_bodies(), whole_bag_bodies());
    // The guard is let go at the pass's end: the next press runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count_of(kBagList) == 1; }, 10000));
    ASSERT_TRUE(wait_filled(*w, kFullTitle));
    // A cancelled room box ends this press right away; the second prompt alone shows that the
    // press ran.
    inputs_ = {std::nullopt};
    w->control(GiftBagRole::send_all_button).fire(ControlEvent::Clicked);
    EXPECT_EQ(inputs_asked_.size(), 2u);
}

TEST_F(GiftSendTest, SendAllStopsEarlyOrReportsThatNothingWasSent) {
    struct Case {
        const char* name;
        std::optional<Text> room;
        const char* anchor_body;  // nullptr: the fixture anchor
        bool empty_bag;
        int answer;
        bool refuse_all;
        // How many send requests reach the site.
        std::size_t sends;
        std::vector<Text> log;
        // Text of the last box shown, or nullptr when no box should appear.
        const char* message;  // the last box shown
        MessageIcon icon;
    };
    // The closing line when nothing was accepted, used by the empty bag and every-refused cases.
    const char* const causes = "[礼物背包] 赠送失败 可能原因：1.非真实房间ID 2.你没有辣条~ 3.操作过于频繁";
    // In pass order: a cancelled room box stops before the lookup and shows nothing. An anchor
    // with uid 0 and an empty name gets an error box. No logs a cancel line. An empty bag still
    // asks about 0 辣条, then sends nothing. Five refused sends log five refusals and then the
    // causes line.
    const Case cases[] = {
        {"room box cancelled", std::nullopt, nullptr, false, kMessageYes, false, 0, {}, nullptr, MessageIcon::None},
        {"no anchor name", Text("5096"), u8"{\"code\":0,\"data\":{\"info\":{\"uid\":0,\"uname\":\"\"}}}", false,
         kMessageYes, false, 0, {}, "未能获取主播名称，请检查是否为真实房间ID", MessageIcon::Error},
        {"answered No", Text("5096"), nullptr, false, kMessageNo, false, 0, {"[信息] 你取消了全部赠送操作"},
         kWholeBagQuestion, MessageIcon::Question},
        {"empty bag", Text("5096"), nullptr, true, kMessageYes, false, 0, {causes},
         "确定要赠送 0 个辣条给主播：主播甲 ？\r\n注意：本次操作不可逆", MessageIcon::Question},
        {"every send refused", Text("5096"), nullptr, false, kMessageYes, true, 5,
         {"[礼物背包] 赠送失败 Code：200028 礼物数量不足", "[礼物背包] 赠送失败 Code：200028 礼物数量不足",
          "[礼物背包] 赠送失败 Code：200028 礼物数量不足", "[礼物背包] 赠送失败 Code：200028 礼物数量不足",
          "[礼物背包] 赠送失败 Code：200028 礼物数量不足", causes},
         kWholeBagQuestion, MessageIcon::Question},
    };
    // One window serves every case; each case refills it from its own scripted bag first.
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.empty_bag) script_body(kBagList, u8"{\"code\":0,\"data\":{\"list\":[]}}");
        else script(kBagList, "bag_list.json");
        // Refills the window before the press, so the pass snapshots this case's bag.
        fetch_gift_bag();
        if (c.anchor_body) script_body(kAnchor5096, c.anchor_body);
        else script(kAnchor5096, "anchor_in_room.json");
        // The single scripted reply answers all five sends in the refused case.
        script(kSend, c.refuse_all ? "bag_send_refused.json" : "bag_send_ok.json");
        inputs_.clear();
        inputs_.push_back(c.room);
        message_answer_ = c.answer;
        messages_.clear();
        log_box().reset_for_tests();
        site_->clear_journal();

        w->control(GiftBagRole::send_all_button).fire(ControlEvent::Clicked);
        // Gives a stray refresh time to reach the site, so the zero bag-list count below means
        // something.
        QTest::qWait(50);  // a refresh would be a worker's

        // The anchor is looked up only when a room was given.
        EXPECT_EQ(count_of(kAnchor5096), c.room ? 1u : 0u);
        EXPECT_EQ(send_bodies().size(), c.sends);
        // None of these endings refreshes the bag, not even five sends that were all refused.
        EXPECT_EQ(count_of(kBagList), 0u);
        EXPECT_EQ(log_lines(), c.log);
        if (c.message) {
            ASSERT_FALSE(messages_.empty());
            EXPECT_EQ(messages_.back().text, c.message);
            EXPECT_EQ(messages_.back().icon, c.icon);
        } else {
            EXPECT_TRUE(messages_.empty());
        }
        // Every way out leaves the window enabled.
        EXPECT_TRUE(w->frame().enabled());
    }
}

TEST_F(GiftSendTest, SendAllGoesOnFromItsSnapshotWhenItsWindowIsClosedMidway) {
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    inputs_ = {Text("5096")};
    message_answer_ = kMessageYes;
    // A QPointer turns null once the widget is deleted, so the test can see the window go while w
    // still holds the model.
    QPointer<QWidget> view = as_widget(w);
    // Fills ended so far, so the wait below can tell when the refresh after the pass has finished.
    const std::size_t ended = gift_bag_fills_ended();
    // A window manager may close a disabled window: here, during the first send.
    set_pump_hook([&] {
        // Closes during the first send only; the null check stops a second close once the widget
        // is gone.
        if (view && count_of(kSend) == 1) view->close();
    });

    w->control(GiftBagRole::send_all_button).fire(ControlEvent::Clicked);
    set_pump_hook(nullptr);
    // Drops the test's handle before deferred deletes are delivered.
    w.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(view.isNull());
    // No gift bag window is open once it has been closed.
    EXPECT_EQ(open_gift_bag_window(), nullptr);
    // All rows are still sent and counted from the pass's snapshot, although its window is gone.
    EXPECT_EQ(send_bodies(), whole_bag_bodies());
    EXPECT_EQ(log_lines(), (std::vector<Text>{"[礼物背包] 全部赠送完成，共计：15 个辣条、3 个小心心、1 个小拳拳、2 个辣条  给主播：主播甲"}));
    // Waits for the refresh after the pass to be fetched and for its fill to end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count_of(kBagList) == 2 && gift_bag_fills_ended() > ended; }, 10000));
    EXPECT_TRUE(gift_bag_rows().empty());  // the refresh after it has no window to fill
}

// The question names every kind a Yes sends; the closing line counts what was accepted the
// same way. Past ten kinds the question ends the list, so no bag makes the box outgrow the screen.
TEST_F(GiftSendTest, SendAllAsksForEveryKindItSendsAndCountsWhatWasAccepted) {
    std::vector<std::pair<std::string, int>> thirty;
    // Row i is named 礼物i and holds i pieces, so the sums in the texts below are easy to read.
    for (int i = 1; i <= 30; ++i) thirty.push_back({u8"礼物" + std::to_string(i), i});
    // The 40-character name shows as its first 20 characters and an ellipsis in both the question
    // and the closing line.
    thirty[1].first = std::string(40, 'N');  // a name too long for the box is cut
    struct Case {
        const char* name;
        std::string bag;
        std::vector<SiteReply> sends;
        Text question;
        Text done;
    };
    const SiteReply ok{200, site_->site_fixture("bag_send_ok.json"), {kJson}};
    const SiteReply refused{200, site_->site_fixture("bag_send_refused.json"), {kJson}};
    // In the first case, 辣条 rows of 30 and 5 sum to 35 in the question. The fourth send, 亿圆, is
    // refused, so the closing line keeps only 35 辣条 and 12 小心心. Thirty kinds list ten, then 等 30
    // 种礼物.
    const Case cases[] = {
        {"three kinds, the last refused",
         bag_of({{u8"辣条", 30}, {u8"小心心", 12}, {u8"辣条", 5}, {u8"亿圆", 1}}),
         {ok, ok, ok, refused},
         "确定要赠送 35 个辣条、12 个小心心、1 个亿圆给主播：主播甲 ？\r\n注意：本次操作不可逆",
         "[礼物背包] 全部赠送完成，共计：35 个辣条、12 个小心心 给主播：主播甲"},
        {"only 辣条", bag_of({{u8"辣条", 30}, {u8"辣条", 5}}), {ok},
         "确定要赠送 35 个辣条给主播：主播甲 ？\r\n注意：本次操作不可逆",
         "[礼物背包] 全部赠送完成，共计：35 个辣条 给主播：主播甲"},
        {"thirty kinds", bag_of(thirty), {ok},
         "确定要赠送 1 个礼物1、2 个NNNNNNNNNNNNNNNNNNNN…、3 个礼物3、4 个礼物4、5 个礼物5、6 个礼物6、7 个礼物7、"
         "8 个礼物8、9 个礼物9、10 个礼物10等 30 种礼物给主播：主播甲 ？\r\n注意：本次操作不可逆",
         "[礼物背包] 全部赠送完成，共计：1 个礼物1、2 个NNNNNNNNNNNNNNNNNNNN…、3 个礼物3、4 个礼物4、5 个礼物5、"
         "6 个礼物6、7 个礼物7、8 个礼物8、9 个礼物9、10 个礼物10等 30 种礼物 给主播：主播甲"},
    };
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the bag reply, and fetch_gift_bag refills the window from it before the press.
        script_body(kBagList, c.bag);
        fetch_gift_bag();
        // Stops the case if the reader took no rows from this bag.
        ASSERT_FALSE(gift_bag_rows().empty());
        site_->script(SiteHost::kLiveApi, kSend, c.sends);
        inputs_ = {Text("5096")};
        message_answer_ = kMessageYes;
        messages_.clear();
        log_box().reset_for_tests();

        w->control(GiftBagRole::send_all_button).fire(ControlEvent::Clicked);

        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].text, c.question);
        // Only the last log line is compared, since refusals add lines before it.
        EXPECT_EQ(log_lines().back(), c.done);
    }
}
