#include "common/settings_file.h"

#include <mutex>

#include "common/ini.h"
#include "common/paths.h"

namespace {
std::mutex g_settings_mutex;

bool has_any(std::string_view s, std::string_view chars) { return s.find_first_of(chars) != std::string_view::npos; }

// The reader trims blanks and tabs around names, so such a name could never be read back.
bool padded(std::string_view name) {
    return name.front() == ' ' || name.front() == '\t' || name.back() == ' ' || name.back() == '\t';
}

bool writable_names(std::string_view section, std::string_view key, std::string_view value) {
    static constexpr std::string_view line_breaks("\r\n\0", 3);
    if (section.empty() || key.empty() || padded(section) || padded(key)) return false;
    if (has_any(section, line_breaks) || has_any(key, line_breaks) || has_any(value, line_breaks)) return false;
    if (has_any(section, "]") || has_any(key, "=")) return false;
    if (key.front() == '[' || key.front() == ';') return false;
    return true;
}
}  // namespace

std::string SettingsFile::path() { return run_file(name); }

bool SettingsFile::exists() { return file_exists(path()); }

Text read_setting(std::string_view section, std::string_view key) {
    if (section.empty() || key.empty()) return Text();
    std::string content;
    {
        std::lock_guard lock(g_settings_mutex);
        if (read_file_status(SettingsFile::path(), content) != FileRead::ok) return Text();
    }
    return IniText::parse(content).get(section, key).value_or(Text());
}

bool write_setting(std::string_view section, std::string_view key, std::string_view value) {
    if (!writable_names(section, key, value)) return false;
    std::lock_guard lock(g_settings_mutex);
    const std::string path = SettingsFile::path();
    std::string content;
    if (read_file_status(path, content) == FileRead::failed) return false;
    IniText ini = IniText::parse(content);
    ini.set(section, key, value);
    // A write cut short by a crash left its temporary file, which may hold the protected
    // session; no write of ours is under way while the lock is held.
    remove_atomic_write_leftovers(path);
    return write_file_atomic(path, ini.serialise());
}

bool setting_is_on(std::string_view section, std::string_view key) { return read_setting(section, key) == "1"; }
