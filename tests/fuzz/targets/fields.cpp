// The field readers against plain references: text_between and text_after_last as their
// rules read, every field the regular-expression reader takes, in order, and the escaped
// delimiters it hands back. The input is a left marker, a right marker and the text; the
// right marker's length is also a start position.
#include <algorithm>
#include <string>
#include <vector>

#include "common/row_list.h"
#include "fuzz_support.h"
#include "reference.h"
#include "web/fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> p = fuzz_parts(data, size, 3);
    const Text& left = p[0];
    const Text& right = p[1];
    const Text& text = p[2];
    const long long start = static_cast<long long>(right.size()) - 2;

    // The references compare at every position: keep them to inputs they finish quickly.
    if (text.size() * (left.size() + right.size() + 1) <= (1u << 20)) {
        for (bool ignore_case : {false, true}) {
            FUZZ_CHECK(text_between(text, left, right, 1, ignore_case) == ref::between(text, left, right, 1, ignore_case));
            FUZZ_CHECK(text_between(text, left, right, start, ignore_case) ==
                       ref::between(text, left, right, start, ignore_case));
            FUZZ_CHECK(text_after_last(text, left, std::nullopt, ignore_case) ==
                       ref::after_last(text, left, static_cast<long long>(text.size()) + 1, ignore_case));
            FUZZ_CHECK(text_after_last(text, left, start, ignore_case) == ref::after_last(text, left, start, ignore_case));
        }
    }

    FUZZ_CHECK(escape_regex_literal(left) == ref::escape_literal(left));
    const bool runs = !text.empty() && !left.empty() && !right.empty();
    for (bool case_sensitive : {false, true}) {
        const std::vector<Text> expected = runs ? ref::all_between(text, left, right, case_sensitive) : std::vector<Text>{};
        Text l = left, r = right;
        std::vector<Text> items = {"kept"};
        const Text count = extract_between_regex(text, l, r, 1, &items, case_sensitive);
        FUZZ_CHECK(count == (runs ? std::to_string(expected.size()) : ""));
        FUZZ_CHECK(items.size() == expected.size() + 1 && items.front() == "kept");
        FUZZ_CHECK(std::equal(expected.begin(), expected.end(), items.begin() + 1));
        FUZZ_CHECK(l == (runs ? ref::escape_literal(left) : left));
        FUZZ_CHECK(r == (runs ? ref::escape_literal(right) : right));

        Text l1 = left, r1 = right;
        FUZZ_CHECK(extract_between_regex(text, l1, r1, 0, nullptr, case_sensitive) ==
                   (expected.empty() ? "" : expected.front()));

        Text l2 = left, r2 = right;
        RowList rows;
        rows.append("kept");
        FUZZ_CHECK(extract_between_regex(text, l2, r2, 1, rows, case_sensitive) == count);
        FUZZ_CHECK(rows.size() == items.size());
        for (std::size_t i = 0; i < items.size(); ++i) FUZZ_CHECK(rows.at(i + 1) == items[i]);
    }
    return 0;
}
