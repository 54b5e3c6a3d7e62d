// The settings file against a plain model of its rules: lines with their own ends, the first
// header of a name (ASCII case ignored) up to the next header, the first key line in it, its
// value trimmed and unquoted; a write replaces that line, or adds one after the section's
// last line that holds anything, or a new section at the end, and refuses the names the
// README lists. The file on disk and every read are compared with the model.
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/ini.h"
#include "common/paths.h"
#include "common/settings_file.h"
#include "fuzz_support.h"
#include "reference.h"
#include "support/temp_dir.h"

namespace {

struct Line {
    std::string text, eol;
};

std::vector<Line> lines_of(const std::string& content) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < content.size()) {
        const std::size_t nl = content.find('\n', pos);
        if (nl == std::string::npos) {
            lines.push_back({content.substr(pos), ""});
            break;
        }
        const bool crlf = nl > pos && content[nl - 1] == '\r';
        lines.push_back({content.substr(pos, nl - pos - (crlf ? 1 : 0)), crlf ? "\r\n" : "\n"});
        pos = nl + 1;
    }
    return lines;
}

std::string joined(const std::vector<Line>& lines) {
    std::string out;
    for (const Line& l : lines) out += l.text + l.eol;
    return out;
}

// Blanks and tabs off both ends, and a stray CR before the line end.
std::string stripped(std::string s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(0, 1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    return s;
}

bool same(const std::string& a, const std::string& b) { return ref::lower_bytes(a) == ref::lower_bytes(b); }

std::optional<std::string> header(const std::string& text) {
    const std::string line = stripped(text);
    const std::size_t close = line.find(']');
    if (line.empty() || line[0] != '[' || close == std::string::npos) return std::nullopt;
    return stripped(line.substr(1, close - 1));
}

// The key of a key line, and its value as read.
std::optional<std::pair<std::string, std::string>> key_line(const std::string& text) {
    const std::string line = stripped(text);
    const std::size_t eq = line.find('=');
    if (line.empty() || line[0] == '[' || line[0] == ';' || eq == std::string::npos) return std::nullopt;
    const std::string key = stripped(line.substr(0, eq));
    std::string value = stripped(line.substr(eq + 1));
    if (key.empty()) return std::nullopt;
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return std::make_pair(key, value);
}

// The section's header line and the line after its last, or nothing.
std::optional<std::pair<std::size_t, std::size_t>> section(const std::vector<Line>& lines, const std::string& name) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::optional<std::string> h = header(lines[i].text);
        if (!h || !same(*h, name)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !header(lines[end].text)) ++end;
        return std::make_pair(i, end);
    }
    return std::nullopt;
}

std::optional<std::size_t> key_at(const std::vector<Line>& lines, const std::string& name, const std::string& key) {
    const auto range = section(lines, name);
    if (!range) return std::nullopt;
    for (std::size_t i = range->first + 1; i < range->second; ++i)
        if (const auto kv = key_line(lines[i].text); kv && same(kv->first, key)) return i;
    return std::nullopt;
}

std::string get(const std::vector<Line>& lines, const std::string& name, const std::string& key) {
    if (name.empty() || key.empty()) return "";
    const std::optional<std::size_t> at = key_at(lines, name, key);
    return at ? key_line(lines[*at].text)->second : "";
}

bool blank_end(const std::string& s) {
    return s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t';
}

bool refused(const std::string& name, const std::string& key, const std::string& value) {
    if (name.empty() || key.empty()) return true;
    for (const std::string* part : {&name, &key, &value})
        if (part->find_first_of("\r\n") != std::string::npos) return true;
    return name.find(']') != std::string::npos || key.find('=') != std::string::npos || key[0] == '[' ||
           key[0] == ';' || blank_end(name) || blank_end(key);
}

void set(std::vector<Line>& lines, const std::string& name, const std::string& key, const std::string& value) {
    const Line entry{key + "=" + value, "\r\n"};
    if (const std::optional<std::size_t> at = key_at(lines, name, key)) {
        lines[*at].text = entry.text;
        return;
    }
    std::size_t after;
    if (const auto range = section(lines, name)) {
        after = range->first;
        for (std::size_t i = range->first + 1; i < range->second; ++i)
            if (!stripped(lines[i].text).empty()) after = i;
    } else {
        after = lines.size();
        lines.push_back({"[" + name + "]", "\r\n"});
        if (after > 0 && lines[after - 1].eol.empty()) lines[after - 1].eol = "\r\n";
    }
    if (lines[after].eol.empty()) lines[after].eol = "\r\n";
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after + 1), entry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TempDir* dir = [] {
        // Every input writes the file and syncs it twice: on a memory file system the syncs
        // cost nothing, so many more inputs run.
        if (access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
        auto* d = new TempDir;
        set_run_dir(d->path());
        return d;
    }();
    const std::vector<std::string> p = fuzz_parts(data, size, 4);
    const std::string& name = p[0];
    const std::string& key = p[1];
    const std::string& value = p[2];
    const std::string& content = p[3];

    FUZZ_CHECK(IniText::parse(content).serialise() == content);
    std::vector<Line> lines = lines_of(content);

    // Every section the text names with every key it holds, not only the input's own pair.
    std::vector<std::string> names, keys;
    for (const Line& l : lines) {
        if (const auto h = header(l.text); h && !h->empty() && names.size() < 8) names.push_back(*h);
        if (const auto kv = key_line(l.text); kv && keys.size() < 8) keys.push_back(kv->first);
    }
    const IniText ini = IniText::parse(content);
    for (const std::string& n : names)
        for (const std::string& k : keys) FUZZ_CHECK(ini.get(n, k).value_or("") == get(lines, n, k));

    dir->write(SettingsFile::name, content);
    FUZZ_CHECK(read_setting(name, key) == get(lines, name, key));
    if (!name.empty() && !key.empty())
        FUZZ_CHECK(ini.get(name, key).value_or("") == get(lines, name, key));
    Text on_disk;
    if (refused(name, key, value)) {
        FUZZ_CHECK(!write_setting(name, key, value));
        FUZZ_CHECK(read_file_bytes(SettingsFile::path(), on_disk) && on_disk == content);
        return 0;
    }
    // The value quoted either way, in memory: each pair of quotes is read off.
    for (const char* quote : {"\"", "'"}) {
        IniText quoted = IniText::parse(content);
        std::vector<Line> model = lines;
        quoted.set(name, key, quote + value + quote);
        set(model, name, key, quote + value + quote);
        FUZZ_CHECK(quoted.serialise() == joined(model) && quoted.get(name, key).value_or("") == get(model, name, key));
    }
    FUZZ_CHECK(write_setting(name, key, value));
    set(lines, name, key, value);
    FUZZ_CHECK(read_file_bytes(SettingsFile::path(), on_disk) && on_disk == joined(lines));
    FUZZ_CHECK(read_setting(name, key) == get(lines, name, key));
    // Writing it again changes nothing.
    FUZZ_CHECK(write_setting(name, key, value));
    FUZZ_CHECK(read_file_bytes(SettingsFile::path(), on_disk) && on_disk == joined(lines));
    return 0;
}
