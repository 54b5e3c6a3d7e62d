// The field readers: a field is a piece of the reply between its markers, the regular
// expression reader agrees with its count, and an escaped delimiter matches only itself.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "web/fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> p = fuzz_parts(data, size, 3);
    const Text& left = p[0];
    const Text& right = p[1];
    const Text& text = p[2];

    for (bool ignore_case : {false, true}) {
        const Text between = text_between(text, left, right, 1, ignore_case);
        FUZZ_CHECK(between.empty() || text.find(between) != std::string::npos);
        const Text after = text_after_last(text, left, std::nullopt, ignore_case);
        FUZZ_CHECK(after.size() <= text.size());
        FUZZ_CHECK(text.compare(text.size() - after.size(), after.size(), after) == 0);
    }

    Text l = left, r = right;
    std::vector<Text> items;
    const Text count = extract_between_regex(text, l, r, 1, &items);
    FUZZ_CHECK(count.empty() || count == std::to_string(items.size()));
    for (const Text& item : items) FUZZ_CHECK(text.find(item) != std::string::npos);
    Text l1 = left, r1 = right;
    const Text first = extract_between_regex(text, l1, r1, 0, nullptr);
    if (!items.empty()) FUZZ_CHECK(first == items.front());

    // Escaped, the delimiters are literals: between them lies exactly what was put there.
    if (!left.empty() && !right.empty() && right.find('\x01') == std::string::npos) {
        Text el = left, er = right;
        FUZZ_CHECK(extract_between_regex(left + "\x01" + right, el, er) == "\x01");
        FUZZ_CHECK(el == escape_regex_literal(left));
    }
    return 0;
}
