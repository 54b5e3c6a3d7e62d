#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdlib>

#include "automation/gui/install.h"
#include "automation/account/session.h"
#include "common/ini.h"
#include "common/settings_file.h"
#include "fakes/fake_maker.h"
#include "fakes/fake_site.h"
#include "platform/codepage.h"
#include "platform/protect.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "support/temp_dir.h"

namespace {
bool wait_until(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

bool logged(const Text& line) { return log_box().text().find("]  " + line + "\r\n") != Text::npos; }

bool refresh_done() { return g_user_info_busy.load() == 0 && logged("[用户] 用户基本信息获取完毕..."); }
}  // namespace

// The whole login: the site's page in the real web engine, the check page, saving, and the
// next start logging in by itself and showing the account.
TEST(LoginEndToEnd, LoginSaveAndAutomaticLoginOnTheNextStart) {
    fixture::FakeSite site;
    site.script_user_info();
    ScopedRunDir run;
    TempDir config;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    // The maker's hosts too: the next start fetches its notices, and no test looks up an outside name.
    fixture::FakeMaker maker;
    maker.write_hosts_ini(run.dir().path(), site.hosts_ini());

    install_startup_sequence();
    install_automation();
    MainWindow& w = main_window();
    w.load();
    ASSERT_TRUE(logged("未检测到配置文件"));

    w.control(MainRole::start_login_button).fire(ControlEvent::Clicked);
    ASSERT_EQ(w.main_tabs().page(), 2);
    ASSERT_TRUE(wait_until([&] { return w.main_tabs().page() == 3; }, 60000)) << "the login was not captured";
    const Text cookie = fixture::FakeSite::expected_cookie();
    const Text token = fixture::FakeSite::expected_token();
    EXPECT_EQ(g_session_cookie.value(), cookie);
    EXPECT_EQ(g_csrf_token.get(), token);
    EXPECT_EQ(w.control(MainRole::cookie_box).caption(), "\r\n这是你登录后取得的cookies：\r\n" + cookie + "\r\n\r\nKEY=" + token);

    w.control(MainRole::save_cookie_button).fire(ControlEvent::Clicked);
    EXPECT_EQ(w.main_tabs().page(), 4);
    EXPECT_TRUE(logged("Cookies已加密保存至程序当前目录中vlconfig.ini，密钥：" + utf8_to_gbk_lossy(protection_key_path())));
    ASSERT_TRUE(wait_until(refresh_done, 20000));
    EXPECT_EQ(w.control(MainRole::status_label).caption(), "Working");

    std::string saved;
    ASSERT_TRUE(read_file_bytes(SettingsFile::path(), saved));
    EXPECT_EQ(saved.find(cookie), std::string::npos) << "the session is stored in the clear";
    EXPECT_EQ(saved.find(token), std::string::npos);
    EXPECT_EQ(log_box().text().find(token), Text::npos) << "the token reached the log";
    ASSERT_TRUE(write_setting("General", "autologin", "1"));

    // The next start, as its own process: it loads the saved session and refreshes with it.
    site.clear_journal();
    QProcess next;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANZHOU_RUN_DIR", QString::fromStdString(run.dir().path()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    next.setProcessEnvironment(env);
    next.start(QCoreApplication::applicationDirPath() + "/lanzhou", {});
    ASSERT_TRUE(next.waitForStarted(10000));
    bool refreshed = wait_until([&] { return site.journal_size() >= 8; }, 30000);
    next.kill();
    next.waitForFinished(5000);
    ASSERT_TRUE(refreshed) << "the next start made " << site.journal_size() << " requests";
    auto journal = site.journal();
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(journal[i].request.header("Cookie"), cookie) << i;
    EXPECT_EQ(journal[0].request.target(), "/xlive/web-ucenter/user/get_user_info");

    // The same start-up sequence here, where its log and panel can be read.
    replace_session("", "");
    log_box().reset_for_tests();
    w.main_tabs().set_page(1);
    on_main_window_created();
    EXPECT_EQ(g_session_cookie.value().rfind(cookie, 0), 0u);  // replies may have added cookies
    EXPECT_EQ(g_csrf_token.get(), token);
    EXPECT_EQ(w.main_tabs().page(), 4);
    for (const Text& line : {Text("检测到配置文件，正在自动读取"), Text("自动登录功能已启用"), Text("[用户] 用户昵称：测试"),
                             Text("[用户] 用户基本信息获取完毕...")})
        EXPECT_TRUE(logged(line)) << line;
    EXPECT_EQ(w.control(MainRole::status_label).caption(), "Working");
    EXPECT_EQ(w.control(MainRole::uname_label).caption(), "测试");
    unsetenv("XDG_CONFIG_HOME");
}

// The user goes back to the start page while the login page is still loading: the capture
// that completes afterwards takes the session but leaves the screen as the user left it.
TEST(LoginEndToEnd, ACaptureAfterGoingBackChangesNothingOnScreen) {
    fixture::FakeSite site;
    ScopedRunDir run;
    site.write_hosts_ini(run.dir().path());
    replace_session("", "");
    MainWindow& w = main_window();
    install_session_handlers(w);
    w.load();
    w.main_tabs().set_page(1);

    w.control(MainRole::start_login_button).fire(ControlEvent::Clicked);
    ASSERT_EQ(w.main_tabs().page(), 2);
    w.control(MainRole::cookie_back_button).fire(ControlEvent::Clicked);
    ASSERT_TRUE(wait_until([] { return g_session_cookie.value() == fixture::FakeSite::expected_cookie(); }, 60000))
        << "the login was not captured";
    EXPECT_EQ(w.main_tabs().page(), 1);
    EXPECT_EQ(w.control(MainRole::cookie_box).caption(), "");
}
