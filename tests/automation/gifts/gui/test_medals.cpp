// The medal window against the fake site: the list, wearing, odd replies, one instance and
// a reset made while a fetch is out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "automation/gifts/medal_window.h"
#include "platform/ui_thread.h"
#include "fakes/fake_site.h"
#include "platform/qt_text.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/window_registry.h"
#include "support/temp_dir.h"
#include "web/json_text.h"
#include "support/gui/views.h"
#include "shell/gui/window_display.h"
#include "automation/gifts/gui/medal_window_view.h"

using fixture::FakeSite;
using fixture::SiteHost;
using fixture::SiteReply;
using Rows = std::vector<ListRows::Row>;

namespace {

// Session set in SetUp by replace_session; targets() requires every request to carry exactly this
// cookie.
const char* const kCookie = "SESSDATA=s1; bili_jct=tok";
// The only list request the window makes; the first fetch and every refresh ask for it.
const char* const kListTarget = "/i/api/medal?page=1&pageSize=25";
const char* const kJson = "Content-Type: application/json; charset=utf-8";

// The rows medal_list.json yields, by column: id, name, level, two bracketed ratios, anchor name,
// receive time and the wear mark. The second medal's status is 1, shown as √.
const Rows kTwoMedals = {
    {"501", "岚舟", "5", "（20/500）", "（300/700）", "主播甲", "2019-08-01 10:20:30", ""},
    {"502", "喵喵", "12", "（0/1200）", "（4200/5000）", "猫猫头", "2019-09-15 08:00:01", "√"},
};

std::vector<Text> column_of(const Rows& rows, std::size_t column) {
    std::vector<Text> out;
    for (const auto& row : rows) out.push_back(row[column]);
    return out;
}

// Each test gets a fresh run directory holding the fake site's hosts file, a session, an empty log
// box and the medal window installed. fetches_ is the number of ended medal fetches the test
// expects.
class MedalTest : public ::testing::Test {
protected:
    void SetUp() override {
        site_.write_hosts_ini(run_.dir().path());
        replace_session(kCookie, "tok");
        log_box().reset_for_tests();
        install_medals();
        // The ended count at the start, so wait_fetches counts only the fetches this test starts.
        fetches_ = finished_medal_fetches();
    }
    void TearDown() override {
        // Every fetch the test started must have ended, and the log box must still hold its
        // designed text.
        close();
        EXPECT_TRUE(wait_fetches(0)) << "a fetch is still out";
        EXPECT_EQ(log_box().text(), LogBox::kDesignText);  // the medal window never logs
    }

