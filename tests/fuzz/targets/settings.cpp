// The settings file: a parse keeps every byte through a round trip, and a written setting
// reads back, also through the file, with the other lines kept.
#include <string>
#include <vector>

#include "common/ini.h"
#include "common/paths.h"
#include "common/settings_file.h"
#include "fuzz_support.h"
#include "support/temp_dir.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// A value reads back as written unless blanks at its ends or quotes around it are trimmed.
bool reads_back_plain(const std::string& value) {
    if (value.empty()) return true;
    if (blank(value.front()) || blank(value.back())) return false;
    return value.front() != '"' && value.front() != '\'';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TempDir* dir = [] {
        auto* d = new TempDir;
        set_run_dir(d->path());
        return d;
    }();
    const std::vector<std::string> p = fuzz_parts(data, size, 4);
    const std::string& section = p[0];
    const std::string& key = p[1];
    const std::string& value = p[2];
    const std::string& content = p[3];

    IniText ini = IniText::parse(content);
    FUZZ_CHECK(ini.serialise() == content);

    dir->write(SettingsFile::name, content);
    const std::optional<Text> before = ini.get(section, key);
    if (!section.empty() && !key.empty()) FUZZ_CHECK(read_setting(section, key) == before.value_or(Text()));
    if (!write_setting(section, key, value)) {
        Text unchanged;
        FUZZ_CHECK(read_file_bytes(SettingsFile::path(), unchanged) && unchanged == content);
        return 0;
    }
    ini.set(section, key, value);
    const Text written = ini.serialise();
    Text on_disk;
    FUZZ_CHECK(read_file_bytes(SettingsFile::path(), on_disk) && on_disk == written);
    FUZZ_CHECK(IniText::parse(written).serialise() == written);
    if (reads_back_plain(value)) {
        FUZZ_CHECK(read_setting(section, key) == value);
        FUZZ_CHECK(ini.get(section, key) == value);
    }
    // Writing it again changes nothing.
    FUZZ_CHECK(write_setting(section, key, value));
    FUZZ_CHECK(read_file_bytes(SettingsFile::path(), on_disk) && on_disk == written);
    return 0;
}
