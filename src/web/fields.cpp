#include "web/fields.h"

#include "platform/regex.h"

namespace {
const char kQuotePlaceholder[] = "#引号";

Text run_extract(const Text& text, Text& left, Text& right, int find_all, std::vector<Text>* items,
                 bool case_sensitive) {
    if (text.empty() || left.empty() || right.empty()) return Text();
    left = escape_regex_literal(left);
    right = escape_regex_literal(right);
    const bool all = find_all == 1;
    RegexOptions options;
    options.ignore_case = !case_sensitive;
    ByteRegex expression;
    std::vector<RegexMatch> matches;
    // A pattern that does not compile or a search too complex to finish reads as no match;
    // nothing is appended then, so parallel row lists never end up of different lengths.
    if (!expression.compile(left + "([\\s\\S]*?)" + right, options) || !expression.find(text, all, matches))
        return all ? Text("0") : Text();
    auto group_text = [&](const RegexMatch& m) {
        return m[1].begin == RegexRange::npos ? Text() : text.substr(m[1].begin, m[1].end - m[1].begin);
    };
    if (!all) return matches.empty() ? Text() : group_text(matches.front());
    if (items)
        for (const RegexMatch& m : matches) items->push_back(group_text(m));
    return int_to_text(static_cast<long long>(matches.size()));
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