    // Each fixture becomes one reply to the list target, served in order, so a second fetch gets
    // the second file.
    void script_list(const std::vector<std::string>& fixtures) {
        std::vector<SiteReply> replies;
        for (const std::string& f : fixtures) replies.push_back(SiteReply{200, site_.site_fixture(f), {kJson}});
        site_.script(SiteHost::kLiveApi, kListTarget, replies);
    }
    // Waits until every fetch started so far (plus more) has ended.
    bool wait_fetches(std::size_t more) {
        // The wanted total grows first, then the wait needs the ended count to reach it; open()
        // and each refresh add one.
        fetches_ += more;
        return QTest::qWaitFor([&] { return finished_medal_fetches() >= fetches_; }, 10000);
    }
    // Loads the window by name, waits for its creation fetch and returns the model. A load on an
    // open window starts no fetch, so open() only suits a closed one.
    std::shared_ptr<MedalWindow> open() {
        EXPECT_TRUE(load_window("MedalWindow"));
        EXPECT_TRUE(wait_fetches(1));
        return open_medal_window();
    }
    static void close() {
        if (QWidget* w = open_widget("MedalWindow")) w->close();
        // Delivers deferred deletes now, so the closed window is gone before the caller goes on.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Found by object name, the same names the layout checks use.
    static QTreeWidget* tree(MedalWindow& w) { return as_widget(w)->findChild<QTreeWidget*>("medal_list"); }
    static QPushButton* button(MedalWindow& w, const char* role) { return as_widget(w)->findChild<QPushButton*>(role); }

    // The rows as the model holds them and as the widget shows them (once it caught up).
    static void expect_rows(MedalWindow& w, const Rows& expected) {
        EXPECT_EQ(w.rows().rows(), expected);
        QTreeWidget* t = tree(w);
        // The tree catches up after the model, so its row count is waited for before any cell is
        // read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return t->topLevelItemCount() == static_cast<int>(expected.size()); }, 5000));
        for (std::size_t r = 0; r < expected.size(); ++r)
            for (std::size_t c = 0; c < kMedalColumnCount; ++c)
                EXPECT_EQ(from_qstring(t->topLevelItem(static_cast<int>(r))->text(static_cast<int>(c))), expected[r][c])
                    << "row " << r + 1 << " column " << c;
    }
    // The lists hold the values as read; the rows show them.
    static void expect_lists(const Rows& expected) {
        // A copy of the global medal lists as the last completed fetch left them.
        MedalRows m = g_medal_rows.get();
        // The five lists that map one to one onto a shown column. The other five feed the ratio
        // and wear columns, so only their lengths are checked.
        const RowList MedalRows::*lists[] = {&MedalRows::medal_ids, &MedalRows::medal_names, &MedalRows::medal_levels,
                                             &MedalRows::medal_target_names, &MedalRows::medal_receive_times};
        const std::size_t columns[] = {0, 1, 2, 5, 6};
        for (std::size_t i = 0; i < 5; ++i) {
            std::vector<Text> shown;
            // Each stored value is compared through json_value_text, the same text its row shows.
            for (const Text& value : (m.*lists[i]).items()) shown.push_back(json_value_text(value));
            EXPECT_EQ(shown, column_of(expected, columns[i])) << i;
        }
        // These still need one entry per row even when a medal lacks the key, which keeps the
        // lists aligned by row.
        for (const RowList* l : {&m.medal_intimacy, &m.medal_next_intimacy, &m.medal_status, &m.medal_day_limits,
                                 &m.medal_today_feeds})
            EXPECT_EQ(l->size(), expected.size());
    }
    // Clicks the centre of the row's rectangle. The row here counts from 0, while selected_row()
    // counts from 1 and uses 0 for no row.
    static void click_row(MedalWindow& w, int row) {
        QTreeWidget* t = tree(w);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->topLevelItem(row)).center());
    }
    static void click_empty_space(MedalWindow& w) {
        QTreeWidget* t = tree(w);
        // A point 5 pixels above the viewport's bottom, below the few rows these tests load.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, QPoint(20, t->viewport()->height() - 5));
    }
    // Lists the request targets in order, checking that each went to the live API host as a GET
    // with the session cookie.
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const fixture::SiteRequest& r : site_.journal()) {
            EXPECT_EQ(r.host, SiteHost::kLiveApi);
            EXPECT_EQ(r.request.method(), "GET");
            EXPECT_EQ(r.request.header("Cookie"), kCookie);
            out.push_back(r.request.target());
        }
        return out;
    }

    // The run directory the fake site's hosts file is written into.
    ScopedRunDir run_;
    FakeSite site_;
    // Ended fetches the test waits for; only wait_fetches raises it.
    std::size_t fetches_ = 0;
};

}  // namespace

