/*
 * Drives the gift bag window through the main window's button and its own controls against the
 * scripted bag list. The tests cover opening and reusing the single window, and how each list
 * entry becomes a row and adds to the latiao total. They also cover how refreshes and overlapping
 * fills settle, and how the window hides, loads hidden from saved autosend settings, or is
 * destroyed and made again. Checks read the window from open_gift_bag_window, the shared rows and
 * total, the view's cells and the site's journal. Fills started by the window finish later, so
 * tests wait with wait_filled, a latch or the fills-ended count.
 */
#include "gift_bag_fixture.h"

#include <QHeaderView>

#include <climits>

#include "automation/tasks/scheduler.h"
#include "common/settings_file.h"
#include "support/gui/views.h"
#include "automation/gifts/gui/gift_bag_view.h"

using namespace gift_test;

namespace {
// Remark in the last column of rows named exactly as the latiao. The name with a trailing blank
// gets none.
const char* const kLatiaoRemark = "辣条是流行于哔哩哔哩的坊间美食，可以直接食用，也能用来打赌。";

// bag_list.json as the view shows it: bag id, gift id, name, count, corner mark, remark.
const std::vector<std::vector<Text>> kFixtureRows = {
    {"101", "1", "辣条", "10", "3天", kLatiaoRemark},
    {"102", "30607", "小心心", "3", "今日", ""},
    {"103", "1", "辣条", "5", "7天", kLatiaoRemark},
    {"104", "3", "小拳拳", "1", "永久", "哔哩哔哩活动礼物"},
    {"105", "1", "辣条 ", "2", "1天", ""},  // a blank after the name: neither counted nor remarked
};

// Counts the Show events of the widgets of one name while it lives.
struct ShowCounter : QObject {
    // Installed on the application, so it sees every widget's events, and removed again when the
    // counter is destroyed.
    explicit ShowCounter(const char* name) : name_(name) { qApp->installEventFilter(this); }
    ~ShowCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Matches by object name, so it also catches a window made after the counter.
        if (event->type() == QEvent::Show && watched->objectName() == name_) ++count;
        // Never consumes an event; it only counts.
        return false;
    }
    int count = 0;

private:
    QString name_;
};
}  // namespace

TEST_F(GiftBagTest, ButtonOpensTheWindowWhichFillsItselfOnce) {
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    QWidget* view = as_widget(w);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    // The window opens at a fixed 655 by 410, with the fill's title.
    EXPECT_EQ(view->size(), QSize(655, 410));
    EXPECT_EQ(from_qstring(view->windowTitle()), kFullTitle);

    EXPECT_EQ(view_cells(*w), kFixtureRows);
    QTreeWidget* list = gift_bag_list_view(*w);
    // Header text and width of each of the six columns, in order.
    const std::pair<const char*, int> columns[] = {{"背包ID", 50},   {"物品ID", 70},   {"物品名称", 130},
                                                   {"物品数量", 70}, {"剩余时间", 100}, {"附加", 224}};
    ASSERT_EQ(list->columnCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(from_qstring(list->headerItem()->text(i)), columns[i].first);
        EXPECT_EQ(list->columnWidth(i), columns[i].second);
    }
    // The rows are also kept as parallel lists, one entry per view row in the same order.
    g_gift_bag_rows.with([](const GiftBagRows& g) {
        EXPECT_EQ(g.bag_ids.items(), (std::vector<Text>{"101", "102", "103", "104", "105"}));
        EXPECT_EQ(g.gift_names.items(), (std::vector<Text>{"辣条", "小心心", "辣条", "小拳拳", "辣条 "}));
        EXPECT_EQ(g.corner_marks.items(), (std::vector<Text>{"3天", "今日", "7天", "永久", "1天"}));
    });
    EXPECT_EQ(g_latiao_total.load(), 15);
    // The raw bag reply is kept converted to GBK.
    EXPECT_NE(g_bag_reply.get().find("\"gift_name\":\"小拳拳\""), Text::npos);  // decoded to GBK
    EXPECT_TRUE(w->control(GiftBagRole::refresh_bag_button).enabled());
    EXPECT_EQ(log_lines(), std::vector<Text>{});  // the fill logs nothing

    auto journal = site_->journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].host, SiteHost::kLiveApi);
    EXPECT_EQ(journal[0].request.method(), "GET");
    EXPECT_EQ(journal[0].request.target(), kBagList);
    EXPECT_EQ(journal[0].request.header("Cookie"), kCookie);

    // A second click, also on a minimised window: the same window, restored, no new fill.
    view->showMinimized();
    main_window().control(MainRole::gift_bag_button).fire(ControlEvent::Clicked);
    EXPECT_EQ(open_gift_bag_window(), w);
    EXPECT_FALSE(view->isMinimized());
    EXPECT_TRUE(view->isVisible());

    // The four buttons without an action change nothing.
    for (ControlRole role : {GiftBagRole::send_game_centre_button, GiftBagRole::send_are_you_ok_button, GiftBagRole::send_support_towel_button,
                             GiftBagRole::send_latiao_by_silver_button})
        w->control(role).fire(ControlEvent::Clicked);
    // Gives any queued work from the four clicks time to run before checking that nothing
    // happened.
    QTest::qWait(50);
    EXPECT_EQ(site_->journal_size(), 1u);
    EXPECT_EQ(view_cells(*w), kFixtureRows);
    EXPECT_TRUE(inputs_asked_.empty());
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(log_lines(), std::vector<Text>{});
}

