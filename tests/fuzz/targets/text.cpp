// The text routines: searches and splits step over GBK characters, trims and integers.
#include <algorithm>
#include <string>
#include <vector>

#include "common/text.h"
#include "fuzz_support.h"

namespace {

std::vector<bool> boundaries(const std::string& text) {
    std::vector<bool> at(text.size() + 1, false);
    for (std::size_t i = 0; i < text.size(); i += gbk_char_len(text, i)) at[i] = true;
    at[text.size()] = true;
    return at;
}

bool equal_at(const std::string& text, std::size_t i, const std::string& needle, bool ignore_case) {
    if (i + needle.size() > text.size()) return false;
    const std::string part = text.substr(i, needle.size());
    return ignore_case ? ascii_lower_text(part) == ascii_lower_text(needle) : part == needle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> p = fuzz_parts(data, size, 3);
    const std::string& text = p[2];
    const std::string& needle = p[0];
    const std::size_t start = p[1].size();
    const std::vector<bool> at = boundaries(text);

    for (bool ignore_case : {false, true}) {
        const std::size_t found = find_text(text, needle, start, ignore_case);
        if (found != 0 && !needle.empty()) {
            FUZZ_CHECK(found >= (start < 1 ? 1 : start));
            FUZZ_CHECK(at[found - 1]);
            FUZZ_CHECK(equal_at(text, found - 1, needle, ignore_case));
        }
        if (!needle.empty() && text.size() <= 4096) {
            // Nothing earlier on a boundary matches, and a miss means no boundary matches.
            const std::size_t from = start < 1 ? 0 : start - 1;
            const std::size_t end = found ? found - 1 : text.size();
            for (std::size_t i = from; i < end; ++i) FUZZ_CHECK(!(at[i] && equal_at(text, i, needle, ignore_case)));
        }
        const std::size_t last = find_last_text(text, needle, start, ignore_case);
        if (last != 0 && !needle.empty()) {
            FUZZ_CHECK(at[last - 1]);
            FUZZ_CHECK(equal_at(text, last - 1, needle, ignore_case));
            if (start != 0) FUZZ_CHECK(last - 1 + needle.size() < start);
        }
    }

    if (!needle.empty()) {
        const std::vector<Text> pieces = split_text(text, needle);
        std::string joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) joined += (i ? needle : "") + pieces[i];
        FUZZ_CHECK(joined == text || joined + needle == text);
        FUZZ_CHECK(text.empty() == pieces.empty());

        const Text replaced = replace_all(text, needle, p[1]);
        if (p[1] == needle) FUZZ_CHECK(replaced == text);
        if (find_text(text, needle) == 0) FUZZ_CHECK(replaced == text);
    }

    const Text trimmed = trim_spaces(text);
    FUZZ_CHECK(text.find(trimmed) != std::string::npos);
    FUZZ_CHECK(trimmed.empty() || trimmed.front() != ' ');
    FUZZ_CHECK(trimmed.empty() || trimmed.back() != ' ');

    const Text lower = ascii_lower_text(text);
    FUZZ_CHECK(lower.size() == text.size());
    for (std::size_t i = 0; i < lower.size(); ++i) FUZZ_CHECK(!at[i] || lower[i] < 'A' || lower[i] > 'Z');

    const long long n = int_from_text(text);
    FUZZ_CHECK(n >= 0 && n <= 2147483647);
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits > 0 && digits <= 18) FUZZ_CHECK(n == std::min(std::stoll(text.substr(0, digits)), 2147483647LL));
    if (digits == 0) FUZZ_CHECK(n == 0);
    FUZZ_CHECK(int_from_text(int_to_text(n)) == n);
    return 0;
}