TEST_F(MedalTest, ListsEachMedalInItsRowAndRefreshGivesTheSameRows) {
    script_list({"medal_list.json"});
    auto w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(targets(), std::vector<std::string>{kListTarget});
    expect_rows(*w, kTwoMedals);
    expect_lists(kTwoMedals);
    MedalRows m = g_medal_rows.get();
    EXPECT_EQ(m.medal_intimacy.items(), (std::vector<Text>{"300", "4200"}));  // not inside next_intimacy
    EXPECT_EQ(m.medal_status.items(), (std::vector<Text>{"0", "1"}));        // not master_status
    EXPECT_NE(g_medal_reply.get().find("\"medal_name\":\"喵喵\""), Text::npos);  // kept, in GBK
    // After the fetch, refresh is enabled and wear stays disabled until a row is picked.
    EXPECT_TRUE(w->control(MedalRole::medal_refresh_button).enabled());
    EXPECT_FALSE(w->control(MedalRole::medal_wear_button).enabled());

    // The window as designed.
    QWidget* view = as_widget(w);
    EXPECT_EQ(from_qstring(view->windowTitle()), "勋章操作v2");
    EXPECT_EQ(view->size(), QSize(783, 401));
    QTreeWidget* t = tree(*w);
    EXPECT_EQ(t->geometry(), QRect(0, 0, 777, 336));
    const std::pair<Text, int> columns[] = {{"ID", 50},       {"勋章名", 70},  {"勋章等级", 70}, {"今日亲密度", 130},
                                            {"亲密度", 130}, {"主播昵称", 100}, {"获取时间", 160}, {"佩戴状态", 64}};
    ASSERT_EQ(t->columnCount(), 8);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(from_qstring(t->headerItem()->text(c)), columns[c].first);
        EXPECT_EQ(t->columnWidth(c), columns[c].second);
    }
    EXPECT_EQ(button(*w, "medal_refresh_button")->geometry(), QRect(0, 336, 120, 39));
    EXPECT_EQ(from_qstring(button(*w, "medal_refresh_button")->text()), "刷新显示");
    EXPECT_EQ(button(*w, "medal_wear_button")->geometry(), QRect(120, 336, 120, 40));
    EXPECT_FALSE(button(*w, "medal_wear_button")->isEnabled());

    // Every list starts empty again, so a second fetch does not add to the first.
    QTest::mouseClick(button(*w, "medal_refresh_button"), Qt::LeftButton);
    // The refresh is exactly one more fetch.
    ASSERT_TRUE(wait_fetches(1));
    EXPECT_EQ(targets(), (std::vector<std::string>{kListTarget, kListTarget}));
    expect_rows(*w, kTwoMedals);
    expect_lists(kTwoMedals);
}

TEST_F(MedalTest, PressingARowEnablesWearAndEmptySpaceDisablesIt) {
    script_list({"medal_list.json"});
    auto w = open();
    expect_rows(*w, kTwoMedals);
    click_row(*w, 1);
    EXPECT_EQ(w->rows().selected_row(), 2u);
    EXPECT_TRUE(w->control(MedalRole::medal_wear_button).enabled());
    click_empty_space(*w);
    EXPECT_EQ(w->rows().selected_row(), 0u);
    EXPECT_FALSE(w->control(MedalRole::medal_wear_button).enabled());
    click_row(*w, 0);
    EXPECT_EQ(w->rows().selected_row(), 1u);
    // Checks the Qt button as well as the model's control.
    EXPECT_TRUE(button(*w, "medal_wear_button")->isEnabled());
}

