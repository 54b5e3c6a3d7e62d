#include "common/ini.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

std::string_view strip(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}
}  // namespace

IniText IniText::parse(std::string_view content) {
    IniText ini;
    Section* current = nullptr;
    std::size_t pos = 0;
    while (pos <= content.size()) {
        std::size_t eol = content.find('\n', pos);
        std::string_view line = strip(content.substr(pos, eol == std::string_view::npos ? content.npos : eol - pos));
        pos = (eol == std::string_view::npos) ? content.size() + 1 : eol + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            auto close = line.find(']');
            if (close == std::string_view::npos) continue;
            std::string_view name = strip(line.substr(1, close - 1));
            current = ini.find_section(name);
            if (!current) {
                ini.sections_.push_back(Section{Text(name), {}});
                current = &ini.sections_.back();
            }
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string_view::npos || !current) continue;
        std::string_view key = strip(line.substr(0, eq));
        if (key.empty()) continue;
        std::string_view value = strip(line.substr(eq + 1));
        bool seen = false;
        for (auto& e : current->entries)
            if (same_name(e.key, key)) seen = true;  // the first occurrence wins, as the profile reader does
        if (!seen) current->entries.push_back(Entry{Text(key), Text(value)});
    }
    return ini;
}

IniText::Section* IniText::find_section(std::string_view name) {
    for (auto& s : sections_)
        if (same_name(s.name, name)) return &s;
    return nullptr;
}

const IniText::Section* IniText::find_section(std::string_view name) const {
    for (auto& s : sections_)
        if (same_name(s.name, name)) return &s;
    return nullptr;
}

std::optional<Text> IniText::get(std::string_view section, std::string_view key) const {
    const Section* s = find_section(section);
    if (!s) return std::nullopt;
    for (auto& e : s->entries)
        if (same_name(e.key, key)) return e.value;
    return std::nullopt;
}

void IniText::set(std::string_view section, std::string_view key, std::string_view value) {
    Section* s = find_section(section);
    if (!s) {
        sections_.push_back(Section{Text(section), {}});
        s = &sections_.back();
    }
    for (auto& e : s->entries)
        if (same_name(e.key, key)) {
            e.value = Text(value);
            return;
        }
    s->entries.push_back(Entry{Text(key), Text(value)});
}

bool IniText::remove(std::string_view section, std::string_view key) {
    Section* s = find_section(section);
    if (!s) return false;
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it)
        if (same_name(it->key, key)) {
            s->entries.erase(it);
            return true;
        }
    return false;
}

Text IniText::serialise() const {
    Text out;
    for (auto& s : sections_) {
        out += "[" + s.name + "]\r\n";
        for (auto& e : s.entries) out += e.key + "=" + e.value + "\r\n";
    }
    return out;
}

bool read_file_bytes(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

bool write_file_atomic(const std::string& path, std::string_view content) {
    std::string tmp = path + ".tmp-XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const char* p = content.data();
    std::size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}
