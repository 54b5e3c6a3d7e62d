// Cookie merging against a reference written from the rules as a plain slow loop, and the
// promises the README makes about the session: reply cookies never read as header lines, never
// crowd it past its count, and cookies it holds are still updated. Then characters split and
// join back to the text.
//
// Input: old cookies, NUL, new cookies, NUL, a text for the character routines. An input that
// starts with 0xFF takes three counts first: that many generated old items "g<i>=o", that many
// generated new items "g<i + shift>=n" (some naming old ones), and the shift, so that full
// sessions are reached at once.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "fuzz_support.h"
#include "web/cookies.h"

namespace {

constexpr std::size_t kMaxCookies = 150, kMaxName = 256, kMaxValue = 4096;

bool gbk_pair(const std::string& t, std::size_t i) {
    const auto lead = static_cast<unsigned char>(t[i]);
    if (lead < 0x81 || lead > 0xFE || i + 1 >= t.size()) return false;
    const auto trail = static_cast<unsigned char>(t[i + 1]);
    return trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

std::string ref_without_spaces(const std::string& t) {
    std::string out;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t n = gbk_pair(t, i) ? 2 : 1;
        const bool space = n == 1 ? t[i] == ' ' : (t[i] == '\xA1' && t[i + 1] == '\xA1');
        if (!space) out.append(t, i, n);
        i += n;
    }
    return out;
}

// Pieces between separators, an empty last piece dropped. ";" and "=" are below any GBK trail
// byte and items hold no blank, so a plain byte split is the GBK split here.
std::vector<std::string> ref_split(const std::string& t, const std::string& separator = ";") {
    std::vector<std::string> pieces;
    std::string piece;
    for (std::size_t i = 0; i < t.size();) {
        if (t.compare(i, separator.size(), separator) == 0) {
            pieces.push_back(piece);
            piece.clear();
            i += separator.size();
        } else {
            piece += t[i++];
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

std::string ref_name(const std::string& item) { return item.substr(0, item.find('=')); }

std::string ref_value(const std::string& item) {
    const std::size_t eq = item.find('=');
    return eq == std::string::npos ? std::string() : item.substr(eq + 1);
}

bool ref_holds_cookie_key(const std::string& text) {
    const std::string key = "cookie:";
    for (std::size_t i = 0; i + key.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < key.size(); ++k) {
            char c = text[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != key[k]) same = false;
        }
        if (same) return true;
    }
    return false;
}

bool ref_joins(const std::string& item) {
    const std::string name = ref_name(item), value = ref_value(item);
    if (name.empty() || name.size() > kMaxName || value.size() > kMaxValue) return false;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || std::string("()<>@,;:\\\"/[]?={}").find(c) != std::string::npos) return false;
    }
    for (char c : value)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    return !ref_holds_cookie_key(value);
}

bool ends_deleted(const std::string& item) {
    return item.size() >= 8 && item.compare(item.size() - 8, 8, "=deleted") == 0;
}

using Set = std::set<std::string>;

Set names_of(const std::vector<std::string>& items) {
    Set names;
    for (const std::string& item : items) names.insert(ref_name(item));
    return names;
}

// The merge as the rules read: new items that may join, each name the old text holds taking
// its place for its first new item and any other new item a place of its own while there is
// one; then the old items no item of the list names (the first of each name); no "=deleted"
// items; no exact repeats, taken from the joined text split again (which drops an empty last
// item). Sets, not the product's single pass, keep it quick on large inputs.
std::string ref_merge(const std::string& old_text, const std::string& new_text) {
    const std::vector<std::string> old_items = ref_split(ref_without_spaces(old_text));
    const Set held = names_of(old_items);
    std::size_t places = held.size();
    std::vector<std::string> list;
    Set listed, listed_names;
    for (const std::string& item : ref_split(ref_without_spaces(new_text))) {
        if (!ref_joins(item) || listed.count(item)) continue;
        const bool takes_over = held.count(ref_name(item)) && !listed_names.count(ref_name(item));
        if (!takes_over) {
            if (places >= kMaxCookies) continue;
            ++places;
        }
        list.push_back(item);
        listed.insert(item);
        listed_names.insert(ref_name(item));
    }
    for (const std::string& item : old_items)
        if (listed_names.insert(ref_name(item)).second) list.push_back(item);
    std::string joined;
    std::size_t joined_items = 0;
    for (const std::string& item : list)
        if (!ends_deleted(item)) joined += (joined_items++ ? "; " : "") + item;
    std::string out;
    Set kept;
    for (const std::string& item : ref_split(joined, "; "))
        if (kept.insert(item).second) out += (kept.size() > 1 ? "; " : "") + item;
    return out;
}

std::string generated(const char* value, unsigned count, unsigned shift) {
    std::string text;
    for (unsigned i = 0; i < count; ++i) text += "g" + std::to_string(i + shift) + "=" + value + ";";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string old_gen, new_gen;
    if (size >= 4 && data[0] == 0xFF) {
        old_gen = generated("o", data[1], 0);
        new_gen = generated("n", data[2], data[3]);
        data += 4;
        size -= 4;
    }
    const std::vector<std::string> p = fuzz_parts(data, size, 3);
    const Text old_given = old_gen + p[0], new_given = p[1] + (p[1].empty() ? "" : ";") + new_gen;
    Text old_cookies = old_given, new_cookies = new_given;
    const Text merged = merge_cookies(old_cookies, new_cookies);
    FUZZ_CHECK(merged == ref_merge(old_given, new_given));
    FUZZ_CHECK(new_cookies == ref_without_spaces(new_given));

    // What the README promises, read off the result alone.
    const std::vector<std::string> old_items = ref_split(ref_without_spaces(old_given));
    const std::vector<std::string> new_items = ref_split(ref_without_spaces(new_given));
    const Set old_set(old_items.begin(), old_items.end()), new_set(new_items.begin(), new_items.end());
    Set items;
    for (const std::string& item : ref_split(merged, "; ")) {
        FUZZ_CHECK(items.insert(item).second);  // no exact repeats
        // An item the old text did not hold came from the reply and may join the session: so
        // a session without "Cookie:" or control bytes gains neither.
        if (!old_set.count(item)) FUZZ_CHECK(ref_joins(item) && new_set.count(item) && !ends_deleted(item));
    }
    const Set held = names_of(old_items);
    FUZZ_CHECK(items.size() <= std::max(kMaxCookies, held.size()));
    // However full the session, the first item the reply sets for a name it holds is taken, and
    // the first old item of a name the reply does not set stays.
    Set seen, joining_names;
    for (const std::string& item : new_items) {
        if (!ref_joins(item) || !seen.insert(ref_name(item)).second) continue;
        joining_names.insert(ref_name(item));
        if (held.count(ref_name(item)) && !ends_deleted(item)) FUZZ_CHECK(items.count(item));
    }
    seen.clear();
    for (const std::string& item : old_items) {
        if (!seen.insert(ref_name(item)).second) continue;
        // (An empty item alone or last leaves no trace in the text.)
        if (!joining_names.count(ref_name(item)) && !ends_deleted(item) && !item.empty())
            FUZZ_CHECK(items.count(item));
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
