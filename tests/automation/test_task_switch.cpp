/*
 * Checks the task switch table and press_task_switch against a fresh temporary run directory. It
 * covers each SwitchId's record, the caption shown for the saved state, and what a press writes to
 * the settings file and to the switch's in-memory flag. SetUp points the run directory at a new
 * mkdtemp directory, so every test starts without a settings file. TearDown turns every flag off
 * and restores the old run directory, because the flags are process-wide and would otherwise carry
 * into later tests.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "automation/task_switch.h"
#include "common/ini.h"
#include "common/paths.h"
#include "common/settings_file.h"

namespace fs = std::filesystem;

namespace {
// The tests below cover only the switches listed here.
constexpr SwitchId kAll[] = {
    SwitchId::silver_to_coin, SwitchId::daily_bag,        SwitchId::main_site_sign_in, SwitchId::live_site_sign_in,
    SwitchId::double_watch,   SwitchId::room_heartbeat,   SwitchId::gift_lottery,      SwitchId::auto_login,
    SwitchId::start_with_system, SwitchId::auto_update,   SwitchId::silent_start,      SwitchId::jury_auto_vote,
    SwitchId::gift_auto_send,
};

class TaskSwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_run_dir_ = run_dir();
        // mkdtemp replaces the XXXXXX in place, so the template must be a writable array and not a
        // literal pointer.
        char tmpl[] = "/tmp/lanzhou-switch-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        set_run_dir(dir_);
    }
    void TearDown() override {
        for (SwitchId id : kAll) set_switch_flag(task_switch(id), false);
        set_run_dir(old_run_dir_);
        fs::remove_all(dir_);
    }
    std::string old_run_dir_, dir_;
};
}  // namespace

// With no settings file, every switch reads as off and shows its off caption.
TEST_F(TaskSwitchTest, FreshDirectoryShowsOffAndFirstPressCreatesTheFile) {
    for (SwitchId id : kAll) {
        const TaskSwitch& sw = task_switch(id);
        EXPECT_EQ(sw.id, id);
        EXPECT_FALSE(switch_saved_on(sw)) << sw.key;
        EXPECT_EQ(switch_caption(sw, switch_saved_on(sw)), sw.off_caption);
    }
    const TaskSwitch& update = task_switch(SwitchId::auto_update);
    // Pressing with the exact off caption turns the switch on, and the first write creates the
    // file with a tools section and CRLF line ends.
    SwitchPress p = press_task_switch(update, "开启自动更新");
    EXPECT_TRUE(p.on);
    EXPECT_EQ(p.caption, "关闭自动更新");
    EXPECT_EQ(g_auto_update_enabled.load(), 1);
    std::string content;
    ASSERT_TRUE(read_file_bytes(SettingsFile::path(), content));
    EXPECT_EQ(content, "[tools]\r\nautoupdate=1\r\n");
}

// Each switch is pressed on and then off, using the caption returned by the first press.
TEST_F(TaskSwitchTest, EveryPressFlipsKeyFlagAndCaption) {
    for (SwitchId id : kAll) {
        const TaskSwitch& sw = task_switch(id);
        SwitchPress on = press_task_switch(sw, sw.off_caption);
        EXPECT_TRUE(on.on);
        EXPECT_EQ(on.caption, sw.on_caption);
        EXPECT_EQ(read_setting(sw.section, sw.key), "1") << sw.key;
        // A switch whose flag is nullptr keeps only its setting, so switch_flag_on reports false
        // for it.
        EXPECT_EQ(switch_flag_on(sw), sw.flag != nullptr) << sw.key;

        SwitchPress off = press_task_switch(sw, on.caption);
        EXPECT_FALSE(off.on);
        EXPECT_EQ(off.caption, sw.off_caption);
        EXPECT_EQ(read_setting(sw.section, sw.key), "0") << sw.key;
        EXPECT_FALSE(switch_flag_on(sw)) << sw.key;
    }
    // The keys of the two sections landed where the other parts read them.
    EXPECT_EQ(read_setting("General", "autologin"), "0");
    EXPECT_EQ(read_setting("tools", "silver2coin"), "0");
}

TEST_F(TaskSwitchTest, OnlyTheExactOffCaptionSwitchesOn) {
    const TaskSwitch& bag = task_switch(SwitchId::daily_bag);
    // Any caption other than the exact off caption, including one with a trailing space, a
    // shortened one or the on caption, switches off and writes "0" over the stored "1".
    for (const char* caption : {"", "开启每日礼包", "开启每日礼包领取 ", "关闭每日礼包领取", "anything"}) {
        ASSERT_TRUE(write_setting("tools", "dailybag", "1"));
        SwitchPress p = press_task_switch(bag, caption);
        EXPECT_FALSE(p.on) << caption;
        EXPECT_EQ(read_setting("tools", "dailybag"), "0");
    }
    // A stored value that is not exactly "1" shows the off caption, so the next press writes "1".
    for (const char* stored : {"true", "01", "是"}) {
        ASSERT_TRUE(write_setting("tools", "dailybag", stored));
        Text caption = switch_caption(bag, switch_saved_on(bag));
        // The off caption shown for these values makes the press write a real "1".
        EXPECT_TRUE(press_task_switch(bag, caption).on) << stored;
        EXPECT_EQ(read_setting("tools", "dailybag"), "1");
    }
}
