/*
 * Adds up the rows' counts per gift name and joins them into one line: a vector keeps the names in
 * first-seen order while a map from name to vector slot finds each running total, then at most
 * kMaxNamesShown entries are written, each name shortened by shown_name.
 */
#include "automation/gifts/gift_counts.h"

#include <climits>
#include <map>

namespace {

constexpr std::size_t kMaxNamesShown = 10;
constexpr std::size_t kMaxNameChars = 20;

struct NameCount {
    Text name;
    long long count = 0;
};

// The name's first kMaxNameChars characters, "…" marking a cut; a GBK character is never split.
Text shown_name(const Text& name) {
    std::size_t end = 0;
    // Each step moves end past one whole GBK character, so the cut always falls on a character
    // boundary; a 25-character name stops after 20 characters and gets the mark.
    for (std::size_t chars = 0; end < name.size() && chars < kMaxNameChars; ++chars) end += gbk_char_len(name, end);
    return end < name.size() ? name.substr(0, end) + "…" : name;
}

}  // namespace

Text gift_counts_text(const std::vector<GiftBagRow>& rows) {
    std::vector<NameCount> counts;
    std::map<Text, std::size_t> index;  // a bag of many rows stays linear-logarithmic
    for (const GiftBagRow& row : rows) {
        const auto [at, added] = index.emplace(row.gift_name, counts.size());
        if (added) counts.push_back(NameCount{row.gift_name, 0});
        NameCount& c = counts[at->second];
        const long long n = gift_count_of(row);
        // Saturating add: with c.count at LLONG_MAX - 2 and n = 5 the sum would overflow, so the
        // total stays at LLONG_MAX.
        c.count = n > LLONG_MAX - c.count ? LLONG_MAX : c.count + n;
    }
    if (counts.empty()) return "0 个辣条";
    Text text;
    for (std::size_t i = 0; i < counts.size() && i < kMaxNamesShown; ++i)
        text += (i ? "、" : "") + int_to_text(counts[i].count) + " 个" + shown_name(counts[i].name);
    if (counts.size() > kMaxNamesShown) text += "等 " + int_to_text(static_cast<long long>(counts.size())) + " 种礼物";
    return text;
}
