/*
 * Implements the INI text model and the file input and output around it. IniText::parse splits the
 * content into lines, each keeping its own line end. get, set and remove find a header with
 * section_range and then a key within that range with key_line, re-reading the line text on every
 * call instead of keeping a parsed index. read_file_status reads a whole regular file.
 * write_file_atomic fills a mkostemp temporary beside the target, syncs it, passes it to the
 * optional test hook and renames it over the target; remove_atomic_write_leftovers deletes such
 * temporaries that a crash left behind.
 */
#include "common/ini.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace {
// Lengths must match first, then each byte pair is compared after ascii_lower.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// A trailing carriage return also goes, so a final line ending in a lone CR, which parse leaves in
// the text, still reads cleanly.
std::string_view strip(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool is_comment(std::string_view line) { return !line.empty() && line.front() == ';'; }

// The section name of a header line.
std::optional<std::string_view> header_name(std::string_view raw) {
    std::string_view line = strip(raw);
    if (line.empty() || line.front() != '[') return std::nullopt;
    auto close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // Anything after the first ']' is ignored, so "[hosts] ; note" names hosts; "[]" yields an
    // empty name.
    return strip(line.substr(1, close - 1));
}

struct KeyValue {
    std::string_view key, value;
};

std::optional<KeyValue> key_value(std::string_view raw) {
    std::string_view line = strip(raw);
    // A line starting with '[' is never a key, even "[abc" with no ']', so such a line is neither
    // header nor key.
    if (line.empty() || line.front() == '[' || is_comment(line)) return std::nullopt;
    auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view key = strip(line.substr(0, eq));
    if (key.empty()) return std::nullopt;
    std::string_view value = strip(line.substr(eq + 1));
    // Example: 'x' and "x" both read as x; a lone quote character or mismatched quotes such as 'x"
    // stay as they are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return KeyValue{key, value};
}

std::mutex g_hook_mutex;
std::function<bool(const std::string&)> g_write_hook;
}  // namespace

IniText IniText::parse(std::string_view content) {
    IniText ini;
    std::size_t pos = 0;
    // Example: "a\r\nb" gives two lines, "a" ending "\r\n" and "b" ending "". Empty content gives
    // no lines, and a final "\n" adds no empty line after it.
    while (pos < content.size()) {
        std::size_t nl = content.find('\n', pos);
        Line line;
        if (nl == std::string_view::npos) {
            line.text = Text(content.substr(pos));
            pos = content.size();
        } else {
            std::size_t end = nl;
            line.eol = "\n";
            // A CR is taken as part of the line end only when it sits directly before the LF.
            if (end > pos && content[end - 1] == '\r') {
                --end;
                line.eol = "\r\n";
            }
            line.text = Text(content.substr(pos, end - pos));
            pos = nl + 1;
        }
        ini.lines_.push_back(std::move(line));
    }
    return ini;
}

std::optional<std::pair<std::size_t, std::size_t>> IniText::section_range(std::string_view name) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        auto h = header_name(lines_[i].text);
        if (!h || !same_name(*h, name)) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && !header_name(lines_[end].text)) ++end;
        return std::make_pair(i, end);
    }
    return std::nullopt;
}

std::optional<std::size_t> IniText::key_line(std::size_t first, std::size_t last, std::string_view key) const {
    // Starts one past first to skip the header line.
    for (std::size_t i = first + 1; i < last; ++i) {
        auto kv = key_value(lines_[i].text);
        if (kv && same_name(kv->key, key)) return i;
    }
    return std::nullopt;
}

std::optional<Text> IniText::get(std::string_view section, std::string_view key) const {
    auto range = section_range(section);
    if (!range) return std::nullopt;
    auto at = key_line(range->first, range->second, key);
    if (!at) return std::nullopt;
    // key_line only returns lines whose key parsed, so dereferencing the parsed line again is
    // sound.
    return Text(key_value(lines_[*at].text)->value);
}