// One refresh per case on the open window. Each object in list becomes one row, read only from its
// own top-level keys; missing keys give empty cells. Only exact latiao rows add to the total, as
// 64-bit, clamped to LLONG_MAX. Worked totals: 4 + 6 = 10; a nested card's count 3 is ignored, and
// a row with no name adds nothing, so 0; "x" adds 0; the string "7" adds 7; 3e9 + 3e9 = 6e9.
TEST_F(GiftBagTest, EachEntryIsOneRowReadFromItsOwnObject) {
    using Cells = std::vector<std::vector<Text>>;
    struct Case {
        const char* name;
        int status;
        std::string body;
        Cells cells;
        long long total;
    };
    // Closes each entry with a corner mark, so rows built by entry show 1天.
    const std::string tail = u8",\"gift_type\":0,\"corner_mark\":\"1天\"}";
    auto entry = [&](const char* id, const char* num) {
        return u8"{\"bag_id\":" + std::string(id) + u8",\"gift_id\":1,\"gift_name\":\"辣条\",\"gift_num\":" + num + tail;
    };
    const Case cases[] = {
        {"empty bag", 200, u8"{\"code\":0,\"data\":{\"list\":[],\"time\":1}}", {}, 0},
        {"expired session", 200, u8"{\"code\":-101,\"message\":\"账号未登录\",\"ttl\":1}", {}, 0},
        {"server error", 500, "", {}, 0},
        {"entry without a corner mark", 200,
         u8"{\"list\":[{\"bag_id\":1,\"gift_id\":1,\"gift_name\":\"辣条\",\"gift_num\":4,\"x\":0}," + entry("2", "6") + "]}",
         {{"1", "1", "辣条", "4", "", kLatiaoRemark}, {"2", "1", "辣条", "6", "1天", kLatiaoRemark}}, 10},
        {"a banner beside the list", 200,
         u8"{\"banner\":{\"gift_name\":\"x\",\"gift_num\":9,},\"list\":[" + entry("1", "4") +
             u8"],\"gift_name\":\"y\"}",
         {{"1", "1", "辣条", "4", "1天", kLatiaoRemark}}, 4},
        {"fields of a nested object stay there", 200,
         u8"{\"list\":[{\"bag_id\":1,\"card\":{\"gift_name\":\"小拳拳\",\"gift_num\":3,},\"gift_num\":2,}]}",
         {{"1", "", "", "2", "", ""}}, 0},
        {"count that is no number", 200, "{\"list\":[" + entry("1", "\"x\"") + "]}",
         {{"1", "1", "辣条", "x", "1天", kLatiaoRemark}}, 0},
        {"count sent as a string", 200, "{\"list\":[" + entry("1", "\"7\"") + "]}",
         {{"1", "1", "辣条", "7", "1天", kLatiaoRemark}}, 7},
        {"counts beyond 32 bits", 200, "{\"list\":[" + entry("1", "3000000000") + "," + entry("2", "3000000000") + "]}",
         {{"1", "1", "辣条", "3000000000", "1天", kLatiaoRemark}, {"2", "1", "辣条", "3000000000", "1天", kLatiaoRemark}},
         6000000000LL},
        {"counts beyond 64 bits saturate", 200,
         "{\"list\":[" + entry("1", "99999999999") + "," + entry("2", "99999999999999999999999") + "]}",
         {{"1", "1", "辣条", "99999999999", "1天", kLatiaoRemark},
          {"2", "1", "辣条", "99999999999999999999999", "1天", kLatiaoRemark}},
         LLONG_MAX},
    };
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site_->script(SiteHost::kLiveApi, kBagList, SiteReply{c.status, c.body, {kJson}});
        // Disabled before the call: the fill must enable the button again even when no click
        // disabled it.
        w->control(GiftBagRole::refresh_bag_button).set_enabled(false);
        // Runs to its end on the UI thread, so the checks follow without waiting.
        fetch_gift_bag();  // on the UI thread, as the send of the selected row runs it

        EXPECT_EQ(view_cells(*w), c.cells);
        EXPECT_EQ(gift_bag_rows().size(), c.cells.size());
        g_gift_bag_rows.with([&](const GiftBagRows& g) {
            for (const RowList* l : {&g.gift_ids, &g.gift_names, &g.gift_nums, &g.corner_marks})
                EXPECT_EQ(l->size(), c.cells.size());
        });
        EXPECT_EQ(g_latiao_total.load(), c.total);
        // The title is rebuilt from the total after every fill, 0 included.
        EXPECT_EQ(w->frame().caption(), "礼物背包v2 共有辣条 " + int_to_text(c.total) + " 个");
        EXPECT_TRUE(w->control(GiftBagRole::refresh_bag_button).enabled());
    }
    EXPECT_EQ(log_lines(), std::vector<Text>{});
}

