/*
 * Tests the about window and what hangs off it (the sponsor list, the changelog, the follow
 * button) and the main window's survey and web-link buttons, against a fake site, a fake maker
 * server and a fake clock. SetUp writes a hosts file that points at both fakes, installs the about
 * windows and sets a session cookie and token. It also records every opened address and every
 * message box into events, so tests compare an ordered list of side effects. Requests are checked
 * through each fake's journal, and TearDown closes and destroys any open window so each test
 * starts with none.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <openssl/sha.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ini.h"
#include "fakes/fake_maker.h"
#include "fakes/fake_site.h"
#include "platform/dialogs.h"
#include "platform/qt_text.h"
#include "platform/url_opener.h"
#include "platform/gui/widgets.h"
#include "platform/ui_thread.h"
#include "shell/gui/about_windows.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/sponsor_list.h"
#include "shell/window_registry.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "shell/gui/window_display.h"

using fixture::FakeMaker;
using fixture::FakeSite;
using fixture::Action;
using fixture::MakerHost;
using fixture::SiteHost;
using fixture::SiteReply;

namespace {
const char* const kCookie = "SESSDATA=s1; bili_jct=tok";
const char* const kSurveyPage = "https://survey.test/q?id=7";
const char* const kThanks = "[关注] 感谢关注 - Orvel青禾 UID:73510864";

// Reads a fixture from the maker folder under the test data as raw bytes; a failed read is
// reported with its name and yields an empty string.
std::string maker_file(const std::string& name) {
    std::string bytes;
    EXPECT_TRUE(read_file_bytes(std::string(LANZHOU_TEST_DATA) + "/maker/" + name, bytes)) << name;
    return bytes;
}

class AboutWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The extra [hosts] section added after the fake site's lines supplies the survey page
        // address that the survey test expects to be opened.
        maker.write_hosts_ini(run.dir().path(),
                              site.hosts_ini() + "\n[hosts]\nsurvey_page=" + std::string(kSurveyPage) + "\n");
        install_about_windows();
        log_box().reset_for_tests();
        replace_session(kCookie, "tok");
        set_url_opener_for_tests([this](const Text& url) { events.push_back("open " + url); });
        set_message_box_responder([this](const MessageBoxRequest& r) {
            events.push_back("box " + r.caption + " " + r.text);
            // Every message box in these tests must be a plain OK box; answering OK lets the code
            // go on as it would after a user's click.
            EXPECT_EQ(r.buttons, MessageButtons::Ok);
            return kMessageOk;
        });
    }
    void TearDown() override {
        // Closing only schedules deletion; sending the posted DeferredDelete events destroys the
        // widgets now, so the window accessors read null in the next test.
        for (const char* name : {"AboutWindow", "SponsorListWindow", "ChangelogWindow"})
            if (QWidget* w = open_widget(name)) w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        set_url_opener_for_tests(nullptr);
        set_message_box_responder(nullptr);
        replace_session("", "");
    }

    static void click(ControlRole role) { main_window().control(role).fire(ControlEvent::Clicked); }
    // Matches the text followed by the log's CRLF line end, so a line that merely starts with the
    // text does not count.
    static bool logged(const Text& line) { return log_box().text().find(line + "\r\n") != Text::npos; }

    // The sponsor window's rows as shown, each row's four cells joined by "|".
    static std::vector<Text> shown_rows() {
        std::vector<Text> rows;
        // Gives no rows when the sponsor window or its tree is gone, so waiting for an empty list
        // also works while the window is closed.
        QTreeWidget* list = sponsor_list_window() ? sponsor_list_window()->sponsor_list.data() : nullptr;
        if (!list) return rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            Text row;
            // The separator is added only before columns 1 to 3; for example, cells 2019.9.1, 10,
            // 小明 and 加油 give "2019.9.1|10|小明|加油".
            for (int c = 0; c < 4; ++c) row += (c ? "|" : "") + from_qstring(list->topLevelItem(i)->text(c));
            rows.push_back(row);
        }
        return rows;
    }
    static Text shown_title() {
        QWidget* w = open_widget("SponsorListWindow");
        // "(closed)" keeps a closed window apart from an open one whose title is empty.
        return w ? from_qstring(w->windowTitle()) : Text("(closed)");
    }
    static bool wait_shown(const std::vector<Text>& rows, const Text& title) {
        // The fill arrives asynchronously, so rows and title are polled together for up to ten
        // seconds until both match at once.
        return QTest::qWaitFor([&] { return shown_rows() == rows && shown_title() == title; }, 10000);
    }
    void expect_maker_get(std::size_t index, MakerHost host, const std::string& target) {
        // Checks the index-th request the maker received, including that it carried no Cookie
        // header, so the session cookie never goes to the maker hosts.
        std::vector<fixture::MakerRequest> journal = maker.journal();
        ASSERT_GT(journal.size(), index);
        EXPECT_EQ(journal[index].host, host);
        EXPECT_EQ(journal[index].request.request_line(), "GET " + target + " HTTP/1.1");
        EXPECT_FALSE(journal[index].request.has_header("Cookie"));
    }

    ScopedFakeClock clock;
    // The run directory lives as long as the test, and SetUp writes the hosts file into it before
    // anything reads it.
    ScopedRunDir run;
    FakeSite site;
    FakeMaker maker;
    std::vector<Text> events;
};
}  // namespace

TEST_F(AboutWindowsTest, AboutWindowIsSingleAndItsButtonsDoWhatTheySay) {
    click(MainRole::about_button);
    click(MainRole::about_button);
    QWidget* view = open_widget("AboutWindow");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(about_window(), nullptr);
    EXPECT_EQ(about_window()->view.data(), view);
    EXPECT_EQ(view->findChildren<QPushButton*>().size(), 4);  // a second click made no second window
    EXPECT_EQ(from_qstring(view->windowTitle()), "关于v2");
    EXPECT_EQ(view->size(), QSize(597, 399));

    // The server-status button cannot be pressed, by the model nor by the mouse.
    AboutWindow& w = *about_window();
    EXPECT_FALSE(w.server_status_button.enabled());
    auto* status = view->findChild<QPushButton*>("server_status_button");
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->isEnabled());
    // A click on a disabled button must cause nothing; the events check below would show any open
    // or message box it set off.
    QTest::mouseClick(status, Qt::LeftButton);

    // The details link opens the maker's first host's root page.
    w.details_link.fire(ControlEvent::LeftPressed);
    EXPECT_EQ(events, std::vector<Text>{"open " + maker.base_url(MakerHost::kFirst) + "/"});

    // The donate window is modal: it runs its own loop until closed.
    Text donate_title;
    // A zero-delay timer fires inside the modal loop that fire() starts; it records the modal's
    // title and closes the modal, which ends the loop and lets fire() return.
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            donate_title = from_qstring(modal->windowTitle());
            modal->close();
        }
    });
    w.donate_button.fire(ControlEvent::Clicked);
    EXPECT_EQ(donate_title, "赞助");
    // None of these buttons sent a request to either fake.
    EXPECT_TRUE(site.journal().empty());
    EXPECT_TRUE(maker.journal().empty());
}

TEST_F(AboutWindowsTest, FollowPostsTheFormWithTheTokenAndThanksWhateverTheReply) {
    // Two scripted replies, a success and then an error code; the third click meets the
    // dropped-connection action set further down.
    site.script(SiteHost::kMainApi, "/x/relation/modify",
                {SiteReply{200, R"({"code":0})", {}}, SiteReply{200, R"({"code":-101,"message":"x"})", {}}});
    click(MainRole::about_button);
    ASSERT_NE(about_window(), nullptr);
    about_window()->follow_button.fire(ControlEvent::Clicked);

    std::vector<fixture::SiteRequest> journal = site.journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].host, SiteHost::kMainApi);
    EXPECT_EQ(journal[0].request.request_line(), "POST /x/relation/modify HTTP/1.1");
    // The form's csrf field carries the token given to replace_session, while the Cookie header
    // carries the whole session cookie.
    EXPECT_EQ(journal[0].request.body, "fid=73510864&act=1&re_src=11&jsonp=jsonp&csrf=tok");
    EXPECT_EQ(journal[0].request.header("Cookie"), kCookie);
    EXPECT_EQ(journal[0].request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(logged(kThanks));

    // An expired session, then a connection closed without a reply: the thanks line all the same.
    log_box().reset_for_tests();
    about_window()->follow_button.fire(ControlEvent::Clicked);
    EXPECT_TRUE(logged(kThanks));
    log_box().reset_for_tests();
    // kCloseWithoutReply makes the fake close the connection with no response, which is the
    // network-failure case.
    Action dropped;
    dropped.kind = Action::kCloseWithoutReply;
    site.server(SiteHost::kMainApi).on("/x/relation/modify", dropped);
    about_window()->follow_button.fire(ControlEvent::Clicked);
    EXPECT_TRUE(logged(kThanks));
    EXPECT_EQ(log_box().text().find("tok"), Text::npos);  // the token never goes into the log
}

// A click served inside the follow's own post would post again.
TEST_F(AboutWindowsTest, AFollowClickServedDuringTheFollowDoesNothing) {
    site.script(SiteHost::kMainApi, "/x/relation/modify", {SiteReply{200, R"({"code":0})", {}}});
    click(MainRole::about_button);
    ASSERT_NE(about_window(), nullptr);
    int pumps = 0;
    // The pump hook runs while the follow's request is waiting; firing the button from its first
    // call re-enters the handler mid-post, and the counter keeps later calls from firing again.
    set_pump_hook([&pumps] {
        if (pumps++ == 0) about_window()->follow_button.fire(ControlEvent::Clicked);
    });
    about_window()->follow_button.fire(ControlEvent::Clicked);
    set_pump_hook(nullptr);
    // A positive count proves the nested click was delivered, so a journal of one means the click
    // was ignored rather than never tried.
    EXPECT_GT(pumps, 0);
    EXPECT_EQ(site.journal().size(), 1u);

    // Once it has returned, the next click follows again.
    about_window()->follow_button.fire(ControlEvent::Clicked);
    EXPECT_EQ(site.journal().size(), 2u);
}

TEST_F(AboutWindowsTest, SponsorListFillsFromTheSecondHostAndRefreshesFromTheFirst) {
    // Different files on the two hosts show which host a fill came from.
    maker.set_file(MakerHost::kSecond, fixture::kSponsorFile, maker_file("donate.txt"));
    maker.set_file(MakerHost::kFirst, fixture::kSponsorFile, maker_file("donate_refreshed.txt"));
    click(MainRole::about_button);
    ASSERT_NE(about_window(), nullptr);
    about_window()->sponsor_list_button.fire(ControlEvent::Clicked);
    QWidget* view = open_widget("SponsorListWindow");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->size(), QSize(670, 391));

    // Two records (億 carries a "|" trail byte in GBK), a record without an amount left out,
    // no row for the line end after the last "/-/".
    ASSERT_TRUE(wait_shown({"2019.9.1|10|小明|加油", "2019.9.2|2.5元|億万|支持"}, "总计：12.5"))
        << shown_title();
    // The title total of 12.5 is 10 plus 2.5, with the 元 after the second amount not counted.
    EXPECT_EQ(sponsor_rows().nickname.at(2), "億万");
    expect_maker_get(0, MakerHost::kSecond, "/vl/donate.txt");

    // A second click raises the open window: no second fetch.
    about_window()->sponsor_list_button.fire(ControlEvent::Clicked);
    EXPECT_EQ(open_widget("SponsorListWindow"), view);
    // The journal still holds one request, so raising the window fetched nothing.
    EXPECT_EQ(maker.journal_size(), 1u);

    // Refresh: from the first host over TLS, summed from zero; markup stays plain text.
    sponsor_list_window()->refresh_button.fire(ControlEvent::Clicked);
    // The total 0.1 plus 1000000 is 1000000.1, which the title shows as 1e+06, a short form
    // keeping six significant digits.
    ASSERT_TRUE(wait_shown({"2019.9.3|0.1|<b>阿青</b>|", "2019.9.4||路人|无金额", "2019.9.5|1000000|大佬|多谢"},
                           "总计：1e+06"))
        << shown_title();
    expect_maker_get(1, MakerHost::kFirst, "/vl/donate.txt");

    // The first host unreachable: the list ends empty, the title keeps the last total.
    maker.take_down(MakerHost::kFirst);
    sponsor_list_window()->refresh_button.fire(ControlEvent::Clicked);
    ASSERT_TRUE(wait_shown({}, "总计：1e+06"));
    // The shared sponsor text is emptied as well, so a window opened later does not show the old
    // records.
    EXPECT_EQ(g_sponsor_list_text.get(), "");

    // Closed and opened again: the design title until the new fill lands.
    view->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(sponsor_list_window(), nullptr);
    // An empty file on the second host makes the new fill produce no rows, so the wait sees the
    // design title 总计： with nothing after it.
    maker.set_file(MakerHost::kSecond, fixture::kSponsorFile, "");
    ASSERT_TRUE(load_window("SponsorListWindow"));
    ASSERT_TRUE(wait_shown({}, "总计："));
}

TEST_F(AboutWindowsTest, WebLinkOpensOnlyAWebAddressReadFromTheSecondHost) {
    // Each case pairs the body of the web-address file with the opens it must cause: a single line
    // holding a lower-case http or https address with no inner blanks, with leading blanks and the
    // trailing line end stripped.
    const struct {
        std::string body;
        std::vector<Text> opened;
    } cases[] = {
        {"https://example.org/52?x=1", {"open https://example.org/52?x=1"}},
        {"http://example.org/\r\n", {"open http://example.org/"}},  // the file's line end is no part of it
        {" \thttps://a\r\n", {"open https://a"}},
        {"HTTP://a", {}},  // the scheme as written: lower case
        {"http://a b", {}},
        {"ftp://a", {}},
        {"file:///etc/passwd", {}},
        {"javascript:alert(1)", {}},
        {"calc.exe", {}},
        {"https://example.org/\r\nhttps://other.example/", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        events.clear();
        maker.clear_journal();
        maker.set_file(MakerHost::kSecond, fixture::kWebAddressFile, c.body);
        click(MainRole::web_link_button);
        EXPECT_EQ(events, c.opened);
        // The journal is cleared in each case, so index 0 is this click's fetch, which shows the
        // file is read fresh from the second host every time.
        expect_maker_get(0, MakerHost::kSecond, "/vl/52web.txt");
    }
    events.clear();
    maker.take_down(MakerHost::kSecond);
    click(MainRole::web_link_button);
    // With the host down, the failed fetch opens nothing and shows no message box.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(log_box().text(), Text(LogBox::kDesignText));  // nothing is logged
}

TEST_F(AboutWindowsTest, MakerFilesPastTheirCeilingAreFailedFetches) {
    // Both would be used whole without the 1 MiB ceiling: an address, well-formed records.
    const std::size_t two_mib = std::size_t{2} << 20;
    maker.set_file(MakerHost::kSecond, fixture::kWebAddressFile, "https://example.org/" + std::string(two_mib, ' '));
    click(MainRole::web_link_button);
    EXPECT_TRUE(events.empty());

    std::string records;
    while (records.size() < two_mib) records += "2019.9.1|10|a|b/-/";
    maker.set_file(MakerHost::kSecond, fixture::kSponsorFile, records);
    ASSERT_TRUE(load_window("SponsorListWindow"));
    // A fill past the ceiling counts as a failed fetch: the shared text stays empty and the window
    // keeps its design title.
    EXPECT_EQ(g_sponsor_list_text.get(), "");
    ASSERT_TRUE(wait_shown({}, "总计："));
}

TEST_F(AboutWindowsTest, SurveyShowsItsMessageThenOpensTheSurveyPage) {
    click(MainRole::survey_button);
    // The box comes first and the page opens only after it is answered, with no request to either
    // fake.
    EXPECT_EQ(events, (std::vector<Text>{"box 信息： 问卷调查不定时开放，点击确定将进入问卷页面",
                                         "open " + Text(kSurveyPage)}));
    EXPECT_TRUE(site.journal().empty());
    EXPECT_TRUE(maker.journal().empty());
}

TEST_F(AboutWindowsTest, ChangelogShowsTheReleaseNotesAndCoversItsWindow) {
    const Text& notes = release_notes_text();
    // The notes are split on CRLF, the line end the program's texts use.
    std::vector<Text> lines = split_text(notes, "\r\n");
    ASSERT_EQ(lines.size(), 56u);
    // The text does not end with a line end, so the last element of the split is the last note
    // line and not an empty string.
    EXPECT_NE(notes.substr(notes.size() - 2), "\r\n");
    EXPECT_EQ(lines[0], "1.5.0 - 19.10.1");
    EXPECT_EQ(lines[12], "这个版本在代码上优化了很多逻辑，但并不是很确定有无实际效果");
    EXPECT_EQ(lines[34], "1.1.1 - 19.7.30 - 7.49PM");
    EXPECT_EQ(lines[51], "修复 挂机逻辑优化        ");
    EXPECT_EQ(lines[55], "增加 配置文件");
    // Ten entries, each a version head, one empty line between two.
    int heads = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A line is an entry head when it is the first line or follows an empty line; for example
        // "1.5.0 - 19.10.1" at index 0 is a head.
        if (i > 0 && !lines[i - 1].empty()) continue;
        ++heads;
        EXPECT_EQ(lines[i].compare(0, 2, "1."), 0) << i;
    }
    EXPECT_EQ(heads, 10);
    // And the whole text, byte for byte.
    EXPECT_EQ(notes.size(), 1037u);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    // The SHA-256 digest, written as hex with the high nibble first, pins every byte of the text,
    // trailing blanks included.
    SHA256(reinterpret_cast<const unsigned char*>(notes.data()), notes.size(), digest);
    std::string hex;
    for (unsigned char b : digest) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
    EXPECT_EQ(hex, "016adc643b52a629ba069edf0d8b0118748fc6a6f0f2c321f01011e1d278466b");

    click(MainRole::changelog_button);
    click(MainRole::changelog_button);
    QWidget* view = open_widget("ChangelogWindow");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(changelog_window(), nullptr);
    ChangelogWindow& w = *changelog_window();
    EXPECT_EQ(w.view.data(), view);
    EXPECT_EQ(from_qstring(view->windowTitle()), "更新日志");
    EXPECT_EQ(w.changelog_box.caption(), notes);
    ASSERT_NE(w.box, nullptr);
    EXPECT_TRUE(w.box->isReadOnly());
    // display_text gives the form the box is expected to show for the stored caption.
    EXPECT_EQ(w.box->toPlainText(), display_text(notes));
    // At its design size the box fills the window's client area, 444 by 563.
    EXPECT_EQ(w.box->geometry(), QRect(0, 0, 444, 563));

    view->resize(600, 300);  // as the user drags its border
    QApplication::processEvents();
    // processEvents lets the resize reach the window; the box then follows the new size whether
    // the window grows or shrinks.
    EXPECT_EQ(w.box->geometry(), QRect(0, 0, 600, 300));
    view->resize(300, 700);
    QApplication::processEvents();
    EXPECT_EQ(w.box->geometry(), QRect(0, 0, 300, 700));
}
