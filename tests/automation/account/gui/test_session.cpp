/*
 * Drives the login and session part of the main window through fakes: a browser box reports
 * cookies, a site answers requests, and a clock fixes the log's time stamps. Each test starts on
 * page 1 with an empty session and a config directory of its own. Message boxes are answered OK
 * and their texts collected. The tests cover taking the token from a captured cookie, the pages
 * each step leads to, and saving the session protected and loading it back. They also cover the
 * custom cookie window's checks, and a request of an old session that finishes after a new login.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdlib>

#include "automation/account/gui/custom_cookie_window.h"
#include "automation/account/session.h"
#include "common/addresses.h"
#include "common/ini.h"
#include "common/settings_file.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/protect.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "web/http_request.h"

#include <thread>
#include "fakes/fake_site.h"
#include "support/gui/fake_browser.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace {
class SessionTest : public ::testing::Test {
protected:
    // Handlers and window are set up once for the suite, so every test shares the same main
    // window.
    static void SetUpTestSuite() {
        install_session_handlers(main_window());
        register_custom_cookie_window();
        main_window().load();
    }
    void SetUp() override {
        // Points the config directory at this test's temporary directory, where the protection key
        // file is expected to land.
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        site.script_user_info();
        site.write_hosts_ini(run.dir().path());
        // Each test starts without cookie or token, whatever the previous test left.
        replace_session("", "");
        log_box().reset_for_tests();
        w.main_tabs().set_page(1);
        // Every message box is answered OK and its text kept, so a test can check what would have
        // been shown.
        set_message_box_responder([this](const MessageBoxRequest& r) {
            messages.push_back(r.text);
            return kMessageOk;
        });
    }
    void TearDown() override {
        // A save starts a refresh on a worker; let it finish against the fake site.
        EXPECT_TRUE(QTest::qWaitFor([] { return g_user_info_busy.load() == 0; }, 10000));
        set_message_box_responder(nullptr);
        unsetenv("XDG_CONFIG_HOME");
    }
    // Opens the login page and lets the page report an address with this cookie.
    void login_page_reports(const char* cookie) {
        w.control(MainRole::start_login_button).fire(ControlEvent::Clicked);
        FakeBrowserBox* box = FakeBrowserBox::latest();
        ASSERT_NE(box, nullptr);
        // The cookie is set before navigating, so the finished load reports it.
        box->document_cookie = QString::fromUtf8(cookie);
        box->navigate("https://passport.example/next");
    }
    // The log box starts with its design text, which is cut off so only lines added by the test
    // are compared.
    Text logged() const { return log_box().text().substr(Text(LogBox::kDesignText).size()); }

    ScopedFakeBrowser browser;
    ScopedFakeClock clock;
    ScopedRunDir run;
    fixture::FakeSite site;
    TempDir config;
    MainWindow& w = main_window();
    std::vector<Text> messages;
};
}  // namespace

TEST_F(SessionTest, APageWithoutTheTokenReplacesTheCookieAndStaysOnTheLoginPage) {
    replace_session("old=1", "old");
    login_page_reports("buvid=abc");
    // A cookie without bili_jct still replaces the old session, and the token is cleared.
    EXPECT_EQ(g_session_cookie.value(), "buvid=abc");
    EXPECT_EQ(g_csrf_token.get(), "");
    EXPECT_EQ(w.main_tabs().page(), 2);
    // The last script run on the page is the cookie read.
    EXPECT_EQ(FakeBrowserBox::latest()->scripts.back(), QString("document.cookie;"));
}

TEST_F(SessionTest, ALoginShowsTheCapturedCookieForChecking) {
    // With bili_jct given twice, the token is the last value.
    login_page_reports("bili_jct=first; SESSDATA=s; bili_jct=tok");
    EXPECT_EQ(g_csrf_token.get(), "tok");
    EXPECT_EQ(w.main_tabs().page(), 3);
    EXPECT_EQ(w.control(MainRole::cookie_box).caption(),
              "\r\n这是你登录后取得的cookies：\r\nbili_jct=first; SESSDATA=s; bili_jct=tok\r\n\r\nKEY=tok");
    EXPECT_EQ(logged(), "");  // the session never goes to the log
}

TEST_F(SessionTest, SavingProtectsTheSessionAndLoadingBringsItBack) {
    login_page_reports("SESSDATA=secret-value; bili_jct=tok123");
    w.control(MainRole::save_cookie_button).fire(ControlEvent::Clicked);
    EXPECT_EQ(w.main_tabs().page(), 4);
    // The line names the real file and where its key lives.
    EXPECT_EQ(logged().rfind("[10-3  09:05:07]  Cookies已加密保存至程序当前目录中vlconfig.ini，密钥：" +
                                 utf8_to_gbk_lossy(protection_key_path()) + "\r\n",
                             0),
              0u);
    EXPECT_EQ(protection_key_path(), config.path() + "/lanzhou/session.key");
    // The save starts a refresh on a worker, against the fake site.
    EXPECT_TRUE(QTest::qWaitFor([this] { return logged().find("用户基本信息获取完毕") != Text::npos; }, 10000));
    std::string file;
    ASSERT_TRUE(read_file_bytes(SettingsFile::path(), file));
    // Neither the cookie value nor the token appears as plain text in the settings file.
    EXPECT_EQ(file.find("secret-value"), std::string::npos);
    EXPECT_EQ(file.find("tok123"), std::string::npos);
    EXPECT_TRUE(is_protected_text(read_setting("cookie", "cookie")));

    // Clearing first shows that the values come back from the file, not from memory.
    replace_session("", "");
    load_saved_session();
    EXPECT_EQ(g_session_cookie.value(), "SESSDATA=secret-value; bili_jct=tok123");
    EXPECT_EQ(g_csrf_token.get(), "tok123");
}

TEST_F(SessionTest, LoadingAPlainOrDamagedValue) {
    write_setting("cookie", "cookie", "SESSDATA=plain; bili_jct=p");  // written by an earlier version
    // This key carries kProtectedPrefix yet gives no token, so the token stays empty while the
    // plain cookie is used as written.
    write_setting("cookie", "key", Text(kProtectedPrefix) + "bm90IGEgcmVhbCB2YWx1ZQ==");
    load_saved_session();
    EXPECT_EQ(g_session_cookie.value(), "SESSDATA=plain; bili_jct=p");
    EXPECT_EQ(g_csrf_token.get(), "");
}

TEST_F(SessionTest, BackSkipReloadAndPageSwitch) {
    login_page_reports("SESSDATA=s; bili_jct=t");
    w.control(MainRole::cookie_back_button).fire(ControlEvent::Clicked);
    EXPECT_EQ(w.main_tabs().page(), 1);
    EXPECT_EQ(w.control(MainRole::cookie_box).caption(), "");
    EXPECT_EQ(w.control(MainRole::cookie_note_box).caption(), "");
    EXPECT_EQ(g_session_cookie.value(), "SESSDATA=s; bili_jct=t");  // kept, unsaved

    // A page that finishes loading after the user went back changes nothing on screen.
    FakeBrowserBox* box = FakeBrowserBox::latest();
    box->document_cookie = "SESSDATA=late; bili_jct=late";
    // A navigation that arrives after going back must leave page 1 and the cookie box alone.
    box->navigate("https://passport.example/late");
    EXPECT_EQ(w.main_tabs().page(), 1);
    EXPECT_EQ(w.control(MainRole::cookie_box).caption(), "");
    std::size_t loads = box->addresses.size();
    w.control(MainRole::reload_login_button).fire(ControlEvent::Clicked);  // page 1: nothing
    EXPECT_EQ(box->addresses.size(), loads);
    w.main_tabs().set_page(2);
    w.control(MainRole::reload_login_button).fire(ControlEvent::Clicked);
    ASSERT_EQ(box->addresses.size(), loads + 1);
    EXPECT_EQ(box->addresses.back(), QString::fromUtf8(addresses().login_page().c_str()));

    w.control(MainRole::skip_login_button).fire(ControlEvent::Clicked);
    EXPECT_EQ(w.main_tabs().page(), 4);
    // The switch button toggles between pages 1 and 4, and from page 3 it goes to page 1.
    w.control(MainRole::page_switch_button).fire(ControlEvent::LeftPressed);
    EXPECT_EQ(w.main_tabs().page(), 1);
    w.control(MainRole::page_switch_button).fire(ControlEvent::LeftPressed);
    EXPECT_EQ(w.main_tabs().page(), 4);
    w.main_tabs().set_page(3);
    w.control(MainRole::page_switch_button).fire(ControlEvent::LeftPressed);
    EXPECT_EQ(w.main_tabs().page(), 1);
}

TEST_F(SessionTest, CustomCookieWindow) {
    w.control(MainRole::custom_cookie_button).fire(ControlEvent::Clicked);
    CustomCookieWindow* win = custom_cookie_window();
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->view->size(), QSize(546, 170));
    EXPECT_EQ(win->ok_button.caption(), "确定");

    struct Case {
        Text typed, message;
    } refused[] = {{"", "请输入cookie"}, {" \r\n\t ", "请输入cookie"}, {"SESSDATA=x; bili_jct=", "cookie形式不正确，请将bili_jct=放在最后"}};
    for (const Case& c : refused) {
        messages.clear();
        win->cookie_edit.set_caption(c.typed);
        win->ok_button.fire(ControlEvent::Clicked);
        ASSERT_EQ(messages.size(), 1u) << c.typed;
        EXPECT_EQ(messages[0], c.message);
        EXPECT_EQ(custom_cookie_window(), win);  // stays open
        EXPECT_EQ(g_session_cookie.value(), "");
    }

    messages.clear();
    // The bytes around the items and the line break between them are removed, and the items are
    // joined with "; ".
    win->cookie_edit.set_caption("\t \xA1\xA1SESSDATA=abc;\r\n bili_jct=xyz \t\r\n");
    win->ok_button.fire(ControlEvent::Clicked);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(g_session_cookie.value(), "SESSDATA=abc; bili_jct=xyz");
    EXPECT_EQ(g_csrf_token.get(), "xyz");
    EXPECT_EQ(logged(), "[10-3  09:05:07]  [信息] cookie已重定义并保存\r\n");
    // The window is deleted later; running deferred deletes makes its closing visible.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(custom_cookie_window(), nullptr);
    replace_session("", "");
    // Loading after clearing shows the custom cookie was saved as well.
    load_saved_session();
    EXPECT_EQ(g_csrf_token.get(), "xyz");
}

TEST_F(SessionTest, ARequestOfTheOldSessionNeverMergesIntoANewLogin) {
    const char* target = "/xlive/web-ucenter/user/get_user_info";
    site.script(fixture::SiteHost::kLiveApi, target, fixture::SiteReply{200, "{}", {"Set-Cookie: old_only=1; Path=/"}});
    // The hold keeps the request at the fake site until released, so a login can happen while it
    // is in flight.
    auto latch = site.hold(fixture::SiteHost::kLiveApi, target);
    replace_session("SESSDATA=old; bili_jct=o", "o");
    std::thread worker([] {
        HttpRequestOptions options;
        options.cookie_text = &g_session_cookie;
        http_request(addresses().live_api + "/xlive/web-ucenter/user/get_user_info", options);
    });
    ASSERT_TRUE(latch->wait_arrived());
    login_page_reports("SESSDATA=new; bili_jct=n");  // a new login while the old request waits
    latch->release();
    worker.join();
    // The old reply's old_only cookie is not merged into the new session.
    EXPECT_EQ(g_session_cookie.value(), "SESSDATA=new; bili_jct=n");
    EXPECT_EQ(g_csrf_token.get(), "n");
}
