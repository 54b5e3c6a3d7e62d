/*
 * Merges the cookies a reply sets into a cookie text, and guards the session text that requests
 * share. merge_cookies removes spaces and checks each new item with joins_session. New items take
 * over the names already held, and new names are capped; then the old items whose names were not
 * taken are appended, and join_unique_items removes exact repeats. LocalCookie merges straight
 * into a caller's text. SessionCookie does the same under its mutex, and the generation a read
 * returns lets replace() cancel merges begun before it.
 */
#include "web/cookies.h"

#include <string_view>
#include <unordered_set>

namespace {
// Removes half-width spaces and GBK full-width spaces; A1 A1 counts only on a character
// boundary, so the pair inside 啊、 (B0 A1 A1 A2) stays.
Text remove_spaces(const Text& text) {
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = gbk_char_len(text, i);
        bool space = (n == 1 && text[i] == ' ') ||
                     (n == 2 && static_cast<unsigned char>(text[i]) == 0xA1 && static_cast<unsigned char>(text[i + 1]) == 0xA1);
        if (!space) out.append(text, i, n);
        i += n;
    }
    return out;
}

bool ends_with_deleted(const Text& item) {
    static const Text marker = "=deleted";
    return item.size() >= marker.size() && item.compare(item.size() - marker.size(), marker.size(), marker) == 0;
}

// Clamps at zero, so cutting the separator off an empty text leaves it empty.
void cut_tail(Text& text, std::size_t count) { text.resize(text.size() > count ? text.size() - count : 0); }
}  // namespace

bool joins_session(const Text& item) {
    const std::size_t eq = item.find('=');
    // Without "=" the whole item is the name and the value is empty, so "flag" passes when its
    // name is a token.
    const std::string_view name = std::string_view(item).substr(0, eq);
    const std::string_view value = eq == Text::npos ? std::string_view() : std::string_view(item).substr(eq + 1);
    if (name.empty() || name.size() > kCookieNameMaxBytes || value.size() > kCookieValueMaxBytes) return false;
    static const std::string_view separators = "()<>@,;:\\\"/[]?={}";
    for (unsigned char c : name)
        if (c <= 0x20 || c >= 0x7F || separators.find(static_cast<char>(c)) != std::string_view::npos) return false;
    for (unsigned char c : value)
        if (c < 0x20) return false;
    // Byte by byte, not by GBK characters: no reading of the text may find the key in it.
    Text lower(value);
    for (char& c : lower) c = ascii_lower(c);
    return lower.find("cookie:") == Text::npos;
}

Text merge_cookies(Text& old_cookies, Text& new_cookies) {
    old_cookies = remove_spaces(old_cookies);
    new_cookies = remove_spaces(new_cookies);
    std::vector<Text> old_items = split_text(old_cookies, ";");
    std::unordered_set<Text> held;
    for (const Text& item : old_items) held.insert(cookie_name_of(item));
    // One place per distinct old name; each new name adds one, and once kSessionCookiesMax places
    // are taken any further new name is dropped.
    std::size_t places = held.size();

    // The names in the list so far, so that each old item is looked up once, not against the
    // whole list: a session of many items merges in linear time under its lock.
    std::unordered_set<Text> names;
    std::unordered_set<Text> taken;  // exact repeats would go in the end anyway
    std::vector<Text> items;
    for (Text& item : split_text(new_cookies, ";")) {
        // A new item that fails joins_session, or equals one already kept, is skipped before it
        // can take a place.
        if (!joins_session(item) || taken.count(item)) continue;
        Text name = cookie_name_of(item);
        // The first item of a name held takes its place; any other needs a free one.
        const bool update = held.count(name) && !names.count(name);
        if (!update) {
            if (places >= kSessionCookiesMax) continue;
            ++places;
        }
        names.insert(std::move(name));
        taken.insert(item);
        items.push_back(std::move(item));
    }
    // Old items come after the new ones, each only when no new item or earlier old item has its
    // name: old "a=1;b=2" with new "a=3;c=4" gives a=3, c=4, b=2.
    for (Text& old_item : old_items)
        if (names.insert(cookie_name_of(old_item)).second) items.push_back(std::move(old_item));

    Text merged;
    for (const Text& item : items) {
        // An "=deleted" item has already claimed its name above, so dropping it here also removes
        // the old item of that name.
        if (ends_with_deleted(item)) continue;
        merged += item;
        merged += "; ";
    }
    cut_tail(merged, 2);
    // Items hold no spaces, so splitting on "; " recovers them exactly; old_cookies receives the
    // same text the caller gets.
    old_cookies = join_unique_items(merged, "; ", true);
    return old_cookies;
}

Text without_line_breaks(const Text& text) {
    Text out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

Text cookie_name_of(const Text& item) {
    std::size_t eq = find_text(item, "=");
    // find_text answers a 1-based position, 0 for none, so eq - 1 is the length before the "=":
    // "ab=1" gives eq 3 and the name "ab".
    return trim_spaces(eq == 0 ? std::string_view(item) : std::string_view(item).substr(0, eq - 1));
}

bool cookie_list_has_name(const std::vector<Text>& items, const Text& name) {
    for (const Text& item : items)
        if (cookie_name_of(item) == name) return true;
    return false;
}

Text join_unique_items(const Text& text, const Text& separator, bool by_separator) {
    std::vector<Text> pieces;
    if (by_separator) pieces = split_text(text, separator);
    else split_into_chars(text, pieces);
    std::unordered_set<std::string_view> seen;
    Text out;
    for (const Text& piece : pieces) {
        if (!seen.insert(piece).second) continue;
        out += piece;
        out += separator;
    }
    cut_tail(out, separator.size());
    return out;
}

int split_into_chars(const Text& text, std::vector<Text>& items) {
    items.clear();
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = gbk_char_len(text, i);
        if (n == 1 && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') n = 2;
        items.emplace_back(text, i, n);
        i += n;
    }
    return static_cast<int>(items.size());
}

int find_text_in_array(const std::vector<Text>& items, const Text& text) {
    for (std::size_t k = 0; k < items.size(); ++k)
        if (items[k] == text) return static_cast<int>(k + 1);
    return -1;
}

// A local text has no other writer, so the generation is ignored and every merge applies.
std::optional<Text> LocalCookie::merge(Text& new_cookies, std::uint64_t) { return merge_cookies(value_, new_cookies); }

CookieVar::Snapshot SessionCookie::read() {
    std::lock_guard<std::mutex> lock(mutex_);
    return {value_, generation_};
}

std::optional<Text> SessionCookie::merge(Text& new_cookies, std::uint64_t generation) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A replace since the read moved generation_, so the reply's cookies belong to the old
    // session; the caller gets nothing and the new value stays as it is.
    if (generation != generation_) return std::nullopt;
    return merge_cookies(value_, new_cookies);
}

void SessionCookie::replace(const Text& value, const Text& csrf_token) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = value;
    csrf_token_ = csrf_token;
    // Every replace moves the generation, so no snapshot taken before it can merge into this
    // value.
    ++generation_;
}

Text SessionCookie::csrf_token() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return csrf_token_;
}

Text SessionCookie::value() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
}

std::uint64_t SessionCookie::generation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return generation_;
}
