/*
 * Creates and removes a per-user XDG autostart entry. The config folder comes from an absolute
 * XDG_CONFIG_HOME, or else from HOME/.config. A name must be one UTF-8 path component before it
 * becomes a file name or a value. set_autostart checks everything first, then writes the optional
 * icon, and writes the entry last. cancel_autostart removes the icon and then decides its result
 * by the entry alone.
 */
#include "platform/autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "common/ini.h"
#include "common/paths.h"
#include "platform/program_icon_svg.h"

namespace {
// Strict UTF-8 check: extra counts the continuation bytes a lead byte announces, and 9 marks a
// byte that cannot start a character.
bool valid_utf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
        // C0 and C1 could only start overlong two-byte forms, and leads above F4 pass U+10FFFF.
        // The length test refuses a sequence cut off at the string's end.
        if (extra == 9 || (extra == 1 && c < 0xC2) || (extra == 3 && c > 0xF4) || i + extra >= s.size())
            return false;
        // The lead keeps its payload bits. E4 B8 AD gives 4, then (4<<6)|0x38 = 0x138, then
        // (0x138<<6)|0x2D = 0x4E2D.
        unsigned cp = extra ? c & (0x3F >> extra) : c;
        for (std::size_t k = 1; k <= extra; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong three- and four-byte forms, surrogates.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

// A name becomes a file name and a Name= value: one plain path component.
bool usable_name(const std::string& name) {
    // "." and ".." would name a folder rather than a file. Bytes below 0x20 include CR and LF,
    // which would break a line of the entry.
    if (name.empty() || name == "." || name == ".." || !valid_utf8(name)) return false;
    for (char c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

std::string config_dir() {
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return config;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return join_path(home, ".config");
    return {};
}

// Backslash is the escape character in a desktop-entry string value, so it is doubled and every
// other byte passes unchanged.
std::string string_value(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}
}  // namespace

std::string autostart_dir() {
    const std::string config = config_dir();
    return config.empty() ? std::string() : join_path(config, "autostart");
}

std::string autostart_icon_path(const std::string& name) {
    const std::string config = config_dir();
    // The icon path is also written into the Icon= value, so the config folder from the
    // environment must be UTF-8 too.
    if (config.empty() || !usable_name(name) || !valid_utf8(config)) return {};
    return join_path(join_path(config, "lanzhou"), name + ".svg");
}

std::string autostart_entry_path(const std::string& name) {
    std::string dir = autostart_dir();
    if (dir.empty() || !usable_name(name)) return {};
    return join_path(dir, name + ".desktop");
}

// Two layers of escaping. /a$b first becomes "/a\$b" for the Exec quoting, and then its backslash
// is doubled for the string value, giving "/a\\$b". /a%b becomes "/a%%b".
std::optional<std::string> desktop_exec_value(const std::string& program_path) {
    if (program_path.empty() || !valid_utf8(program_path)) return std::nullopt;
    std::string quoted = "\"";
    for (char c : program_path) {
        if (c == '\r' || c == '\n') return std::nullopt;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // The Exec key is a string value, so its backslashes are escaped once more; "%" would
    // start a field code.
    std::string out;
    for (char c : quoted) {
        if (c == '\\') out += "\\\\";
        else if (c == '%') out += "%%";
        else out += c;
    }
    return out;
}

bool set_autostart(const std::string& name, const std::string& program_path) {
    std::string entry = autostart_entry_path(name);
    std::optional<std::string> exec = desktop_exec_value(program_path);
    // All checks run before any folder or file is made, so a refusal leaves the disk untouched.
    if (entry.empty() || !exec || !file_exists(program_path)) return false;
    std::error_code ec;
    std::filesystem::create_directories(autostart_dir(), ec);
    if (ec) return false;
    std::string content = "[Desktop Entry]\nType=Application\nName=" + string_value(name) + "\nExec=" + *exec + "\n";
    // The icon is a picture only: an entry without one still starts the program.
    const std::string icon = autostart_icon_path(name);
    const QByteArray svg = program_icon_svg();
    // The config folder comes from the environment and may hold a line break. The name cannot, but
    // the path still has to fit one line of the entry.
    if (!icon.empty() && !svg.isEmpty() && icon.find_first_of("\r\n") == std::string::npos) {
        std::filesystem::create_directories(std::filesystem::path(icon).parent_path(), ec);
        // The Icon key is added only after the picture was written, so it never names a file that
        // failed to be written.
        if (!ec && write_file_atomic(icon, svg.toStdString())) content += "Icon=" + string_value(icon) + "\n";
    }
    // The entry is written last, after any icon it names.
    return write_file_atomic(entry, content + "X-GNOME-Autostart-enabled=true\n");
}

bool cancel_autostart(const std::string& name) {
    std::string entry = autostart_entry_path(name);
    if (entry.empty()) return false;
    const std::string icon = autostart_icon_path(name);
    // A failure to remove the icon does not change the result.
    if (!icon.empty()) (void)::unlink(icon.c_str());
    if (::unlink(entry.c_str()) == 0) return true;
    // Absent, or a file in place of the folder: either way there is no entry.
    return errno == ENOENT || errno == ENOTDIR;
}
