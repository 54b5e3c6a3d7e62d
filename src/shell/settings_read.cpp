/*
 * Reads the whole settings file from the run directory at each call and parses it as INI text to
 * look up one key.
 */
#include "shell/settings_read.h"

#include "common/ini.h"
#include "common/paths.h"

bool switch_is_on(const char* section, const char* key) {
    std::string content;
    if (!read_file_bytes(run_file("vlconfig.ini"), content)) return false;
    auto value = IniText::parse(content).get(section, key);
    return value && *value == "1";
}
