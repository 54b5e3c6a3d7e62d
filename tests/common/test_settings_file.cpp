/*
 * Tests the settings file, vlconfig.ini in the run directory, through read_setting, setting_is_on
 * and write_setting. Reads are tolerant: names are case-insensitive and trimmed, the first match
 * wins, and a missing or unreadable file reads as empty. Writes change only the targeted line,
 * refuse names and values that could not be read back, and replace the file through a temporary
 * file and rename. set_atomic_write_hook steps into that rename to simulate a crash or failure.
 * The fixture gives each test its own run directory and clears the hook afterwards.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "common/ini.h"
#include "common/paths.h"
#include "common/settings_file.h"

namespace fs = std::filesystem;

namespace {
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_run_dir_ = run_dir();
        char tmpl[] = "/tmp/lanzhou-settings-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        set_run_dir(dir_);
    }
    void TearDown() override {
        set_atomic_write_hook(nullptr);
        set_run_dir(old_run_dir_);
        fs::remove_all(dir_);
    }
    std::string file() const { return dir_ + "/vlconfig.ini"; }
    // Writes raw content directly, bypassing write_setting's checks, so tests can plant files the
    // writer would never produce.
    void put(const std::string& content) const { ASSERT_TRUE(write_file_atomic(file(), content)); }
    std::string content() const {
        std::string out;
        read_file_bytes(file(), out);
        return out;
    }
    // Names in the run directory other than the settings file itself.
    std::vector<std::string> strays() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir_))
            if (e.path().filename() != "vlconfig.ini") out.push_back(e.path().filename());
        return out;
    }
    std::string old_run_dir_, dir_;
};
}  // namespace

TEST_F(SettingsFileTest, MissingFileReadsEmptyAndFirstWriteCreatesIt) {
    EXPECT_FALSE(SettingsFile::exists());
    EXPECT_EQ(read_setting("tools", "autoupdate"), "");
    EXPECT_FALSE(setting_is_on("tools", "autoupdate"));
    EXPECT_EQ(SettingsFile::path(), file());

    EXPECT_TRUE(write_setting("tools", "autoupdate", "1"));
    EXPECT_TRUE(SettingsFile::exists());
    EXPECT_EQ(content(), "[tools]\r\nautoupdate=1\r\n");
    EXPECT_TRUE(setting_is_on("tools", "autoupdate"));
    EXPECT_EQ(read_setting("tools", "missing"), "");
    EXPECT_EQ(read_setting("General", "autoupdate"), "");

    // The path follows the run directory at every access.
    char other[] = "/tmp/lanzhou-settings-XXXXXX";
    ASSERT_NE(mkdtemp(other), nullptr);
    set_run_dir(other);
    EXPECT_EQ(read_setting("tools", "autoupdate"), "");
    set_run_dir(dir_);
    fs::remove_all(other);
    EXPECT_EQ(read_setting("tools", "autoupdate"), "1");
}

// A value counts as on only if it is exactly 1 after trimming and after removing one pair of
// matching quotes; section and key match without regard to case.
TEST_F(SettingsFileTest, OnlyExactlyOneIsOn) {
    struct Case {
        const char* line;
        bool on;
    } cases[] = {
        {"k=1", true},     {"k= 1 ", true},   {"k=\"1\"", true}, {"k='1'", true}, {"K=1", true},
        {"k=true", false}, {"k=01", false},   {"k=是", false},   {"k=", false},   {"k=0", false},
        {"k=1 1", false},  {"k=\"1'", false}, {"x=1", false},
    };
    for (const Case& c : cases) {
        put(std::string("[Tools]\r\n") + c.line + "\r\n");
        EXPECT_EQ(setting_is_on("tools", "k"), c.on) << c.line;
    }
}

TEST_F(SettingsFileTest, ReaderSemantics) {
    // 20000 bytes, long enough that the value cannot fit in a small fixed read buffer.
    const std::string long_value(20000, 'x');
    put("; note\r\n"
        "stray=before any section\r\n"
        "[cookie]\r\n"
        "cookie=a=1; bili_jct=t\r\n"
        "key=t\r\n"
        "[tools]\n"
        "RoomID = 5096\n"
        "name=\xB2\xE2\xCA\xD4\n"
        "dup=first\n"
        "dup=second\n"
        "noequals\n"
        "[TOOLS]\n"
        "other=in second copy\n"
        "[long]\r\n"
        "v=" + long_value + "\r\n"
        "[last]\r\n"
        "end=no line end");
    // Everything after the first "=" is the value, including later "=" and ";".
    EXPECT_EQ(read_setting("cookie", "cookie"), "a=1; bili_jct=t");
    EXPECT_EQ(read_setting("cookie", "key"), "t");
    EXPECT_EQ(read_setting("tools", "roomid"), "5096");
    EXPECT_EQ(read_setting("tools", "name"), "\xB2\xE2\xCA\xD4");
    // With duplicate keys the first one wins; a line without "=" defines nothing.
    EXPECT_EQ(read_setting("tools", "dup"), "first");
    EXPECT_EQ(read_setting("tools", "noequals"), "");
    EXPECT_EQ(read_setting("tools", "other"), "");  // only the first matching section is read
    EXPECT_EQ(read_setting("long", "v"), long_value);
    EXPECT_EQ(read_setting("last", "end"), "no line end");
    // An empty section or key never matches, not even the stray line before any section.
    EXPECT_EQ(read_setting("", "stray"), "");
    EXPECT_EQ(read_setting("cookie", ""), "");
}

TEST_F(SettingsFileTest, WriterKeepsEveryOtherByte) {
    struct Case {
        const char* name;
        std::string before;
        const char *section, *key, *value;
        std::string after;
    } cases[] = {
        {"replace in place, other lines untouched", "; c\r\n[tools]\r\nRoomID=1\r\nx=2\r\n[b]\r\ny=3\r\n", "tools",
         "roomid", "5096", "; c\r\n[tools]\r\nroomid=5096\r\nx=2\r\n[b]\r\ny=3\r\n"},
        {"new key at the end of its section, before blank lines", "[tools]\r\nx=2\r\n\r\n[b]\r\ny=3\r\n", "TOOLS",
         "heart", "1", "[tools]\r\nx=2\r\nheart=1\r\n\r\n[b]\r\ny=3\r\n"},
        {"new key in an empty section", "[tools]\r\n[b]\r\n", "tools", "heart", "1",
         "[tools]\r\nheart=1\r\n[b]\r\n"},
        {"new section after a last line without line end", "[a]\r\nx=1", "General", "autologin", "1",
         "[a]\r\nx=1\r\n[General]\r\nautologin=1\r\n"},
        {"LF-only file", "[a]\nx=1\nnoise\n", "a", "x", "0", "[a]\nx=0\nnoise\n"},
        {"duplicate key: the first is replaced", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "0", "[a]\r\nk=0\r\nk=2\r\n"},
        {"duplicate section: the first is used", "[a]\r\nx=1\r\n[a]\r\ny=1\r\n", "a", "y", "0",
         "[a]\r\nx=1\r\ny=0\r\n[a]\r\ny=1\r\n"},
        {"GBK value stored as it is", "", "tools", "name", "\xB2\xE2\xCA\xD4",
         "[tools]\r\nname=\xB2\xE2\xCA\xD4\r\n"},
        {"a line beginning with # is a key like any other", "[a]\r\n#k=1\r\n; c=1\r\n", "a", "#k", "0",
         "[a]\r\n#k=0\r\n; c=1\r\n"},
    };
    // An empty before removes the file, so that case shows the first write creating it.
    for (const Case& c : cases) {
        if (c.before.empty()) fs::remove(file());
        else put(c.before);
        EXPECT_TRUE(write_setting(c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(content(), c.after) << c.name;
        // Each write must also read back as the written value.
        EXPECT_EQ(read_setting(c.section, c.key), c.value) << c.name;
    }
}

TEST_F(SettingsFileTest, LongValueRoundTrip) {
    std::string value;
    while (value.size() < 20000) value += "a=1; \xB2\xE2";
    EXPECT_TRUE(write_setting("cookie", "cookie", value));
    EXPECT_EQ(read_setting("cookie", "cookie"), value);
}

TEST_F(SettingsFileTest, RefusesInputThatWouldCorruptTheFile) {
    put("[tools]\r\nx=1\r\n");
    struct Case {
        std::string section, key, value;
    } cases[] = {
        {"", "k", "1"},          {"tools", "", "1"},         {"to]ols", "k", "1"},     {"to\nols", "k", "1"},
        {"tools", "k=v", "1"},   {"tools", "k\r", "1"},      {"tools", "[k", "1"},     {"tools", ";k", "1"},
        {"tools", "k", "1\r\n[x]"}, {"tools", "k", std::string("a\0b", 3)},
        // Names the reader trims: never readable back, each write would add a line.
        {"tools", " k", "1"},    {"tools", "k ", "1"},       {"tools", "k\t", "1"},    {"\ttools", "k", "1"},
        {"tools ", "k", "1"},
        {" \t", "k", "1"},        {"tools", " ", "1"},        {"tools", " [k", "1"},    {"tools", "\t;k", "1"},
    };
    // Every case must be refused without touching the file.
    for (const Case& c : cases) EXPECT_FALSE(write_setting(c.section, c.key, c.value)) << c.section << "/" << c.key;
    EXPECT_EQ(content(), "[tools]\r\nx=1\r\n");
}

// With a directory at the file's path, reads are empty and the write fails, leaving the directory
// and its contents in place and no temporary file behind.
TEST_F(SettingsFileTest, UnreadableFileReadsEmptyAndIsNeverReplaced) {
    fs::create_directory(file());
    fs::create_directory(file() + "/inside");
    EXPECT_TRUE(SettingsFile::path() == file() && !SettingsFile::exists());
    EXPECT_EQ(read_setting("tools", "autoupdate"), "");
    EXPECT_FALSE(write_setting("tools", "autoupdate", "1"));
    EXPECT_TRUE(fs::is_directory(file() + "/inside"));
    EXPECT_TRUE(strays().empty());
}

TEST_F(SettingsFileTest, CrashInTheMiddleOfAWriteKeepsTheOldFile) {
    put("[tools]\r\nheart=1\r\n");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The process dies after the new content is on disk but before it replaces the file.
        set_atomic_write_hook([](const std::string&) -> bool { _exit(0); });
        write_setting("tools", "dailybag", "1");
        // Reached only if the hook never ran; the parent requires exit status 0.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The old file survives the interrupted write unchanged.
    EXPECT_EQ(content(), "[tools]\r\nheart=1\r\n");
    ASSERT_EQ(strays().size(), 1u);  // the half-done temporary file, with whatever it held
    EXPECT_EQ(read_setting("tools", "dailybag"), "");

    // The next write goes through and removes the leftover; names that only look alike stay.
    const std::vector<std::string> others = {"vlconfig.ini.tmp-AB12", "vlconfig.ini.bak", "hosts.ini.tmp-ab12CD",
                                             "vlconfig.ini.tmp-ab.2CD"};
    for (const std::string& name : others) ASSERT_TRUE(write_file_atomic(dir_ + "/" + name, "x"));
    // A directory whose name looks like a leftover is also left alone.
    fs::create_directory(dir_ + "/vlconfig.ini.tmp-Dir123");
    EXPECT_TRUE(write_setting("tools", "dailybag", "1"));
    EXPECT_EQ(content(), "[tools]\r\nheart=1\r\ndailybag=1\r\n");
    std::vector<std::string> left = strays();
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = others;
    expected.push_back("vlconfig.ini.tmp-Dir123");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    for (const std::string& name : expected) fs::remove(dir_ + "/" + name);

    // A failed rename reports failure, keeps the old content and cleans up after itself.
    set_atomic_write_hook([](const std::string&) { return false; });
    // The hook's false return makes the rename fail, so the write reports false.
    EXPECT_FALSE(write_setting("tools", "heart", "0"));
    set_atomic_write_hook(nullptr);
    EXPECT_EQ(content(), "[tools]\r\nheart=1\r\ndailybag=1\r\n");
    EXPECT_TRUE(strays().empty());
}

// Two threads each write 100 values to their own key; both finish at 99 and keep survives, so no
// write dropped another thread's key.
TEST_F(SettingsFileTest, ConcurrentWritersKeepEachOthersKeys) {
    put("[tools]\r\nkeep=1\r\n");
    auto writer = [](const char* key) {
        for (int i = 0; i < 100; ++i) write_setting("tools", key, std::to_string(i));
    };
    std::thread a(writer, "a"), b(writer, "b");
    a.join();
    b.join();
    EXPECT_EQ(read_setting("tools", "a"), "99");
    EXPECT_EQ(read_setting("tools", "b"), "99");
    EXPECT_EQ(read_setting("tools", "keep"), "1");
    EXPECT_TRUE(strays().empty());
}
