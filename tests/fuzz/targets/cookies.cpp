// Cookie merging and collection: the merge keeps what the reply set, drops deleted items and
// removes blanks from the reply; characters split and join back to the text.
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "fuzz_support.h"
#include "web/cookies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> p = fuzz_parts(data, size, 3);
    Text old_cookies = p[0], new_cookies = p[1];
    const Text merged = merge_cookies(old_cookies, new_cookies);
    FUZZ_CHECK(merged == old_cookies);
    FUZZ_CHECK(new_cookies.find(' ') == std::string::npos);

    // Every item the reply set stays, unless it deletes its cookie; deleted ones never stay.
    std::vector<Text> items = split_text(merged, "; ");
    for (const Text& item : split_text(new_cookies, ";")) {
        const bool deleted = item.size() >= 8 && item.compare(item.size() - 8, 8, "=deleted") == 0;
        if (item.empty() || item.find(';') != std::string::npos) continue;
        FUZZ_CHECK(deleted != (find_text_in_array(items, item) != -1));
    }

    std::vector<Text> chars;
    const int count = split_into_chars(p[2], chars);
    FUZZ_CHECK(count == static_cast<int>(chars.size()));
    std::string joined;
    for (const Text& c : chars) joined += c;
    FUZZ_CHECK(joined == p[2]);

    // Distinct items, each once; a separator the text lacks keeps the items apart.
    if (p[2].find('\x01') == std::string::npos) {
        for (bool by_separator : {true, false}) {
            const Text unique = join_unique_items(by_separator ? replace_all(p[2], ";", "\x01") : p[2], "\x01",
                                                  by_separator);
            std::set<Text> seen;
            for (const Text& item : split_text(unique, "\x01")) FUZZ_CHECK(seen.insert(item).second);
        }
    }
    return 0;
}
