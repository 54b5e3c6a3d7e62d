/*
 * Tests protect_text and unprotect_text. Each test gets its own temporary folder and points
 * XDG_CONFIG_HOME at a config folder inside it, so the key file is made, damaged or left missing
 * there without touching the user's own. The cases cover a round trip, values that were changed
 * after protection, a foreign, damaged or unusable key, plain values that pass through unchanged,
 * and a protected value stored through the settings file. TearDown puts the variable back as it
 * was and removes the folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "common/ini.h"
#include "common/paths.h"
#include "common/settings_file.h"
#include "platform/protect.h"

namespace fs = std::filesystem;

namespace {
class ProtectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Whether the variable was set is kept apart from its value, so TearDown can either
        // restore it or unset it. Without this, later tests would see this test's deleted folder.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        had_old_ = old != nullptr;
        if (old) old_ = old;
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
        // string literal.
        char tmpl[] = "/tmp/lanzhou-protect-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        use_config(dir_ + "/config");
    }
    void TearDown() override {
        if (had_old_) setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(dir_);
    }
    void use_config(const std::string& path) { setenv("XDG_CONFIG_HOME", path.c_str(), 1); }
    // The key is expected at XDG_CONFIG_HOME plus "/lanzhou/session.key".
    std::string key_file() const { return dir_ + "/config/lanzhou/session.key"; }
    // Returns the permission bits, or 0xFFFF when stat fails; no mode can have that value, so a
    // missing file fails every mode check.
    static unsigned mode_of(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFu;
    }
    bool had_old_ = false;
    std::string old_, dir_;
};

const Text kCookie = "SESSDATA=abc%2C123; bili_jct=0123456789abcdef";
}  // namespace

TEST_F(ProtectTest, RoundTripMakesPrivateKeyFile) {
    EXPECT_EQ(protection_key_path(), key_file());
    std::string long_text;
    while (long_text.size() < 20000) long_text += "a=1; \xB2\xE2";
    for (const Text& plain : {kCookie, Text("t"), Text("\xB2\xE2\xCA\xD4 \xA1\xA1"), Text(long_text)}) {
        auto stored = protect_text(plain);
        ASSERT_TRUE(stored);
        ASSERT_TRUE(is_protected_text(*stored));
        // The text after the prefix must use only the Base64 alphabet and padding.
        std::string_view body = std::string_view(*stored).substr(kProtectedPrefix.size());
        EXPECT_EQ(body.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string_view::npos);
        // Short values are skipped because a short piece could turn up in Base64 text by chance.
        if (plain.size() > 8) {
            EXPECT_EQ(stored->find(plain.substr(0, 8)), Text::npos);
        }
        EXPECT_EQ(unprotect_text(*stored), plain);
        EXPECT_NE(protect_text(plain), stored);  // a fresh nonce every time
    }
    EXPECT_EQ(mode_of(key_file()), 0600u);
    EXPECT_EQ(mode_of(dir_ + "/config/lanzhou"), 0700u);
    // The key file holds exactly 32 bytes.
    EXPECT_EQ(fs::file_size(key_file()), 32u);

    EXPECT_EQ(protect_text(""), Text(""));
    EXPECT_EQ(unprotect_text(""), Text(""));
}

TEST_F(ProtectTest, ChangedValuesDoNotUnprotect) {
    auto stored = protect_text(kCookie);
    ASSERT_TRUE(stored);
    const std::size_t p = kProtectedPrefix.size();
    auto flip = [&](std::size_t at) {
        Text t = *stored;
        // Each flip always changes the character and keeps it valid Base64, so only the decoded
        // bytes differ.
        t[at] = t[at] == 'A' ? 'B' : 'A';
        return t;
    };
    struct Case {
        const char* name;
        Text value;
    } cases[] = {
        {"nonce", flip(p + 2)},
        {"ciphertext", flip(p + 24)},
        {"tag", flip(stored->size() - 4)},
        {"cut short", stored->substr(0, stored->size() - 4)},
        {"one block only", stored->substr(0, p + 4)},
        {"prefix only", Text(kProtectedPrefix)},
        {"extra block", *stored + "AAAA"},
        {"not Base64", stored->substr(0, p + 8) + "*" + stored->substr(p + 9)},
        {"line break", stored->substr(0, p + 8) + "\n" + stored->substr(p + 8, stored->size() - p - 9)},
    };
    for (const Case& c : cases) EXPECT_EQ(unprotect_text(c.value), std::nullopt) << c.name;
    // The unchanged value still unprotects, so every failure above comes from its change alone.
    EXPECT_EQ(unprotect_text(*stored), kCookie);
}

TEST_F(ProtectTest, ForeignOrMissingKeyDoesNotUnprotect) {
    auto stored = protect_text(kCookie);
    ASSERT_TRUE(stored);

    // Another user's key: unprotect fails and makes no key of its own.
    use_config(dir_ + "/other");
    EXPECT_EQ(unprotect_text(*stored), std::nullopt);
    EXPECT_FALSE(fs::exists(dir_ + "/other"));
    // A new key made in the other folder still cannot open the old value.
    ASSERT_TRUE(protect_text("x"));
    EXPECT_EQ(unprotect_text(*stored), std::nullopt);

    // The key file replaced or damaged in place.
    use_config(dir_ + "/config");
    std::string key;
    ASSERT_TRUE(read_file_bytes(key_file(), key));
    // Flipping the low bit keeps the key 32 bytes long but makes it wrong.
    key[0] = static_cast<char>(key[0] ^ 1);
    ASSERT_TRUE(write_file_atomic(key_file(), key));
    EXPECT_EQ(unprotect_text(*stored), std::nullopt);
    // A 16-byte key has the wrong length.
    ASSERT_TRUE(write_file_atomic(key_file(), key.substr(0, 16)));
    EXPECT_EQ(unprotect_text(*stored), std::nullopt);
    EXPECT_EQ(protect_text(kCookie), std::nullopt);  // a damaged key is never silently replaced
    EXPECT_EQ(fs::file_size(key_file()), 16u);

    // No config folder can be made: nothing is protected, so nothing is stored in plain.
    ASSERT_TRUE(write_file_atomic(dir_ + "/plainfile", "x"));
    // The config path is a plain file, so no folder can be made under it.
    use_config(dir_ + "/plainfile");
    EXPECT_EQ(protect_text(kCookie), std::nullopt);
}

TEST_F(ProtectTest, PlainValueFromAnEarlierVersionIsUsedUnchanged) {
    // Look-alike values that are not protected come back as they are.
    for (const char* plain : {"a=1; bili_jct=t", "t", "gcm1,abc", " ,gcm1,"}) {
        EXPECT_FALSE(is_protected_text(plain)) << plain;
        EXPECT_EQ(unprotect_text(plain), Text(plain));
    }
    // Reading plain values never creates a key.
    EXPECT_FALSE(fs::exists(key_file()));
}

TEST_F(ProtectTest, ProtectedValueSurvivesTheSettingsFile) {
    char tmpl[] = "/tmp/lanzhou-run-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string old_run = run_dir();
    // The settings file is written under a temporary run folder, and the old run folder is
    // restored at the end.
    set_run_dir(tmpl);
    auto stored = protect_text(kCookie);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(write_setting("cookie", "cookie", *stored));
    std::string on_disk;
    ASSERT_TRUE(read_file_bytes(SettingsFile::path(), on_disk));
    // The on-disk file must not contain any of the plain cookie.
    EXPECT_EQ(on_disk.find("bili_jct"), std::string::npos);
    EXPECT_EQ(unprotect_text(read_setting("cookie", "cookie")), kCookie);
    set_run_dir(old_run);
    fs::remove_all(tmpl);
}
