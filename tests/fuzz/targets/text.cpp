// The text routines against plain references: searches and splits step over GBK characters,
// trims take half- and full-width blanks, integers saturate. The input is a needle, a text
// whose length is the start position, and the text searched.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "fuzz_support.h"
#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> p = fuzz_parts(data, size, 3);
    const std::string& needle = p[0];
    const std::string& text = p[2];
    const std::size_t start = p[1].size();

    for (std::size_t i = 0; i < text.size(); ++i) FUZZ_CHECK(gbk_char_len(text, i) == ref::char_len(text, i));
    const Text lower = ascii_lower_text(text);
    FUZZ_CHECK(lower == ref::lower(text));
    FUZZ_CHECK(lower.find('\0') == std::string::npos && lower.size() == text.size());

    // The references compare at every position: keep them to inputs they finish quickly.
    if (text.size() * (needle.size() + p[1].size() + 1) <= (1u << 20)) {
        for (bool ignore_case : {false, true}) {
            FUZZ_CHECK(find_text(text, needle, start, ignore_case) == ref::find(text, needle, start, ignore_case));
            FUZZ_CHECK(find_text(text, needle, 1, ignore_case) == ref::find(text, needle, 1, ignore_case));
            if (!needle.empty()) {
                FUZZ_CHECK(find_last_text(text, needle, start, ignore_case) ==
                           ref::find_last(text, needle, start, ignore_case));
                FUZZ_CHECK(find_last_text(text, needle, 0, ignore_case) == ref::find_last(text, needle, 0, ignore_case));
            }
        }
        FUZZ_CHECK(split_text(text, needle) == ref::split(text, needle));
        FUZZ_CHECK(replace_all(text, needle, p[1]) == ref::replace_all(text, needle, p[1]));
    }

    const Text trimmed = trim_spaces(text);
    FUZZ_CHECK(trimmed == ref::trim(text));
    FUZZ_CHECK(trimmed.find('\0') == std::string::npos);

    FUZZ_CHECK(int_from_text(text) == ref::leading_number(text, INT_MAX));
    FUZZ_CHECK(int64_from_text(text) == ref::leading_number(text, LLONG_MAX));
    // Any 64-bit value, taken from the needle's first bytes.
    long long value = 0;
    std::memcpy(&value, needle.data(), std::min(needle.size(), sizeof value));
    FUZZ_CHECK(int_to_text(value) == std::to_string(value));
    const int width = static_cast<int>(start % 24);
    const std::string digits = value < 0 ? std::to_string(value).substr(1) : std::to_string(value);
    const std::string padded = std::string(digits.size() < static_cast<std::size_t>(width) ? width - digits.size() : 0, '0') + digits;
    FUZZ_CHECK(int_to_text_padded(value, width) == (value < 0 ? "-" : "") + padded);
    return 0;
}