TEST_F(GiftBagTest, RefreshEmptiesTheListAndDisablesItsButtonUntilTheNewFill) {
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    gift_bag_list_view(*w)->topLevelItem(0)->setSelected(true);
    // selected_row counts from 1, so the first item gives 1.
    EXPECT_EQ(w->selected_row(), std::optional<std::size_t>(1));
    auto latch = site_->hold(SiteHost::kLiveApi, kBagList);
    script_body(kBagList, u8"{\"list\":[{\"bag_id\":9,\"gift_id\":1,\"gift_name\":\"辣条\",\"gift_num\":7,"
                          u8"\"corner_mark\":\"\"}]}");

    // The click clears rows, view and selection and disables the button at once, before any reply.
    w->control(GiftBagRole::refresh_bag_button).fire(ControlEvent::Clicked);
    EXPECT_FALSE(w->control(GiftBagRole::refresh_bag_button).enabled());
    EXPECT_TRUE(gift_bag_rows().empty());
    EXPECT_EQ(gift_bag_list_view(*w)->topLevelItemCount(), 0);
    EXPECT_EQ(w->selected_row(), std::nullopt);
    ASSERT_TRUE(latch->wait_arrived(1));
    // The button is disabled, so this click sends no second bag request.
    w->control(GiftBagRole::refresh_bag_button).fire(ControlEvent::Clicked);  // disabled: no second fill
    EXPECT_EQ(latch->arrived(), 1u);

    latch->release();
    ASSERT_TRUE(wait_filled(*w, "礼物背包v2 共有辣条 7 个"));
    EXPECT_TRUE(w->control(GiftBagRole::refresh_bag_button).enabled());
    EXPECT_EQ(view_cells(*w), (std::vector<std::vector<Text>>{{"9", "1", "辣条", "7", "", kLatiaoRemark}}));
    // Two bag requests: the window's own fill and the one refresh.
    EXPECT_EQ(count_of(kBagList), 2u);
}

