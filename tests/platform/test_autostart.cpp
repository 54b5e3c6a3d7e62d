/*
 * Tests the desktop autostart entry. desktop_exec_value turns a program path into a quoted Exec
 * value or refuses it. set_autostart writes "<config>/autostart/<name>.desktop" and an icon under
 * "<config>/<name>/", and cancel_autostart removes both. autostart_dir resolves from
 * XDG_CONFIG_HOME, falling back to HOME. The fixture points XDG_CONFIG_HOME at one temporary
 * folder so every entry lands there, while a second temporary folder holds the programs being
 * registered.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>

#include "common/ini.h"
#include "common/paths.h"
#include "platform/autostart.h"
#include "platform/program_icon_svg.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {
class AutostartTest : public ::testing::Test {
protected:
    TempDir config, programs;
    // Members are built in declaration order, so config already exists and has a path when this
    // sets the variable; it is restored when the fixture ends.
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().c_str()};
    std::string entry(const std::string& name) const { return config.path() + "/autostart/" + name + ".desktop"; }
};
}  // namespace

TEST(DesktopExec, QuotesAndEscapesPerDesktopEntryRules) {
    struct Case {
        const char* path;
        // nullopt means the path cannot become an Exec value at all: it has a line break, bytes
        // that are not valid UTF-8, or is empty.
        std::optional<std::string> exec;
    } cases[] = {
        {"/opt/lanzhou/lanzhou", "\"/opt/lanzhou/lanzhou\""},
        {"/home/u/my apps/lanzhou", "\"/home/u/my apps/lanzhou\""},
        // shell-special characters get a backslash inside the quotes; that backslash is
        // itself doubled at the string-value level
        {"/tmp/a$b/x", "\"/tmp/a\\\\$b/x\""},
        {"/tmp/q\"t`b\\s", "\"/tmp/q\\\\\"t\\\\`b\\\\\\\\s\""},
        {"/tmp/100%/x", "\"/tmp/100%%/x\""},
        {"/tmp/\xe5\xb2\x9a\xe8\x88\x9f/x", "\"/tmp/\xe5\xb2\x9a\xe8\x88\x9f/x\""},
        {"/tmp/a\nb", std::nullopt},
        {"/tmp/a\rb", std::nullopt},
        {"/tmp/\xc0\xafx", std::nullopt},  // overlong "/": not UTF-8
        {"/tmp/\xe5\xb2", std::nullopt},   // cut character
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(desktop_exec_value(c.path), c.exec) << c.path;
}

TEST_F(AutostartTest, SetWritesTheEntryWithTheProgramsIconAndCancelRemovesThem) {
    std::string program = programs.file("my $app 100%");
    programs.write("my $app 100%", "x");
    ASSERT_TRUE(set_autostart("lanzhou", program));
    std::string content;
    ASSERT_TRUE(read_file_bytes(entry("lanzhou"), content));
    const std::string icon = config.path() + "/lanzhou/lanzhou.svg";
    // The written entry uses the same escaping as the table above: "$" gets a backslash that is
    // doubled in the file, "%" becomes "%%" as the desktop entry rules require for a literal
    // percent, and the space stays plain inside the quotes; Icon is an absolute path into the
    // config folder.
    EXPECT_EQ(content, "[Desktop Entry]\nType=Application\nName=lanzhou\nExec=\"" + programs.path() +
                           "/my \\\\$app 100%%\"\nIcon=" + icon + "\nX-GNOME-Autostart-enabled=true\n");
    std::string svg;
    ASSERT_TRUE(read_file_bytes(icon, svg));
    EXPECT_FALSE(svg.empty());
    // The icon file holds exactly the bytes that program_icon_svg gives.
    EXPECT_EQ(QByteArray::fromStdString(svg), program_icon_svg());
    // Setting again replaces the entry.
    ASSERT_TRUE(set_autostart("lanzhou", program));
    // One cancel removes both the entry and the icon written beside the config.
    EXPECT_TRUE(cancel_autostart("lanzhou"));
    EXPECT_FALSE(file_exists(entry("lanzhou")));
    EXPECT_FALSE(file_exists(icon));
    EXPECT_TRUE(cancel_autostart("lanzhou"));  // already absent
}

TEST_F(AutostartTest, FailuresAreReportedAndLeaveNoEntry) {
    programs.write("prog", "x");
    // Refused: a path that doesn't exist, and then one that is a folder.
    EXPECT_FALSE(set_autostart("lanzhou", programs.file("missing")));
    EXPECT_FALSE(set_autostart("lanzhou", programs.path()));  // a folder, not a program
    // Names that are empty, a dot entry, or hold a slash or a line break are refused, and nothing
    // is left behind by any of them.
    for (const char* name : {"", ".", "..", "a/b", "a\nb"}) EXPECT_FALSE(set_autostart(name, programs.file("prog"))) << name;
    EXPECT_FALSE(file_exists(entry("lanzhou")));

    // A file in the folder's place: nothing can be set, and there is nothing to cancel.
    config.write("autostart", "not a folder");
    EXPECT_FALSE(set_autostart("lanzhou", programs.file("prog")));
    // Cancel still reports success here, because no entry can exist under a file.
    EXPECT_TRUE(cancel_autostart("lanzhou"));
}

TEST_F(AutostartTest, CancelFailsWhenTheEntryCannotBeRemoved) {
    ASSERT_EQ(mkdir((config.path() + "/autostart").c_str(), 0700), 0);
    // A folder under the entry's name cannot be removed as a file, so cancel must report false
    // instead of treating the entry as absent.
    ASSERT_EQ(mkdir(entry("lanzhou").c_str(), 0700), 0);  // a folder under the entry's name
    EXPECT_FALSE(cancel_autostart("lanzhou"));
}

TEST(AutostartDir, FollowsXdgConfigHomeElseHome) {
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(autostart_dir(), "/cfg/autostart");
        EXPECT_EQ(autostart_entry_path("lanzhou"), "/cfg/autostart/lanzhou.desktop");
    }
    ScopedEnv home("HOME", "/home/u");
    // Unset, empty and relative values are all ignored, and the folder falls back to HOME plus
    // ".config".
    for (const char* xdg_value : {static_cast<const char*>(nullptr), "", "relative/cfg"}) {
        ScopedEnv xdg("XDG_CONFIG_HOME", xdg_value);
        EXPECT_EQ(autostart_dir(), "/home/u/.config/autostart");
    }
    ScopedEnv no_xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv no_home("HOME", nullptr);
    // With neither variable set the folder is unknown, and both functions give an empty string.
    EXPECT_EQ(autostart_dir(), "");
    EXPECT_EQ(autostart_entry_path("lanzhou"), "");
}
