/*
 * Drives the function centre window through its controls and checks what each press leaves behind:
 * the button caption, the settings file, the global flags, the log and, for start with system, the
 * autostart desktop entry under XDG_CONFIG_HOME. Before each test the fixture installs the
 * function centre, clears the log and zeroes every flag in kFlags. After each test it drops the
 * animation recorder, closes the three named windows, restores empty hooks and zeroes the flags
 * again, so no test sees another's state. Each test gets its own run directory, config directory
 * and fake clock, and the helpers look the window up afresh on every call.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "automation/function_centre.h"
#include "automation/function_centre_layout.h"
#include "automation/task_switch.h"
#include "common/ini.h"
#include "common/paths.h"
#include "common/settings_file.h"
#include "platform/qt_text.h"
#include "platform/gui/window_ops.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/window_registry.h"
#include "shell/gui/window_shadow.h"
#include "support/fake_clock.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/gui/views.h"
#include "shell/gui/window_display.h"
#include "automation/gui/function_centre_view.h"

namespace {
// Prefix of every log line while the fake clock holds its fixed time; each expected log text is
// built from it.
constexpr const char* kStamp = "[10-3  09:05:07]  ";

// Every flag a test may set. SetUp and TearDown zero them all, so a value set in one test never
// reaches the next. g_autosend_enabled is here though no control sets it, which lets a test set it
// and check that opening the window leaves it alone.
Flag* const kFlags[] = {&g_silver_to_coin_enabled, &g_daily_bag_enabled,      &g_main_site_sign_in_enabled,
                        &g_live_site_sign_in_enabled, &g_double_watch_enabled, &g_room_heartbeat_enabled,
                        &g_gift_lottery_enabled,   &g_auto_login_enabled,      &g_auto_update_enabled,
                        &g_autosend_enabled};

// Closes every window these tests may open, then delivers pending deferred deletes so the closed
// windows are destroyed before the next step looks them up.
void close_all_windows() {
    for (const char* name : {"FunctionCentreWindow", "LotterySettingsWindow", "JuryWindow"})
        if (QWidget* w = open_widget(name)) w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// File name of the running program, used both for the program file a test places in the run
// directory and for the autostart entry's name.
std::string exe_name() { return std::filesystem::path(exe_path()).filename().string(); }

class FunctionCentreTest : public ::testing::Test {
protected:
    // Zeroing the flags here puts every caption that follows a flag in its design state when the
    // window opens.
    void SetUp() override {
        install_function_centre();
        log_box().reset_for_tests();
        for (Flag* f : kFlags) f->store(0);
    }
    // Undoes what a test may change: a recorder left set would capture other tests' animations,
    // and hooks set through function_centre_hooks would stay installed.
    void TearDown() override {
        set_animation_recorder(nullptr);
        close_all_windows();
        function_centre_hooks() = FunctionCentreHooks{};
        for (Flag* f : kFlags) f->store(0);
    }

    // Loads the window by its registered name and returns the live instance; EXPECT reports a
    // failed load without stopping the test.
    std::shared_ptr<FunctionCentreWindow> open() {
        EXPECT_TRUE(load_window("FunctionCentreWindow"));
        return open_function_centre();
    }
    // Looks the window up on every call rather than holding it, so a press after a close and
    // reopen reaches the new window.
    void press(ControlRole role) { open_function_centre()->control(role).fire(ControlEvent::Clicked); }
    Text caption(ControlRole role) { return open_function_centre()->control(role).caption(); }
    // Log text after the design text the log box starts with, so expectations list only the lines
    // a test caused; reset_for_tests puts the box back to just that text.
    Text log_after_design() const { return log_box().text().substr(Text(LogBox::kDesignText).size()); }
    // Where the autostart desktop entry is expected: the config directory given as
    // XDG_CONFIG_HOME, its autostart folder, then the program name with .desktop.
    std::string entry() const { return config.path() + "/autostart/" + exe_name() + ".desktop"; }

    ScopedRunDir run;
    TempDir config;
    // Points XDG_CONFIG_HOME at the temporary config directory for the test's life; members are
    // built in declaration order, so config already exists here.
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().c_str()};
    ScopedFakeClock clock;
};
}  // namespace

// Each program switch is pressed on, then off. The caption swaps between the switch's two
// captions, the setting goes to 1 then 0, the flag follows where there is one, and the log gets an
// on line then an off line. Silent start has no flag and logs nothing, so its expected log is
// empty.
TEST_F(FunctionCentreTest, ProgramSwitchesPressedTwice) {
    struct Case {
        ControlRole role;
        SwitchId id;
        Flag* flag;
        const char* line_on;
        const char* line_off;
    } cases[] = {
        {FunctionCentreRole::auto_login_button, SwitchId::auto_login, &g_auto_login_enabled, "[信息] 已启用自动登录功能",
         "[信息] 已关闭自动登录功能"},
        {FunctionCentreRole::auto_update_button, SwitchId::auto_update, &g_auto_update_enabled,
         "[自动更新] 已开启自动更新，有非必要更新的版本将会自动更新",
         "[自动更新] 已关闭自动更新，有非必要更新的版本将只会提示"},
        {FunctionCentreRole::silent_start_button, SwitchId::silent_start, nullptr, nullptr, nullptr},
    };
    open();
    for (const Case& c : cases) {
        const TaskSwitch& sw = task_switch(c.id);
        // Cleared per case so each case's log holds only its own two lines.
        log_box().reset_for_tests();
        EXPECT_EQ(caption(c.role), sw.off_caption) << c.role.name();

        press(c.role);
        EXPECT_EQ(caption(c.role), sw.on_caption);
        EXPECT_EQ(read_setting(sw.section, sw.key), "1") << c.role.name();
        if (c.flag) {
            EXPECT_EQ(c.flag->load(), 1) << c.role.name();
        }
        press(c.role);
        EXPECT_EQ(caption(c.role), sw.off_caption);
        EXPECT_EQ(read_setting(sw.section, sw.key), "0") << c.role.name();
        if (c.flag) {
            EXPECT_EQ(c.flag->load(), 0) << c.role.name();
        }

        // For auto login this is kStamp, the on line, CRLF, kStamp, the off line, CRLF; for silent
        // start, whose lines are null, an empty text.
        Text expected = c.line_on ? Text(kStamp) + c.line_on + "\r\n" + kStamp + c.line_off + "\r\n" : Text();
        EXPECT_EQ(log_after_design(), expected) << c.role.name();
    }
    // The three switches' sections and keys, read back by name to check the task_switch table
    // against the settings file: all end at 0.
    EXPECT_EQ(read_setting("General", "autologin"), "0");
    EXPECT_EQ(read_setting("tools", "autoupdate"), "0");
    EXPECT_EQ(read_setting("tools", "silencerun"), "0");
}

// Turning start with system on writes a desktop entry whose Exec line quotes the program path, and
// turning it off deletes the entry. The run directory name holds a space, a dollar sign and a
// percent sign, each of which the entry must quote.
TEST_F(FunctionCentreTest, StartWithSystemWritesAndRemovesTheEntry) {
    // A run directory whose name needs quoting in the entry.
    TempDir base;
    const std::string dir = base.path() + "/my app $1 100%";
    std::filesystem::create_directory(dir);
    set_run_dir(dir);
    // The program file has to exist in the run directory, or the entry is not made, as the next
    // test shows.
    ASSERT_TRUE(write_file_atomic(dir + "/" + exe_name(), "x"));
    open();

    press(FunctionCentreRole::autorun_button);
    EXPECT_EQ(caption(FunctionCentreRole::autorun_button), "关闭开机启动");
    EXPECT_EQ(read_setting("General", "autorun"), "1");
    std::string content;
    ASSERT_TRUE(read_file_bytes(entry(), content));
    // Inside the double quotes the dollar sign gets two backslashes before it and the percent sign
    // is doubled; the C++ literal needs four backslashes to hold those two.
    EXPECT_NE(content.find("\nExec=\"" + base.path() + "/my app \\\\$1 100%%/" + exe_name() + "\"\n"), std::string::npos)
        << content;

    press(FunctionCentreRole::autorun_button);
    EXPECT_EQ(caption(FunctionCentreRole::autorun_button), "开启开机启动");
    EXPECT_EQ(read_setting("General", "autorun"), "0");
    EXPECT_FALSE(std::filesystem::exists(entry()));
    // One "/" between the run directory and the name.
    EXPECT_EQ(log_after_design(), Text(kStamp) + "[文件路径] " + dir + "/" + exe_name() + " 已加入开机自启\r\n" + kStamp +
                                      "开机自启已关闭\r\n");
}

// Failures on either side still flip the caption and the setting, but log an error line in place
// of the success line.
TEST_F(FunctionCentreTest, StartWithSystemFailuresAreLoggedAsFailures) {
    // No program under the run directory: the entry cannot be made.
    open();
    // The run directory holds no program yet, so the entry cannot be written: the caption and
    // setting still turn on, and no file appears.
    press(FunctionCentreRole::autorun_button);
    EXPECT_EQ(caption(FunctionCentreRole::autorun_button), "关闭开机启动");
    EXPECT_EQ(read_setting("General", "autorun"), "1");
    EXPECT_FALSE(std::filesystem::exists(entry()));

    // A folder under the entry's name cannot be removed.
    std::filesystem::create_directories(entry());
    // A directory sits at the entry's path, so removing the entry fails; the switch still goes off
    // and the failure is logged.
    press(FunctionCentreRole::autorun_button);
    EXPECT_EQ(caption(FunctionCentreRole::autorun_button), "开启开机启动");
    EXPECT_EQ(read_setting("General", "autorun"), "0");
    EXPECT_EQ(log_after_design(), Text(kStamp) + "[错误] " + run_dir() + "/" + exe_name() + " 加入开机自启失败\r\n" +
                                      kStamp + "[错误] 开机自启关闭失败\r\n");

    // A file in place of the autostart folder, with the program present.
    std::filesystem::remove_all(config.path() + "/autostart");
    // A plain file named autostart blocks the entry's folder even though the program now exists,
    // so turning on fails again.
    config.write("autostart", "not a folder");
    run.dir().write(exe_name(), "x");
    // Reset so only the third press's line is checked.
    log_box().reset_for_tests();
    press(FunctionCentreRole::autorun_button);
    EXPECT_EQ(caption(FunctionCentreRole::autorun_button), "关闭开机启动");
    EXPECT_EQ(log_after_design(), Text(kStamp) + "[错误] " + run_dir() + "/" + exe_name() + " 加入开机自启失败\r\n");
}

// Opening reads the settings file and shows the turn-off caption of each switch whose key is 1.
// Opening and closing with no settings file creates none.
TEST_F(FunctionCentreTest, OpeningMovesCaptionsOfSwitchesThatAreOn) {
    // Fresh directory: every switch in its design caption, and nothing written.
    open();
    for (const ControlSpec& spec : function_centre_layout())
        EXPECT_EQ(caption(spec.role), spec.caption) << spec.role.name();
    close_all_windows();
    EXPECT_FALSE(SettingsFile::exists());

    for (const char* key : {"autoupdate", "mainweb", "liveweb", "heart", "dailybag", "autogift", "silencerun", "double",
                            "silver2coin"})
        ASSERT_TRUE(write_setting("tools", key, "1"));
    ASSERT_TRUE(write_setting("General", "autorun", "1"));
    ASSERT_TRUE(write_setting("General", "autologin", "1"));  // not read: the flag decides
    // Set before opening to check that opening does not clear it.
    g_autosend_enabled.store(1);
    open();
    const std::pair<ControlRole, const char*> on[] = {
        {FunctionCentreRole::auto_update_button, "关闭自动更新"},     {FunctionCentreRole::autorun_button, "关闭开机启动"},
        {FunctionCentreRole::main_site_sign_in_button, "关闭主站签到"}, {FunctionCentreRole::live_site_sign_in_button, "关闭直播站签到"},
        {FunctionCentreRole::heartbeat_button, "关闭直播间心跳"},     {FunctionCentreRole::daily_bag_button, "关闭每日礼包领取"},
        {FunctionCentreRole::gift_lottery_button, "关闭礼物抽奖"},     {FunctionCentreRole::silent_start_button, "关闭静默启动"},
        {FunctionCentreRole::double_watch_button, "关闭双端奖励"},
    };
    // Each switch whose key was written as 1 shows its turn-off caption.
    for (const auto& [role, text] : on) EXPECT_EQ(caption(role), text) << role.name();
    // The silver-to-coin and auto login captions follow only their flags.
    EXPECT_EQ(caption(FunctionCentreRole::silver_to_coin_button), "开启银瓜子-硬币");
    EXPECT_EQ(caption(FunctionCentreRole::auto_login_button), "开启自动登录");
    // Opening sets the auto update flag from its key, while the heartbeat flag stays 0.
    EXPECT_EQ(g_auto_update_enabled.load(), 1);
    EXPECT_EQ(g_room_heartbeat_enabled.load(), 0);  // keys move captions, not task flags
    EXPECT_EQ(g_autosend_enabled.load(), 1);        // left alone
}

// Flags set before opening turn their switches' captions to the turn-off wording even where the
// key says 0; heart and double are written as 0 here yet still show on.
TEST_F(FunctionCentreTest, FlagsMoveCaptionsAndAKeyOfZeroNeverMovesOneBack) {
    ASSERT_TRUE(write_setting("tools", "heart", "0"));
    ASSERT_TRUE(write_setting("tools", "double", "0"));
    const std::pair<Flag*, std::pair<ControlRole, const char*>> flags[] = {
        {&g_main_site_sign_in_enabled, {FunctionCentreRole::main_site_sign_in_button, "关闭主站签到"}},
        {&g_live_site_sign_in_enabled, {FunctionCentreRole::live_site_sign_in_button, "关闭直播站签到"}},
        {&g_room_heartbeat_enabled, {FunctionCentreRole::heartbeat_button, "关闭直播间心跳"}},
        {&g_daily_bag_enabled, {FunctionCentreRole::daily_bag_button, "关闭每日礼包领取"}},
        {&g_gift_lottery_enabled, {FunctionCentreRole::gift_lottery_button, "关闭礼物抽奖"}},
        {&g_double_watch_enabled, {FunctionCentreRole::double_watch_button, "关闭双端奖励"}},
        {&g_auto_login_enabled, {FunctionCentreRole::auto_login_button, "关闭自动登录"}},
        {&g_silver_to_coin_enabled, {FunctionCentreRole::silver_to_coin_button, "关闭银瓜子-硬币"}},
    };
    for (const auto& [flag, shown] : flags) flag->store(1);
    open();
    for (const auto& [flag, shown] : flags) EXPECT_EQ(caption(shown.first), shown.second) << shown.first.name();
    // Options without a flag stay off; the update flag is not read for the caption.
    g_auto_update_enabled.store(1);
    // Reopening makes the window read its state again; the update caption still shows off with the
    // flag at 1, so that caption comes from the key.
    close_all_windows();
    open();
    EXPECT_EQ(caption(FunctionCentreRole::auto_update_button), "开启自动更新");
    EXPECT_EQ(caption(FunctionCentreRole::autorun_button), "开启开机启动");
}

// Closing hides the window at once, destroys it on the next deferred-delete pass and drops it from
// the registry. A new window built on reopen shows the captions the settings file kept. The
// recorder sees action 1 for each open and 2 for the closing.
TEST_F(FunctionCentreTest, CloseDestroysAndReopeningShowsWhatWasStored) {
    std::vector<std::pair<int, int>> animations;
    // Records each animation's effect and action; only the actions are checked.
    set_animation_recorder([&](int effect, int action) { animations.emplace_back(effect, action); });
    auto first = open();
    // A QPointer turns null when its widget is deleted, which is how the destruction is seen.
    QPointer<QWidget> view = as_widget(first);
    press(FunctionCentreRole::auto_login_button);
    press(FunctionCentreRole::silent_start_button);
    // Drops the test's own reference, so the null from open_function_centre below shows that no
    // other owner kept the window.
    first.reset();
    press(FunctionCentreRole::function_centre_close_button);
    EXPECT_FALSE(view->isVisible());
    // Deferred deletes are delivered only here; until then the widget is hidden but still exists.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(open_function_centre(), nullptr);
    EXPECT_EQ(open_widget("FunctionCentreWindow"), nullptr);

    auto second = open();
    EXPECT_NE(as_widget(second), nullptr);
    EXPECT_EQ(caption(FunctionCentreRole::auto_login_button), "关闭自动登录");
    EXPECT_EQ(caption(FunctionCentreRole::silent_start_button), "关闭静默启动");
    // Open, close, open: three animations, the last from a new window rather than the first one
    // reused.
    ASSERT_EQ(animations.size(), 3u);
    EXPECT_EQ(animations[0].second, 1);  // opened
    EXPECT_EQ(animations[1].second, 2);  // closing
    EXPECT_EQ(animations[2].second, 1);
}

// Loading an already open window raises it instead of building a second: no second open animation,
// the same widget, and the creation handler does not rerun, shown by the heartbeat key written
// after the first open not reaching the caption. The jury and lottery settings buttons follow the
// same rule.
TEST_F(FunctionCentreTest, WindowsOpenOnceAndSecondClickRaises) {
    int opened = 0;
    set_animation_recorder([&](int, int action) { opened += action == 1; });
    auto window = open();
    QWidget* view = as_widget(window);
    ASSERT_TRUE(write_setting("tools", "heart", "1"));
    EXPECT_TRUE(load_window("FunctionCentreWindow"));
    EXPECT_EQ(open_widget("FunctionCentreWindow"), view);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(caption(FunctionCentreRole::heartbeat_button), "开启直播间心跳");  // the created handler did not run again

    int juries = 0;
    // Counts builds of the jury window; two presses must build it only once.
    register_window("JuryWindow", [&] {
        ++juries;
        return new QWidget();
    });
    press(FunctionCentreRole::jury_button);
    press(FunctionCentreRole::jury_button);
    EXPECT_EQ(juries, 1);

    press(FunctionCentreRole::lottery_settings_button);
    QWidget* settings = open_widget("LotterySettingsWindow");
    ASSERT_NE(settings, nullptr);
    press(FunctionCentreRole::lottery_settings_button);
    EXPECT_EQ(open_widget("LotterySettingsWindow"), settings);
}

// The lottery settings window has a chance field showing 100 and a server data checkbox, but its
// save button neither closes the window, writes settings nor logs, whatever was typed or ticked.
TEST_F(FunctionCentreTest, LotterySettingsWindowKeepsNothing) {
    open();
    press(FunctionCentreRole::lottery_settings_button);
    QWidget* settings = open_widget("LotterySettingsWindow");
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->size(), QSize(kLotterySettingsWidth, kLotterySettingsHeight));
    EXPECT_EQ(from_qstring(settings->windowTitle()), "抽奖防封设置");
    auto* edit = settings->findChild<QLineEdit*>("chance_edit");
    auto* check = settings->findChild<QCheckBox*>("server_data_check");
    ASSERT_TRUE(edit && check);
    EXPECT_EQ(edit->text(), "100");
    EXPECT_EQ(from_qstring(check->text()), "如果可以，使用服务器提供的防封数据");
    auto* save = settings->findChild<QPushButton*>("lottery_settings_save_button");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(from_qstring(save->text()), "保存并关闭");
    // Typing appends, giving 1005, and the click flips the checkbox; neither reaches storage.
    QTest::keyClicks(edit, "5");
    check->click();
    save->click();
    EXPECT_TRUE(settings->isVisible());
    EXPECT_FALSE(SettingsFile::exists());
    EXPECT_EQ(log_after_design(), "");
}

// Buttons for other subsystems call their hooks in FunctionCentreHooks with the window itself;
// with empty hooks a press does nothing and writes nothing. The daily coin and like buttons have
// no hook, and the like button has no click handler connected.
TEST_F(FunctionCentreTest, OtherSubsystemsButtonsReachTheirHooks) {
    auto window = open();
    std::vector<std::string> calls;
    // Builds a handler that checks it got the window under test and records the button's name;
    // calls is captured by reference and must outlive the hooks, which TearDown clears.
    auto record = [&](const char* name) {
        return [&calls, name, w = window.get()](FunctionCentreWindow& got) {
            EXPECT_EQ(&got, w);
            calls.push_back(name);
        };
    };
    // Pairs each button with a pointer to the hook member it must reach, so one loop installs
    // every hook and another presses them in the same order.
    const std::pair<ControlRole, FunctionCentreHooks::Handler FunctionCentreHooks::*> hooked[] = {
        {FunctionCentreRole::heartbeat_button, &FunctionCentreHooks::toggle_room_heartbeat},
        {FunctionCentreRole::double_watch_button, &FunctionCentreHooks::toggle_double_watch_reward},
        {FunctionCentreRole::main_site_sign_in_button, &FunctionCentreHooks::toggle_main_site_sign_in},
        {FunctionCentreRole::daily_bag_button, &FunctionCentreHooks::toggle_daily_bag},
        {FunctionCentreRole::live_site_sign_in_button, &FunctionCentreHooks::toggle_live_site_sign_in},
        {FunctionCentreRole::gift_lottery_button, &FunctionCentreHooks::toggle_gift_lottery},
        {FunctionCentreRole::silver_box_button, &FunctionCentreHooks::on_function_centre_silver_box_clicked},
        {FunctionCentreRole::silver_to_coin_button, &FunctionCentreHooks::toggle_silver_to_coin},
    };
    // Without hooks the buttons do nothing.
    for (const auto& [role, hook] : hooked) press(role);
    for (ControlRole role : {FunctionCentreRole::daily_coin_button, FunctionCentreRole::daily_like_button}) press(role);
    EXPECT_FALSE(window->control(FunctionCentreRole::daily_like_button).connected(ControlEvent::Clicked));
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(SettingsFile::exists());
    EXPECT_EQ(log_after_design(), "");

    // Installs a recorder in each hook through its member pointer; the recorded calls must then
    // follow the table's order.
    for (const auto& [role, hook] : hooked) function_centre_hooks().*hook = record(role.name());
    for (const auto& [role, hook] : hooked) press(role);
    std::vector<std::string> expected;
    for (const auto& [role, hook] : hooked) expected.push_back(role.name());
    EXPECT_EQ(calls, expected);
}

// The window is frameless, has its design size, places each layout control at its spec geometry
// with its spec caption, and has a visible shadow window three pixels larger on every side.
TEST_F(FunctionCentreTest, OffscreenWindowShowsItsLayoutAndShadow) {
    auto window = open();
    QWidget* view = as_widget(window);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(view->size(), QSize(kFunctionCentreWidth, kFunctionCentreHeight));
    for (const ControlSpec& spec : function_centre_layout()) {
        // Controls are found by object name, which is the role's name.
        QWidget* w = view->findChild<QWidget*>(QString::fromLatin1(spec.role.name()));
        ASSERT_NE(w, nullptr) << spec.role.name();
        EXPECT_EQ(w->geometry(), QRect(spec.x, spec.y, spec.w, spec.h)) << spec.role.name();
        // Buttons and labels keep their text in different classes, so the spec's kind picks the
        // cast.
        QString text = spec.kind == ControlKind::Button ? static_cast<QPushButton*>(w)->text() : static_cast<QLabel*>(w)->text();
        EXPECT_EQ(from_qstring(text), spec.caption) << spec.role.name();
    }
    ShadowWindow* shadow = window_shadow_of(view);
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->isVisible());
    // adjusted(-3, -3, 3, 3) grows the rectangle by three pixels per side: a 100 by 50 window
    // gives a 106 by 56 shadow.
    EXPECT_EQ(shadow->geometry(), view->geometry().adjusted(-3, -3, 3, 3));

    // A real click on the widget goes through the control to the switch.
    auto* button = view->findChild<QPushButton*>("auto_login_button");
    // A mouse click on the widget, not fire on the control, shows the widget's clicked signal
    // reaches the same switch handler.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(from_qstring(button->text()), "关闭自动登录");
    EXPECT_EQ(read_setting("General", "autologin"), "1");
}