TEST_F(GiftBagTest, OfTwoOverlappingFillsTheNewestShows) {
    // The window's own fill is held while a refresh is answered at once. The fake answers in
    // arrival order: the refresh gets the first reply, the held fill the second.
    auto latch = site_->hold(SiteHost::kLiveApi, kBagList);
    site_->script(SiteHost::kLiveApi, kBagList,
                  {SiteReply{200,
                             u8"{\"list\":[{\"bag_id\":1,\"gift_id\":1,\"gift_name\":\"辣条\",\"gift_num\":2,},"
                             u8"{\"bag_id\":2,\"gift_id\":1,\"gift_name\":\"辣条\",\"gift_num\":3,}]}",
                             {kJson}},
                   SiteReply{200, u8"{\"list\":[{\"bag_id\":9,\"gift_id\":1,\"gift_name\":\"辣条\",\"gift_num\":1,}]}", {kJson}}});
    main_window().control(MainRole::gift_bag_button).fire(ControlEvent::Clicked);
    std::shared_ptr<GiftBagWindow> w = open_gift_bag_window();
    ASSERT_TRUE(w);
    ASSERT_TRUE(latch->wait_arrived(1));
    // Later bag requests are answered at once, so only the window's own fill stays held.
    latch->hold_no_more();
    // Counts from here, so the wait below needs both the refresh and the held fill to have ended.
    const std::size_t ended = gift_bag_fills_ended();

    w->control(GiftBagRole::refresh_bag_button).fire(ControlEvent::Clicked);
    ASSERT_TRUE(wait_filled(*w, "礼物背包v2 共有辣条 5 个"));
    latch->release();
    // The held fill has now been answered too. Its reply, with bag_id 9, must be discarded because
    // a newer fill already showed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gift_bag_fills_ended() >= ended + 2; }, 10000));

    const std::vector<std::vector<Text>> newest = {{"1", "1", "辣条", "2", "", kLatiaoRemark},
                                                   {"2", "1", "辣条", "3", "", kLatiaoRemark}};
    EXPECT_EQ(view_cells(*w), newest);
    EXPECT_EQ(gift_bag_rows().size(), 2u);
    // 2 + 3 from the refresh's two rows.
    EXPECT_EQ(g_latiao_total.load(), 5);
    EXPECT_EQ(w->frame().caption(), "礼物背包v2 共有辣条 5 个");
    EXPECT_EQ(g_bag_reply.get().find("\"bag_id\":9"), Text::npos);
    EXPECT_TRUE(w->control(GiftBagRole::refresh_bag_button).enabled());
    EXPECT_EQ(count_of(kBagList), 2u);
}

// The autosend flag being on does not stop the button from showing, raising and activating the
// window. This is tried once with the window behind another and once with it hidden, and neither
// time starts a new fill.
TEST_F(GiftBagTest, TheButtonShowsRaisesAndActivatesTheWindowAlsoWhileTheAutosendIsOn) {
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    g_autosend_enabled.store(1);
    QWidget other;
    other.show();
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "behind another window");
        if (hidden) as_widget(w)->hide();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

        main_window().control(MainRole::gift_bag_button).fire(ControlEvent::Clicked);
        EXPECT_EQ(open_gift_bag_window(), w);
        EXPECT_TRUE(as_widget(w)->isVisible());
        EXPECT_TRUE(QTest::qWaitForWindowActive(as_widget(w)));
    }
    EXPECT_EQ(count_of(kBagList), 1u);
}