TEST_F(MedalTest, WearingSendsTheSelectedIdIgnoresTheReplyAndRefreshes) {
    // What medal_list_first_worn.json yields: the same two medals, with the mark moved to 501.
    const Rows first_worn = {
        {"501", "岚舟", "5", "（20/500）", "（300/700）", "主播甲", "2019-08-01 10:20:30", "√"},
        {"502", "喵喵", "12", "（0/1200）", "（4200/5000）", "猫猫头", "2019-09-15 08:00:01", ""},
    };
    // The id travels in the query, and every request body is checked to be empty below.
    const std::string wear = "/i/ajaxWearFansMedal?medal_id=501";
    // Whatever the wear reply is, even with no route at all, the outcome is the same: a list
    // refresh.
    const struct {
        const char* name;
        bool scripted;
        SiteReply reply;
    } cases[] = {
        {"worn", true, {200, "{\"code\":0,\"msg\":\"佩戴成功\",\"data\":[]}", {kJson}}},
        {"refused", true, {200, "{\"code\":-400,\"msg\":\"勋章不存在\"}", {kJson}}},
        {"server error", true, {500, "", {}}},
        {"unknown route", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site_.clear_journal();
        // The opening fetch gets the first reply and the refresh after the wear gets the second.
        script_list({"medal_list.json", "medal_list_first_worn.json"});
        // The unknown-route case leaves the wear target unscripted.
        if (c.scripted) site_.script(SiteHost::kLiveApi, wear, c.reply);
        auto w = open();
        expect_rows(*w, kTwoMedals);
        // Selects medal 501, the id the wear request must carry.
        click_row(*w, 0);
        QTest::mouseClick(button(*w, "medal_wear_button"), Qt::LeftButton);
        // Only the refresh after the wear is a fetch to wait for.
        ASSERT_TRUE(wait_fetches(1));
        EXPECT_EQ(targets(), (std::vector<std::string>{kListTarget, wear, kListTarget}));
        for (const auto& r : site_.journal()) EXPECT_EQ(r.request.body, "");
        expect_rows(*w, first_worn);
        expect_lists(first_worn);
        // The refresh leaves no row selected.
        EXPECT_EQ(w->rows().selected_row(), 0u);
        // The button keeps its state over the reset; with no row selected it only refreshes.
        ASSERT_TRUE(w->control(MedalRole::medal_wear_button).enabled());
        // With nothing selected, the click sends no wear request and only fetches the list again.
        QTest::mouseClick(button(*w, "medal_wear_button"), Qt::LeftButton);
        ASSERT_TRUE(wait_fetches(1));
        EXPECT_EQ(targets(), (std::vector<std::string>{kListTarget, wear, kListTarget, kListTarget}));
        // Closes before the next case, so open() loads a fresh window.
        close();
    }
}

// A wear click served inside the wear's own request would wear and reset again.
TEST_F(MedalTest, AWearClickServedDuringTheWearDoesNothing) {
    const std::string wear = "/i/ajaxWearFansMedal?medal_id=501";
    script_list({"medal_list.json", "medal_list_first_worn.json"});
    site_.script(SiteHost::kLiveApi, wear, SiteReply{200, "{\"code\":0}", {kJson}});
    auto w = open();
    expect_rows(*w, kTwoMedals);
    click_row(*w, 0);
    int pumps = 0;
    set_pump_hook([&] {
        // The first pump comes while the wear request is out; a click served there must send
        // neither a second wear nor a second refresh.
        if (pumps++ == 0) QTest::mouseClick(button(*w, "medal_wear_button"), Qt::LeftButton);
    });
    QTest::mouseClick(button(*w, "medal_wear_button"), Qt::LeftButton);
    set_pump_hook(nullptr);
    // Proves the inner click was made, so the single wear below is not due to a missing click.
    EXPECT_GT(pumps, 0);
    ASSERT_TRUE(wait_fetches(1));
    EXPECT_EQ(targets(), (std::vector<std::string>{kListTarget, wear, kListTarget}));
}

TEST_F(MedalTest, AnIdThatIsNotANumberIsNeverSent) {
    // The id is a string holding query characters, and the medal ends with a comma before its
    // brace.
    site_.script(SiteHost::kLiveApi, kListTarget,
                 SiteReply{200, "{\"data\":{\"fansMedalList\":[{\"medal_id\":\"1&uid=2#x\",\"level\":3,\"status\":1,}]}}", {}});
    auto w = open();
    // The id column shows the raw quoted value; a ratio with neither value shows only its brackets
    // and slash.
    expect_rows(*w, Rows{{"\"1&uid=2#x\"", "", "3", "（/）", "（/）", "", "", "√"}});
    click_row(*w, 0);
    QTest::mouseClick(button(*w, "medal_wear_button"), Qt::LeftButton);
    ASSERT_TRUE(wait_fetches(1));
    // The click sends no wear request for this id, only the refresh.
    EXPECT_EQ(targets(), (std::vector<std::string>{kListTarget, kListTarget}));
}

TEST_F(MedalTest, OddRepliesKeepEveryMedalInItsOwnRow) {
    // Uneven medals leave only their missing cells empty, and later values stay in their own row.
    // An expired session or a non-JSON body gives no rows. A reply cut inside a string keeps what
    // came before the cut. Keys outside the medal objects fill nothing, and braces inside a string
    // are only text.
    const struct {
        const char* name;
        std::string body;
        Rows rows;
    } cases[] = {
        {"keys missing from some medals",
         site_.site_fixture("medal_list_uneven.json"),
         {{"501", "岚乗", "5", "（20/500）", "（300/700）", "主播甲", "2019-08-01 10:20:30", ""},
          {"502", "", "12", "（0/1200）", "（/5000）", "猫猫头", "2019-09-15 08:00:01", ""},
          {"503", "新人", "1", "（/）", "（1/201）", "小号", "2020-01-02 03:04:05", "√"}}},
        {"expired session", site_.site_fixture("medal_list_expired.json"), {}},
        {"cut short", "{\"data\":{\"fansMedalList\":[{\"medal_id\":9,\"level\":3,\"medal_name\":\"截", {{"9", "", "3", "（/）", "（/）", "", "", ""}}},
        {"keys outside the medals", "{\"status\":1,\"level\":2,\"list\":[{\"medal_id\":7,\"target_name\":\"}{\\\"x\",\"status\":0,}]}",
         {{"7", "", "", "（/）", "（/）", "}{\"x", "", ""}}},
        // Escapes decoded, a number sent as a string, the last member of a medal.
        {"the site's JSON", site_.site_fixture("medal_list_escaped.json"),
         {{"503", "岚舟", "3", "（49/2000）", "（149/500）", "主播\"乙\"", "2020-01-02 03:04:05", "√"}}},
        {"not json", "<html>502 Bad Gateway</html>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site_.script(SiteHost::kLiveApi, kListTarget, SiteReply{200, c.body, {kJson}});
        auto w = open();
        expect_rows(*w, c.rows);
        expect_lists(c.rows);
        // Whatever the reply, refresh is enabled again once the fetch ends.
        EXPECT_TRUE(w->control(MedalRole::medal_refresh_button).enabled());
        close();
    }
}

TEST_F(MedalTest, TheWindowOpensOnceAndEachCreationFetches) {
    script_list({"medal_list.json"});
    auto first = open();
    ASSERT_TRUE(load_window("MedalWindow"));  // raises the open one: no new window, no fetch
    EXPECT_EQ(open_medal_window(), first);
    // Gives a stray fetch time to reach the site before the journal is counted.
    QTest::qWait(100);
    EXPECT_EQ(site_.journal_size(), 1u);
    expect_rows(*first, kTwoMedals);

    close();
    // Once closed, the window is no longer registered as open.
    EXPECT_FALSE(open_medal_window());
    auto second = open();
    // A new window object, whose creation made the second request.
    EXPECT_NE(second, first);
    EXPECT_EQ(site_.journal_size(), 2u);
    expect_rows(*second, kTwoMedals);
    expect_lists(kTwoMedals);
}

TEST_F(MedalTest, AReloadDuringAFetchRetiresIt) {
    script_list({"medal_list.json"});
    // Holds every list request at the fake site until release, so the first fetch is still out
    // when its window closes.
    auto latch = site_.hold(SiteHost::kLiveApi, kListTarget);
    ASSERT_TRUE(load_window("MedalWindow"));
    auto first = open_medal_window();
    ASSERT_TRUE(latch->wait_arrived(1));
    // Refresh is disabled while a fetch is out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->control(MedalRole::medal_refresh_button).enabled(); }, 5000));

    // The held fetch keeps running; both requests arrive and both end after release.
    close();
    ASSERT_TRUE(load_window("MedalWindow"));
    auto second = open_medal_window();
    ASSERT_TRUE(latch->wait_arrived(2));
    latch->release();
    ASSERT_TRUE(wait_fetches(2));

    // Only the latest reset's fetch fills the lists: two medals, not four.
    expect_rows(*second, kTwoMedals);
    expect_lists(kTwoMedals);
    EXPECT_TRUE(second->control(MedalRole::medal_refresh_button).enabled());
    // The first window's model stays empty and its refresh stays disabled, since its fetch no
    // longer fills anything.
    EXPECT_EQ(first->rows().row_count(), 0u);
    EXPECT_FALSE(first->control(MedalRole::medal_refresh_button).enabled());
}