void IniText::set(std::string_view section, std::string_view key, std::string_view value) {
    // The key is written as the caller spells it and the value is written raw, so a value wrapped
    // in matching quotes reads back without them.
    Text entry = Text(key) + "=" + Text(value);
    auto range = section_range(section);
    if (range) {
        if (auto at = key_line(range->first, range->second, key)) {
            // The replaced line keeps its original line end.
            lines_[*at].text = entry;
            return;
        }
        // After the section's last line that holds anything, so blank lines before the next
        // header stay where they are.
        std::size_t after = range->first;
        // Example: header at 0, "a=1" at 1, a blank line at 2 and the next header at 3 give after
        // = 1, so the new key lands at 2 and the blank line stays before the next header.
        for (std::size_t i = range->first + 1; i < range->second; ++i)
            if (!strip(lines_[i].text).empty()) after = i;
        // If the anchor line was the file's last one with no line end, it gets CR LF so that it
        // and the new line stay separate.
        if (lines_[after].eol.empty()) lines_[after].eol = "\r\n";
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after + 1), Line{entry, "\r\n"});
        return;
    }
    if (!lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = "\r\n";
    lines_.push_back(Line{"[" + Text(section) + "]", "\r\n"});
    lines_.push_back(Line{entry, "\r\n"});
}

bool IniText::remove(std::string_view section, std::string_view key) {
    auto range = section_range(section);
    if (!range) return false;
    auto at = key_line(range->first, range->second, key);
    if (!at) return false;
    // Only the first matching line goes; a later duplicate of the key then becomes the one get
    // returns.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*at));
    return true;
}

Text IniText::serialise() const {
    Text out;
    for (auto& l : lines_) out += l.text + l.eol;
    return out;
}

FileRead read_file_status(const std::string& path, std::string& out) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Only ENOENT counts as missing; a permission error or any other open failure is failed.
    if (fd < 0) return errno == ENOENT ? FileRead::missing : FileRead::failed;
    struct stat st {};
    // Directories, devices and pipes are refused, so read never blocks on a special file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileRead::failed;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            // Bytes read before the error are dropped, so on failure out is always empty.
            out.clear();
            return FileRead::failed;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return FileRead::ok;
}

bool read_file_bytes(const std::string& path, std::string& out) {
    return read_file_status(path, out) == FileRead::ok;
}

void set_atomic_write_hook(std::function<bool(const std::string&)> hook) {
    std::lock_guard lock(g_hook_mutex);
    g_write_hook = std::move(hook);
}

namespace {
// mkostemp replaces the six X characters with a unique name.
constexpr std::string_view kTempSuffix = ".tmp-XXXXXX";

std::pair<std::string, std::string> folder_and_name(const std::string& path) {
    auto slash = path.find_last_of('/');
    // A bare name lives in "."; a path like "/x" has "/" as its folder.
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A name mkostemp makes from path + kTempSuffix.
bool is_temp_of(std::string_view candidate, std::string_view name) {
    // stem covers name plus ".tmp-". Example: name "settings.ini" (12 bytes) needs a candidate of
    // 23 bytes whose first 17 match and whose last 6 are alphanumeric.
    const std::size_t stem = name.size() + kTempSuffix.size() - 6;
    if (candidate.size() != name.size() + kTempSuffix.size() || candidate.compare(0, stem, Text(name) + ".tmp-") != 0)
        return false;
    for (char c : candidate.substr(stem))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}
}  // namespace

void remove_atomic_write_leftovers(const std::string& path) {
    auto [folder, name] = folder_and_name(path);
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened is left as it is, with no error reported.
    if (!dir) return;
    int dfd = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        if (!is_temp_of(entry->d_name, name)) continue;
        struct stat st {};
        // Only files: never follow a link or empty a folder someone put there.
        if (::fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(dfd, entry->d_name, 0);
    }
    ::closedir(dir);
}

bool write_file_atomic(const std::string& path, std::string_view content) {
    // The temporary sits in the target's own folder, so the rename never crosses filesystems.
    std::string tmp = path + std::string(kTempSuffix);
    int fd = mkostemp(tmp.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) return false;
    // A file that is replaced keeps the permissions its owner gave it.
    struct stat existing {};
    // Masking with 07777 keeps the permission bits, including setuid, setgid and sticky, and drops
    // the file-type bits; only an existing regular file passes its mode on.
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) ::fchmod(fd, existing.st_mode & 07777);
    const char* p = content.data();
    std::size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 counts as failure, so the loop cannot spin without end.
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data reaches the disk before any name points to it.
    ok = ok && ::fsync(fd) == 0;
    // close runs even after a failure, because it comes before the && ok.
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        std::function<bool(const std::string&)> hook;
        {
            std::lock_guard lock(g_hook_mutex);
            hook = g_write_hook;
        }
        // The hook is called outside the lock, so it may itself call set_atomic_write_hook.
        if (hook) ok = hook(tmp);
    }
    // rename replaces the target in one step, so readers see either the old file or the new one.
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const std::string dir = folder_and_name(path).first;
    // Failing to open or sync the folder is ignored; the write is still reported as done.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}
