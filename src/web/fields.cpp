#include "web/fields.h"

namespace {
const char kQuotePlaceholder[] = "#引号";

// ASCII letters folded byte by byte, trail bytes too, as a case-blind expression over bytes does.
Text fold_bytes(std::string_view text) {
    Text out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// The expression "left([\s\S]*?)right" over bytes, matched by direct search: each left
// delimiter, then the text up to the first right delimiter after it, the next search resuming
// after that. Once a left delimiter has no right one after it, no later one has, so the walk
// ends there and stays linear, where an expression engine retried from every later left
// delimiter of a reply that never closes them.
Text run_extract(const Text& text, Text& left, Text& right, int find_all, std::vector<Text>* items,
                 bool case_sensitive) {
    if (text.empty() || left.empty() || right.empty()) return Text();
    Text left_literal = ascii_lower_text(left), right_literal = ascii_lower_text(right);
    left = escape_regex_literal(left);
    right = escape_regex_literal(right);
    const bool all = find_all == 1;
    const Text folded = case_sensitive ? Text() : fold_bytes(text);
    if (!case_sensitive) {
        left_literal = fold_bytes(left_literal);
        right_literal = fold_bytes(right_literal);
    }
    const std::string_view haystack = case_sensitive ? std::string_view(text) : std::string_view(folded);
    std::size_t count = 0;
    for (std::size_t from = 0;;) {
        const std::size_t at = haystack.find(left_literal, from);
        if (at == std::string_view::npos) break;
        const std::size_t begin = at + left_literal.size();
        const std::size_t end = haystack.find(right_literal, begin);
        if (end == std::string_view::npos) break;
        if (!all) return text.substr(begin, end - begin);
        if (items) items->push_back(text.substr(begin, end - begin));
        ++count;
        from = end + right_literal.size();
    }
    return all ? int_to_text(static_cast<long long>(count)) : Text();
}
}  // namespace

Text text_between(const Text& text, const Text& left, const Text& right, long long start, bool ignore_case) {
    const Text l = replace_all(left, kQuotePlaceholder, "\"");
    const Text r = replace_all(right, kQuotePlaceholder, "\"");
    if (start < 1) start = 1;
    if (static_cast<unsigned long long>(start) > text.size() + 1) return Text();
    std::size_t at = find_text(text, l, static_cast<std::size_t>(start), ignore_case);
    if (at == 0) return Text();
    std::size_t p = at + l.size();
    if (r.empty()) return Text();
    std::size_t end = find_text(text, r, p, ignore_case);
    if (end == 0) return Text();
    return text.substr(p - 1, end - p);
}

Text text_after_last(const Text& text, const Text& key, std::optional<long long> start, bool ignore_case) {
    if (key.empty()) return Text();
    long long before = start.value_or(static_cast<long long>(text.size()) + 1);
    if (before <= 1) return Text();
    if (static_cast<unsigned long long>(before) > text.size() + 1) before = static_cast<long long>(text.size()) + 1;
    std::size_t at = find_last_text(text, key, static_cast<std::size_t>(before), ignore_case);
    if (at == 0) return Text();
    return text.substr(at - 1 + key.size());
}

Text extract_between_regex(const Text& text, Text& left, Text& right, int find_all, std::vector<Text>* items,
                           bool case_sensitive) {
    return run_extract(text, left, right, find_all, items, case_sensitive);
}

Text extract_between_regex(const Text& text, Text& left, Text& right, int find_all, RowList& items, bool case_sensitive) {
    std::vector<Text> found;
    Text result = run_extract(text, left, right, find_all, &found, case_sensitive);
    for (Text& item : found) items.append(std::move(item));
    return result;
}

Text escape_regex_literal(const Text& delimiter) {
    static const std::string_view special = "\\|(/)[]?.^$*+}{-";
    const Text lower = ascii_lower_text(delimiter);
    Text out;
    out.reserve(lower.size() * 2);
    // Trail bytes are escaped too: the expression runs on bytes, and an unescaped trail "\"
    // (乗, 81 5C) or "|" (亅, 81 7C) would change it.
    for (char c : lower) {
        if (special.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}
