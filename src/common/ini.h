// A Windows-profile style INI text: [section] headers and key=value lines. Section and key
// names compare without ASCII case; values are kept byte for byte. Lines that are neither
// are skipped.
#pragma once
#include <optional>
#include <string>
#include <vector>
#include "common/text.h"

class IniText {
public:
    static IniText parse(std::string_view content);
    std::optional<Text> get(std::string_view section, std::string_view key) const;
    void set(std::string_view section, std::string_view key, std::string_view value);
    bool remove(std::string_view section, std::string_view key);
    Text serialise() const;  // CR LF line ends, as the profile writer does

private:
    struct Entry {
        Text key, value;
    };
    struct Section {
        Text name;
        std::vector<Entry> entries;
    };
    Section* find_section(std::string_view name);
    const Section* find_section(std::string_view name) const;
    std::vector<Section> sections_;
};

// Reads a whole file into bytes; false when it cannot be opened.
bool read_file_bytes(const std::string& path, std::string& out);
// Writes through a temporary file in the same folder, then renames it over the target, so a
// crash in the middle leaves the old file whole.
bool write_file_atomic(const std::string& path, std::string_view content);
