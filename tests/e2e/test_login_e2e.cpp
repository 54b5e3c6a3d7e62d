#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include "automation/install.h"
#include "common/addresses.h"
#include "fakes/fixture_server.h"
#include "shell/globals.h"
#include "shell/main_window.h"
#include "support/temp_dir.h"

namespace {
bool wait_until(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}
}  // namespace

TEST(LoginEndToEnd, TheRealLoginViewCapturesTheCookieThePageSets) {
    fixture::FixtureServer passport;
    passport.on("/login", fixture::Action::reply(fixture::http_reply(200, "OK", {"Content-Type: text/html; charset=utf-8"},
        "<html><body>login<script>"
        "document.cookie='SESSDATA=e2e-session; path=/';"
        "document.cookie='bili_jct=e2e-token; path=/';"
        "setTimeout(function(){ location.href='/welcome'; }, 50);"
        "</script></body></html>")));
    passport.on("/welcome", fixture::Action::reply(fixture::http_reply(200, "OK", {"Content-Type: text/html"}, "<html>ok</html>")));
    ScopedRunDir run;
    run.dir().write("hosts.ini", "[hosts]\npassport=" + passport.base_url() + "\n");
    reload_addresses();

    install_automation();
    MainWindow& w = main_window();
    w.load();
    w.control("start_login_button").fire(ControlEvent::Clicked);
    ASSERT_EQ(w.main_tabs().page(), 2);
    ASSERT_TRUE(wait_until([&] { return w.main_tabs().page() == 3; }, 60000)) << "no capture";
    EXPECT_EQ(g_csrf_token.get(), "e2e-token");
    Text cookie = g_session_cookie.value();
    EXPECT_NE(cookie.find("SESSDATA=e2e-session"), Text::npos) << cookie;
    EXPECT_NE(w.control("cookie_box").caption().find("KEY=e2e-token"), Text::npos);
}
