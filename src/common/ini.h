// A Windows-profile style INI text: [section] headers and key=value lines. Section and key
// names compare without ASCII case; the first matching section and key win. A value is all
// of the line after its first "=", blanks trimmed and one pair of matching quotes removed.
// Every line keeps its bytes and line end through a parse / serialise round trip; lines
// that are neither header nor key are skipped on reading and kept on writing. Only lines
// beginning with ";" are comments.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "common/text.h"

class IniText {
public:
    static IniText parse(std::string_view content);
    std::optional<Text> get(std::string_view section, std::string_view key) const;
    // Replaces the first matching key's line in place; a new key goes after the last line of
    // the first matching section, a new section at the end of the text. New lines end CR LF.
    void set(std::string_view section, std::string_view key, std::string_view value);
    bool remove(std::string_view section, std::string_view key);
    Text serialise() const;

private:
    struct Line {
        Text text;  // without its line end
        Text eol;   // "\r\n", "\n", or "" for a last line without one
    };
    // Index range [first, last) of the lines under the first matching header; first is the
    // header itself. nullopt when there is no such section.
    std::optional<std::pair<std::size_t, std::size_t>> section_range(std::string_view name) const;
    std::optional<std::size_t> key_line(std::size_t first, std::size_t last, std::string_view key) const;
    std::vector<Line> lines_;
};

enum class FileRead { ok, missing, failed };
// Reads a whole regular file into bytes: missing when there is no such file, failed when it
// exists but cannot be read (a directory in its place, an I/O error).
FileRead read_file_status(const std::string& path, std::string& out);
// Reads a whole file into bytes; false when it cannot be opened.
bool read_file_bytes(const std::string& path, std::string& out);
// Writes through a temporary file in the same folder, then renames it over the target, so a
// crash in the middle leaves the old file whole. A new file gets mode 0600; a replaced one
// keeps its permissions. The temporary file is removed when anything fails.
bool write_file_atomic(const std::string& path, std::string_view content);

// Removes the temporary files that write_file_atomic left beside path when the process died
// in the middle of a write. Callers make sure no write of their own to path is under way.
void remove_atomic_write_leftovers(const std::string& path);

// For tests: called with the temporary file's path after it has been written and synced,
// just before the rename; returning false makes the write fail there. Empty to clear.
void set_atomic_write_hook(std::function<bool(const std::string& temp_path)> hook);
