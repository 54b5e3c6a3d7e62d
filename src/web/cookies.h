// Cookie texts: items "name=value" joined by "; ", and the merge of the cookies a reply sets.
#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>
#include "common/text.h"

// What a reply may add to the session: so much that every request can still carry it.
constexpr std::size_t kCookieNameMaxBytes = 256;
constexpr std::size_t kCookieValueMaxBytes = 4096;
constexpr std::size_t kSessionCookiesMax = 150;

// Whether a reply's item (spaces removed) may join the session: its name a token (bytes
// 0x21-0x7E other than separators, so never ":"), its value without a byte below 0x20 or
// "Cookie:" in any case, so that only the user's own text can look like a header line (the
// second request routine sends such a text as it is); name and value within their limits.
bool joins_session(const Text& item);

// Folds new_cookies into old_cookies: a new item replaces the old items of its name, an item
// ending in "=deleted" is dropped, exact repeats go. Spaces are removed from both variables
// (values included). New items that may not join the session are left out. Of the places,
// one is taken by each name old_cookies holds, which the first new item of that name takes
// over; any other new item is kept only while fewer than kSessionCookiesMax places are taken,
// and then takes one. Returns the merged text, which old_cookies also receives.
Text merge_cookies(Text& old_cookies, Text& new_cookies);

// The text without CR and LF: a cookie, whatever a reply put in it, starts no header line.
Text without_line_breaks(const Text& text);

// The text before the first "=" (the whole item without one), spaces trimmed at both ends.
Text cookie_name_of(const Text& item);

// True when an element's cookie name equals name exactly (case matters).
bool cookie_list_has_name(const std::vector<Text>& items, const Text& name);

// The distinct items of text in first-seen order, joined by separator. Items are the pieces
// between separators when by_separator, otherwise the characters (split_into_chars).
Text join_unique_items(const Text& text, const Text& separator, bool by_separator);

// Empties items, then appends one text per character: a GBK double-byte character, a CR LF
// pair, or a single byte. Returns the number of characters.
int split_into_chars(const Text& text, std::vector<Text>& items);

// 1-based index of the first element equal to text, or -1.
int find_text_in_array(const std::vector<Text>& items, const Text& text);

// A cookie variable that a request reads at its start and merges reply cookies into at its
// end. "Not given" is a null pointer; a variable holding "" is still given and still merges.
class CookieVar {
public:
    struct Snapshot {
        Text text;
        std::uint64_t generation = 0;
    };
    virtual ~CookieVar() = default;
    virtual Snapshot read() = 0;
    // Merges new_cookies (spaces removed in place) into the current value when the value was
    // not replaced since the snapshot of that generation. Returns the merged text, or nothing
    // when the merge was skipped.
    virtual std::optional<Text> merge(Text& new_cookies, std::uint64_t generation) = 0;
};

// A caller's own cookie text, used on one thread.
class LocalCookie : public CookieVar {
public:
    explicit LocalCookie(Text& value) : value_(value) {}
    Snapshot read() override { return {value_, 0}; }
    std::optional<Text> merge(Text& new_cookies, std::uint64_t generation) override;

private:
    Text& value_;
};

// A cookie text shared between threads (the session). Merges run under its lock into the
// current value, so two requests ending together both keep their cookies; a merge for a
// session that was replaced while the request ran is skipped.
class SessionCookie : public CookieVar {
public:
    Snapshot read() override;
    std::optional<Text> merge(Text& new_cookies, std::uint64_t generation) override;
    // A new session (login, user's own cookie, logout): later merges of earlier reads are skipped.
    // The session's csrf token changes with it, under the same lock; merges never touch it.
    void replace(const Text& value, const Text& csrf_token = {});
    Text value() const;
    Text csrf_token() const;
    std::uint64_t generation() const;

private:
    mutable std::mutex mutex_;
    Text value_;
    Text csrf_token_;
    std::uint64_t generation_ = 0;
};
