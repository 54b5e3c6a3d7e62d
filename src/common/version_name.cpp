/*
 * Walks the name by GBK characters and refuses any "..", or any single-byte control, DEL or
 * Windows-forbidden character.
 */
#include "common/version_name.h"

bool is_safe_version_name(const Text& name) {
    if (name.find("..") != Text::npos) return false;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t len = gbk_char_len(name, i);
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // Only one-byte characters are tested, so a trail byte never counts as a forbidden
        // character.
        if (len == 1 && (c < 32 || c == 127 || Text("\\/:*?\"<>|").find(static_cast<char>(c)) != Text::npos))
            return false;
        i += len == 0 ? 1 : len;
    }
    return true;
}