TEST_F(GiftBagTest, WithAutosendSavedTheWindowArmsItsTimerAndOnlyHides) {
    // Saved settings that start-up reads.
    ASSERT_TRUE(write_setting("tools", "autosend", "1"));
    ASSERT_TRUE(write_setting("tools", "RoomID", "5096"));
    // A window shown for a moment can flash or take the focus: none may come before the user's click.
    ShowCounter shows(kGiftBagWindowName);
    // Makes and fills the window without any Show event. The autosend captions, room id and
    // 1800000 ms (30 min) timer come from the settings, while the autosend flag itself stays 0.
    apply_saved_task_settings();  // the start-up step
    std::shared_ptr<GiftBagWindow> w = open_gift_bag_window();
    ASSERT_TRUE(w);
    ASSERT_TRUE(wait_filled(*w, kFullTitle));
    EXPECT_FALSE(as_widget(w)->isVisible());
    EXPECT_EQ(shows.count, 0);
    load_gift_bag_window_hidden();  // once loaded, a second load changes nothing
    EXPECT_EQ(open_gift_bag_window(), w);
    EXPECT_EQ(shows.count, 0);
    EXPECT_EQ(w->control(GiftBagRole::autosend_button).caption(), "关闭快过期礼物自动赠送");
    EXPECT_EQ(w->control(GiftBagRole::close_bag_button).caption(), "隐藏界面");
    EXPECT_EQ(g_autosend_room_id.get(), "5096");
    EXPECT_EQ(w->autosend_timer.period(), 1800000);
    EXPECT_EQ(g_autosend_enabled.load(), 0);  // restored, not switched on

    main_window().control(MainRole::gift_bag_button).fire(ControlEvent::Clicked);
    EXPECT_TRUE(as_widget(w)->isVisible());
    EXPECT_EQ(shows.count, 1);
    // With autosend saved, the close button only hides the window: after deferred deletes run, the
    // same window still exists and keeps its timer.
    w->control(GiftBagRole::close_bag_button).fire(ControlEvent::Clicked);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(open_gift_bag_window(), w);
    EXPECT_FALSE(as_widget(w)->isVisible());
    EXPECT_EQ(w->autosend_timer.period(), 1800000);

    main_window().control(MainRole::gift_bag_button).fire(ControlEvent::Clicked);
    EXPECT_TRUE(as_widget(w)->isVisible());
    EXPECT_EQ(view_cells(*w), kFixtureRows);
    // Showing it again reuses the first fill's rows; there is still one bag request.
    EXPECT_EQ(count_of(kBagList), 1u);

    // Closed from its frame: the rows go with it; the button makes the window anew even
    // while the auto-send flag is up.
    g_autosend_enabled.store(1);
    QWidget* view = as_widget(w);
    w.reset();
    // Closing from the frame clears the rows and ends the window even with the flag up. The next
    // click makes a new window with the same timer period and a second bag request.
    EXPECT_TRUE(view->close());
    EXPECT_TRUE(gift_bag_rows().empty());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(open_gift_bag_window(), nullptr);
    std::shared_ptr<GiftBagWindow> again = open_and_fill();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->autosend_timer.period(), 1800000);
    EXPECT_EQ(count_of(kBagList), 2u);
}

// The close button drops the window at once. The widget itself goes when deferred deletes run, as
// the QPointer turning null shows.
TEST_F(GiftBagTest, CloseButtonDestroysAndTheNextClickMakesAFreshWindow) {
    std::shared_ptr<GiftBagWindow> w = open_and_fill();
    ASSERT_TRUE(w);
    QPointer<QWidget> view = as_widget(w);
    w->control(GiftBagRole::close_bag_button).fire(ControlEvent::Clicked);
    EXPECT_EQ(open_gift_bag_window(), nullptr);
    w.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());

    // The new window starts empty and fills itself; a fill held across a close is dropped.
    auto latch = site_->hold(SiteHost::kLiveApi, kBagList);
    main_window().control(MainRole::gift_bag_button).fire(ControlEvent::Clicked);
    std::shared_ptr<GiftBagWindow> fresh = open_gift_bag_window();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(gift_bag_list_view(*fresh)->topLevelItemCount(), 0);
    EXPECT_EQ(fresh->frame().caption(), "礼物背包v2");
    ASSERT_TRUE(latch->wait_arrived(1));
    fresh->control(GiftBagRole::close_bag_button).fire(ControlEvent::Clicked);
    fresh.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    latch->release();
    // The held request is answered (two bag requests in all), but its rows must not reach the
    // shared lists or bring a window back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count_of(kBagList) == 2; }, 10000));
    // Gives a dropped fill time to act if it were going to.
    QTest::qWait(100);
    EXPECT_TRUE(gift_bag_rows().empty());
    EXPECT_EQ(open_gift_bag_window(), nullptr);
}
