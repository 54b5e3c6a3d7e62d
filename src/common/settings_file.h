// The settings file vlconfig.ini in the run directory: Windows-profile semantics over GBK
// bytes. Nothing is cached; every call reads the file anew, every write replaces it
// atomically. One process-wide lock covers each read and each read-modify-write, so
// writers on different threads never lose each other's keys.
#pragma once
#include <string>
#include <string_view>
#include "common/text.h"

struct SettingsFile {
    static constexpr const char* name = "vlconfig.ini";
    // The run directory + "/" + name, built anew at every call.
    static std::string path();
    static bool exists();
};

// The whole value; "" for a missing or unreadable file, section or key, or an empty
// section or key name.
Text read_setting(std::string_view section, std::string_view key);

// Creates the file and the section when absent and keeps every other byte. Refuses, writing
// nothing, an empty section or key, CR, LF or NUL in any part, "]" in the section, "=" in the
// key, a key beginning with "[" or ";", or a section or key with a blank or tab at either
// end: such input would corrupt the file or could never be read back. Also false
// when the existing file cannot be read (it is never replaced by a fresh one then) or the
// write fails.
bool write_setting(std::string_view section, std::string_view key, std::string_view value);

// True only when the value reads exactly "1".
bool setting_is_on(std::string_view section, std::string_view key);
