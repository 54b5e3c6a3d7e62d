/*
 * Tests the main window's command box: what each typed command logs, when it runs and how the box
 * hides. A fake clock makes every log line begin with one fixed stamp. Timers are made manual and
 * a fake browser is installed during static initialization, before any test runs, and the main
 * window is built once for the whole suite. Most tests enter text through set_caption_from_view
 * followed by a Clicked event, then compare the log after its design text. SetUp resets the log,
 * the keep flag, the box's text and the tab page; TearDown hides the box and clears the session.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <filesystem>

#include "common/ini.h"
#include "common/paths.h"
#include "platform/codepage.h"
#include "platform/timer.h"
#include "shell/gui/command_box.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "support/gui/fake_browser.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "support/gui/views.h"

namespace {
// The comma expression runs ManualTimers::enable during static initialization, before main and
// before any test.
const bool kManualTimers = (ManualTimers::enable(true), true);
const ScopedFakeBrowser kFakeBrowser;
// The stamp the fake clock produces; every logged line is this prefix, the text and "\r\n".
const Text kStamp = "[10-3  09:05:07]  ";

class CommandBoxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_command_box(main_window());
        main_window().load();
        as_widget(main_window())->show();
        QApplication::processEvents();  // builds the pages not on show
    }
    void SetUp() override {
        log_box().reset_for_tests();
        g_keep_command_box.store(0);
        box().set_caption("");
        box().set_visible(true);  // as after a double click
        // The tabs start on page 4, so relogin's switch to page 2 can be seen.
        w.main_tabs().set_page(4);
    }
    void TearDown() override {
        box().set_visible(false);
        g_keep_command_box.store(0);
        replace_session("", "");
    }
    Control& box() { return w.control(MainRole::command_box); }
    void enter(const Text& typed) {
        box().set_caption_from_view(typed);
        box().fire(ControlEvent::Clicked);
    }
    // The log starts with the log box's design text; stripping it leaves only what the test itself
    // caused.
    Text log() const { return log_box().text().substr(Text(LogBox::kDesignText).size()); }
    static Text line(const Text& text) { return kStamp + text + "\r\n"; }

    MainWindow& w = main_window();
    ScopedFakeClock clock;
};
}  // namespace

TEST_F(CommandBoxTest, EachCommandEchoesEmptiesAndHidesTheBoxThenRunsExactlyWhenItMatches) {
    replace_session("SESSDATA=abc; bili_jct=t0k", "t0k");
    const Text help =
        " 列出常用命令：\r\n"
        "help                - 查看常用命令\r\n"
        "cookie              - 查看当前已登录的cookie\r\n"
        "keepcmd             - 保持命令框不消失\r\n"
        "savelog             - 保存本次输出日志\r\n"
        "relogin             - 重新登陆账户，即转入初始页面\r\n"
        "clean               - 清除所有缓存，即初始化本程序所有设置(暂无用)\r\n"
        "crash               - 启用调试崩溃\r\n"
        "nocookie            - 设置cookie为空";
    struct Case {
        Text command, after_echo;
    } cases[] = {
        {"help", line(help) + line("完成")},
        {"cookie", line("SESSDATA=abc; bili_jct=t0k")},
        {"ship", line("[上舰奖励] 测试功能已启用")},
        // Not commands: other letter case, blanks around, the listed "clean", a longer word.
        {"Help", ""},
        {" help", ""},
        {"help ", ""},
        {"clean", ""},
        {"ships", ""},
    };
    for (const Case& c : cases) {
        // SetUp runs again for each case, so every command starts with an empty log and a visible,
        // empty box.
        SetUp();
        enter(c.command);
        // Every entry, valid or not, is echoed as 命令: followed by the text; only an exact match
        // adds more, and the listed clean adds nothing.
        EXPECT_EQ(log(), line("命令:" + c.command) + c.after_echo) << c.command;
        EXPECT_EQ(box().caption(), "") << c.command;
        EXPECT_FALSE(box().visible()) << c.command;
    }
    // None of these commands changed the session cookie.
    EXPECT_EQ(g_session_cookie.value(), "SESSDATA=abc; bili_jct=t0k");
}

TEST_F(CommandBoxTest, OnlyEnterActsAndAnEmptyBoxIsAnsweredWithoutAnEcho) {
    box().set_caption_from_view("help");
    // A key other than Enter leaves the box's text, its visibility and the log untouched.
    on_command_box_key_pressed(65);
    EXPECT_EQ(box().caption(), "help");
    EXPECT_TRUE(box().visible());
    EXPECT_EQ(log(), "");

    enter("");
    // An empty entry gets this prompt instead of a 命令: echo.
    EXPECT_EQ(log(), line("请输入命令后回车..."));
    EXPECT_FALSE(box().visible());
}

TEST_F(CommandBoxTest, KeepcmdKeepsTheBoxUntilTheNextDoubleClickWhichHidesItAndClearsTheFlag) {
    box().set_visible(false);
    // Double-clicking the avatar shows the box and logs its opening line, the first line in the
    // expected log below.
    w.control(MainRole::avatar_picture).fire(ControlEvent::DoubleClicked);
    EXPECT_TRUE(box().visible());
    enter("keepcmd");
    // With the keep flag set, neither a command nor an empty entry hides the box.
    EXPECT_EQ(g_keep_command_box.load(), 1);
    enter("ship");
    enter("");
    EXPECT_TRUE(box().visible());
    // The next double click hides the box, logs the closing line and clears the flag.
    w.control(MainRole::avatar_picture).fire(ControlEvent::DoubleClicked);
    EXPECT_FALSE(box().visible());
    EXPECT_EQ(g_keep_command_box.load(), 0);
    EXPECT_EQ(log(), line("高级命令框已打开,键入help并回车检阅常用命令集") + line("命令:keepcmd") +
                         line("已开启保持命令框功能，双击头像即可关闭") + line("命令:ship") +
                         line("[上舰奖励] 测试功能已启用") + line("请输入命令后回车...") + line("高级命令框已关闭"));
    enter("ship");  // the keep is over
    EXPECT_FALSE(box().visible());
}

TEST_F(CommandBoxTest, NocookieEmptiesTheSessionInMemoryOnlyAndCookieThenLogsAnEmptyLine) {
    ScopedRunDir run;
    const std::string saved = "[General]\r\nautologin=1\r\n";
    // The settings file is written first so the test can show that nocookie leaves it byte for
    // byte as it was.
    run.dir().write("vlconfig.ini", saved);
    replace_session("SESSDATA=abc; bili_jct=t0k", "t0k");
    enter("nocookie");
    enter("cookie");
    EXPECT_EQ(g_session_cookie.value(), "");
    EXPECT_EQ(g_csrf_token.get(), "");
    // With the cookie empty, the cookie command logs the stamp followed at once by the line end.
    EXPECT_EQ(log(), line("命令:nocookie") + line("已清空cookie") + line("命令:cookie") + kStamp + "\r\n");
    std::string after;
    ASSERT_TRUE(read_file_bytes(run.file("vlconfig.ini"), after));
    EXPECT_EQ(after, saved);
}

TEST_F(CommandBoxTest, SavelogWritesTheLogUnderAUtf8NameAndASecondSaveInTheSameSecondReplacesIt) {
    TempDir dir;
    // A run directory with a blank and a character GBK lacks: the file lands there all the
    // same; only the logged path shows "?" for it.
    std::string folder = join_path(dir.path(), u8"运行 😀");
    std::filesystem::create_directory(folder);
    // The run directory is global; the old one is restored after the saves so later tests write
    // where they expect.
    std::string previous = run_dir();
    set_run_dir(folder);
    enter("savelog");
    Text after_first = log_box().text();
    // The log may hold the session cookie: the file is the owner's alone, unless the owner
    // gave the file another mode, which the next save keeps.
    std::string file = join_path(folder, u8"2019年10月3日9时5分7秒vl.txt");
    namespace fs = std::filesystem;
    // A newly created file gets only owner read and owner write.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // The test widens the mode to group read as well; the second save must leave it as it is.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    enter("savelog");
    Text log_at_second_save = log_box().text();
    set_run_dir(previous);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // The logged path is the GBK form of the directory, in which 😀 has no code and becomes "?".
    Text logged = utf8_to_gbk_lossy(dir.path()) + "/运行 ?/2019年10月3日9时5分7秒vl.txt";
    EXPECT_EQ(after_first, Text(LogBox::kDesignText) + line("命令:savelog") + line("保存完毕,目录：" + logged));
    std::string saved;
    ASSERT_TRUE(read_file_bytes(file, saved));
    // The file holds the log as it stood just before the second confirmation line, so the second
    // save wrote before appending that line.
    EXPECT_EQ(saved, log_at_second_save.substr(0, log_at_second_save.size() - line("保存完毕,目录：" + logged).size()));
    EXPECT_EQ(log_at_second_save.substr(after_first.size()), line("命令:savelog") + line("保存完毕,目录：" + logged));
    // Exactly one file remains: the fake clock gave both saves the same name, accurate to the
    // second, so the second save replaced the first.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(CommandBoxTest, SavelogThatCannotWriteSaysSoInsteadOfConfirming) {
    TempDir dir;
    std::string previous = run_dir();
    // The folder "gone" is never created, so the write fails and the failure line names the path
    // that was tried.
    set_run_dir(join_path(dir.path(), "gone"));
    enter("savelog");
    set_run_dir(previous);
    Text logged = utf8_to_gbk_lossy(dir.path()) + "/gone/2019年10月3日9时5分7秒vl.txt";
    EXPECT_EQ(log(), line("命令:savelog") + line("保存失败,目录：" + logged));
}

TEST_F(CommandBoxTest, ReloginShowsTheLoginPageWithoutTouchingItsAddressOrTheSession) {
    replace_session("SESSDATA=abc", "");
    // The address is captured to show that relogin leaves the login browser's page as it was.
    Text address = w.control(MainRole::login_browser).caption();
    enter("relogin");
    // Relogin moved the tabs from page 4, set in SetUp, to the login page, page 2.
    EXPECT_EQ(w.main_tabs().page(), 2);
    EXPECT_EQ(w.control(MainRole::login_browser).caption(), address);
    EXPECT_EQ(g_session_cookie.value(), "SESSDATA=abc");
    EXPECT_EQ(log(), line("命令:relogin") + line("重新登录..."));
}

TEST_F(CommandBoxTest, TheWidgetsReachTheHandlers) {
    box().set_visible(false);
    // processEvents lets the hide reach the widget before the real mouse double click is sent.
    QApplication::processEvents();
    QWidget* avatar = as_widget(w.control(MainRole::avatar_picture));
    auto* edit = qobject_cast<QLineEdit*>(as_widget(box()));
    ASSERT_TRUE(avatar && edit);
    QTest::mouseDClick(avatar, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(edit->isVisible());
    // Real key events sent through QTest reach the same handlers that enter() drives directly.
    QTest::keyClicks(edit, "ship");
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(log(), line("高级命令框已打开,键入help并回车检阅常用命令集") + line("命令:ship") +
                         line("[上舰奖励] 测试功能已启用"));
}
