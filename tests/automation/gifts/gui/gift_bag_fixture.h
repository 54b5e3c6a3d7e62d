// Shared ground of the gift bag tests: the fake site with the bag, anchor and send replies,
// scripted message and input boxes, and helpers to open the window and wait for its fills.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTreeWidget>

#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/gifts/gift_bag.h"
#include "automation/gifts/gift_send.h"
#include "fakes/fake_site.h"
#include "platform/dialogs.h"
#include "platform/qt_text.h"
#include "platform/ui_thread.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "support/temp_dir.h"
#include "support/gui/views.h"
#include "automation/gifts/gui/gift_bag_view.h"

namespace gift_test {

using fixture::FakeSite;
using fixture::SiteHost;
using fixture::SiteReply;

// Session cookie the sends and the bag request are expected to carry.
constexpr const char* kCookie = "SESSDATA=s1; bili_jct=tok";
constexpr const char* kBagList = "/xlive/web-room/v1/gift/bag_list";
constexpr const char* kSend = "/gift/v2/live/bag_send";
// Anchor lookup for room 5096, scripted by SetUp with anchor_in_room.json.
constexpr const char* kAnchor5096 = "/live_user/v1/UserInfo/get_anchor_in_room?roomid=5096";
// Header attached to every reply scripted through script and script_body.
constexpr const char* kJson = "Content-Type: application/json; charset=utf-8";
// Title after a fill of bag_list.json. 15 is the latiao count of rows 101 and 103 (10 + 5); row
// 105, whose name ends in a blank, is not counted.
constexpr const char* kFullTitle = "礼物背包v2 共有辣条 15 个";

// SetUp scripts the bag, anchor and send replies and resets the session, uid, autosend globals,
// latiao total and rows. It installs the gift bag, enables the main window's button, and routes
// input and message boxes to responders that record each request. TearDown removes those hooks and
// deletes any window still open.
class GiftBagTest : public ::testing::Test {
protected:
    void SetUp() override {
        site_ = std::make_unique<FakeSite>();
        site_->write_hosts_ini(run_.dir().path());
        script(kBagList, "bag_list.json");
        script(kAnchor5096, "anchor_in_room.json");
        script(kSend, "bag_send_ok.json");
        log_box().reset_for_tests();
        replace_session(kCookie, "tok");
        g_uid.set("12345");
        g_autosend_enabled.store(0);
        g_autosend_room_id.clear();
        g_autosend_anchor_uid.clear();
        g_latiao_total.store(0);
        g_gift_bag_rows.clear();
        install_gift_bag();
        main_window().control(MainRole::gift_bag_button).set_enabled(true);
        // Every request is recorded first. Answers come from inputs_ in order: an empty queue or a
        // nullopt entry reports a cancel (false), and any other entry is written to value.
        set_input_box_responder([this](const InputBoxRequest& r, Text& value) {
            inputs_asked_.push_back(r);
            if (inputs_.empty()) return false;
            std::optional<Text> answer = inputs_.front();
            inputs_.pop_front();
            if (answer) value = *answer;
            return answer.has_value();
        });
        // Records each message box and answers with message_answer_, which a test may change
        // before the box appears.
        set_message_box_responder([this](const MessageBoxRequest& r) {
            messages_.push_back(r);
            return message_answer_;
        });
    }
    void TearDown() override {
        // The responders capture this, so they are removed before the fixture goes away.
        set_pump_hook(nullptr);
        set_input_box_responder(nullptr);
        set_message_box_responder(nullptr);
        // A window still open is deleted directly: the shared pointer is dropped first, then the
        // widget itself.
        if (std::shared_ptr<GiftBagWindow> w = open_gift_bag_window()) {
            QWidget* view = as_widget(w);
            w.reset();
            delete view;
        }
        // Runs the pending deleteLater deletions now, so none outlives the test.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void script(const std::string& target, const std::string& fixture_file) {
        site_->script(SiteHost::kLiveApi, target, SiteReply{200, site_->site_fixture(fixture_file), {kJson}});
    }
    void script_body(const std::string& target, const std::string& body) {
        site_->script(SiteHost::kLiveApi, target, SiteReply{200, body, {kJson}});
    }

    // Opens the window with the main window's button and waits for its own fill.
    std::shared_ptr<GiftBagWindow> open_and_fill(const Text& title = kFullTitle) {
        main_window().control(MainRole::gift_bag_button).fire(ControlEvent::Clicked);
        std::shared_ptr<GiftBagWindow> w = open_gift_bag_window();
        EXPECT_TRUE(w);
        if (w) {
            EXPECT_TRUE(wait_filled(*w, title));
        }
        return w;
    }
    // Waits until the window shows the title and its view the rows of the lists.
    static bool wait_filled(GiftBagWindow& w, const Text& title) {
        // Requires the title as well as the row count. An empty window before its fill already has
        // a view with zero rows matching zero stored rows.
        return QTest::qWaitFor(
            [&] {
                return w.frame().caption() == title && gift_bag_list_view(w) &&
                       static_cast<std::size_t>(gift_bag_list_view(w)->topLevelItemCount()) == gift_bag_rows().size();
            },
            10000);
    }

    // Requests to the live API host, targets only.
    std::vector<std::string> targets() const {
        // Targets of the journalled requests, in journal order.
        std::vector<std::string> out;
        for (const fixture::SiteRequest& r : site_->journal()) out.push_back(r.request.target());
        return out;
    }
    // How often one target was requested. After the window's own fill plus one refresh, kBagList
    // gives 2.
    std::size_t count_of(const std::string& target) const {
        std::size_t n = 0;
        for (const std::string& t : targets()) n += t == target;
        return n;
    }

    // The log's lines after the design text, without their stamps.
    static std::vector<Text> log_lines() {
        // Cuts the design text off by its length and splits on CRLF. Each line is trimmed after
        // the first "]  " that ends its stamp; a line without one is kept whole.
        std::vector<Text> lines;
        for (const Text& line : split_text(log_box().text().substr(std::strlen(LogBox::kDesignText)), "\r\n")) {
            const std::size_t end = line.find("]  ");
            lines.push_back(end == Text::npos ? line : line.substr(end + 3));
        }
        return lines;
    }

    // The cells of the view's rows, as GBK.
    static std::vector<std::vector<Text>> view_cells(GiftBagWindow& w) {
        // Each top-level item's text in every column, converted from QString to GBK Text, so rows
        // compare directly with expected tables. A missing view gives no rows.
        std::vector<std::vector<Text>> rows;
        QTreeWidget* list = gift_bag_list_view(w);
        for (int i = 0; list && i < list->topLevelItemCount(); ++i) {
            std::vector<Text> cells;
            for (int c = 0; c < list->columnCount(); ++c) cells.push_back(from_qstring(list->topLevelItem(i)->text(c)));
            rows.push_back(cells);
        }
        return rows;
    }

    ScopedRunDir run_;
    std::unique_ptr<FakeSite> site_;
    // Answers for input boxes, taken from the front one per box.
    std::deque<std::optional<Text>> inputs_;  // nullopt cancels
    std::vector<InputBoxRequest> inputs_asked_;
    std::vector<MessageBoxRequest> messages_;
    // Answer every message box gets unless a test changes it.
    int message_answer_ = kMessageOk;
};

}  // namespace gift_test
