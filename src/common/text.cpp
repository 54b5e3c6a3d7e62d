#include "common/text.h"

#include <algorithm>
#include <limits>

namespace {
bool is_lead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool is_trail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

bool equal_at(std::string_view text, std::size_t i, std::string_view needle, bool ignore_case) {
    if (i + needle.size() > text.size()) return false;
    if (!ignore_case) return text.compare(i, needle.size(), needle) == 0;
    // Fold single-byte characters only: a trail byte such as the 41 of 丄 (81 41) is no letter.
    for (std::size_t k = 0; k < needle.size();) {
        std::size_t n = gbk_char_len(needle, k);
        if (n == 2) {
            if (text.compare(i + k, 2, needle.substr(k, 2)) != 0) return false;
        } else if (ascii_lower(text[i + k]) != ascii_lower(needle[k])) {
            return false;
        }
        k += n;
    }
    return true;
}
}  // namespace

std::size_t gbk_char_len(std::string_view text, std::size_t i) {
    if (i + 1 < text.size() && is_lead(static_cast<unsigned char>(text[i])) &&
        is_trail(static_cast<unsigned char>(text[i + 1])))
        return 2;
    return 1;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

Text ascii_lower_text(std::string_view text) {
    Text out(text);
    for (std::size_t i = 0; i < out.size();) {
        std::size_t n = gbk_char_len(out, i);
        if (n == 1) out[i] = ascii_lower(out[i]);
        i += n;
    }
    return out;
}

bool starts_with_ascii_ci(std::string_view text, std::string_view lower_prefix) {
    return text.size() >= lower_prefix.size() && ascii_lower_text(text.substr(0, lower_prefix.size())) == lower_prefix;
}

std::size_t find_text(std::string_view text, std::string_view needle, std::size_t start, bool ignore_case) {
    if (start < 1) start = 1;
    std::size_t from = start - 1;
    if (needle.empty()) return from <= text.size() ? start : 0;
    // Walk character boundaries up to "from" so that a start inside a double-byte character
    // does not make us match its trail byte. A byte outside the lead range always ends a
    // character, so the walk starts after the last such byte before "from", not at the
    // beginning: a loop of searches through one text stays linear.
    std::size_t i = std::min(from, text.size());
    while (i > 0 && is_lead(static_cast<unsigned char>(text[i - 1]))) --i;
    while (i < from && i < text.size()) i += gbk_char_len(text, i);
    if (ignore_case) {
        for (; i < text.size(); i += gbk_char_len(text, i))
            if (equal_at(text, i, needle, true)) return i + 1;
        return 0;
    }
    // Byte search for candidates; a candidate counts only when it starts on a boundary.
    while (i < text.size()) {
        std::size_t candidate = text.find(needle, i);
        if (candidate == std::string_view::npos) return 0;
        while (i < candidate) i += gbk_char_len(text, i);
        if (i == candidate) return i + 1;
    }
    return 0;
}

std::size_t find_last_text(std::string_view text, std::string_view needle, std::size_t before, bool ignore_case) {
    std::size_t limit = (before == 0 || before > text.size() + 1) ? text.size() : before - 1;
    std::size_t found = 0;
    for (std::size_t i = 0; i < text.size(); i += gbk_char_len(text, i)) {
        if (i + needle.size() > limit) break;
        if (equal_at(text, i, needle, ignore_case)) found = i + 1;
    }
    if (needle.empty() && found == 0) return text.empty() ? 1 : found;
    return found;
}

std::vector<Text> split_text(std::string_view text, std::string_view separator) {
    std::vector<Text> pieces;
    if (text.empty()) return pieces;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t piece_start = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (equal_at(text, i, separator, false)) {
            pieces.emplace_back(text.substr(piece_start, i - piece_start));
            i += separator.size();
            piece_start = i;
        } else {
            i += gbk_char_len(text, i);
        }
    }
    if (piece_start < text.size()) pieces.emplace_back(text.substr(piece_start));
    return pieces;
}

Text trim_spaces(std::string_view text) {
    // One walk over the characters: the text ends after its last character that is no space,
    // so a trailing A1 A1 counts only where it starts on a character boundary.
    std::size_t b = text.size(), e = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = gbk_char_len(text, i);
        const bool space = (n == 1 && text[i] == ' ') ||
                           (n == 2 && static_cast<unsigned char>(text[i]) == 0xA1 && static_cast<unsigned char>(text[i + 1]) == 0xA1);
        if (!space) {
            if (b == text.size()) b = i;
            e = i + n;
        }
        i += n;
    }
    return b < e ? Text(text.substr(b, e - b)) : Text();
}

namespace {
long long leading_digits(std::string_view text, long long max) {
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        const int d = c - '0';
        value = value > (max - d) / 10 ? max : value * 10 + d;
    }
    return value;
}
}  // namespace

long long int_from_text(std::string_view text) { return leading_digits(text, std::numeric_limits<std::int32_t>::max()); }

long long int64_from_text(std::string_view text) {
    return leading_digits(text, std::numeric_limits<long long>::max());
}

Text int_to_text(long long value) {
    char buf[24];
    char* p = buf + sizeof buf;
    unsigned long long v = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    if (value < 0) *--p = '-';
    return Text(p, buf + sizeof buf);
}

Text int_to_text_padded(long long value, int width) {
    Text digits = int_to_text(value);  // not -value: the smallest value has no positive twin
    if (value < 0) digits.erase(0, 1);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

Text datetime_file_text(const DateTime& t) {
    Text s = int_to_text(t.year) + "年" + int_to_text(t.month) + "月" + int_to_text(t.day) + "日";
    if (t.second != 0) return s + int_to_text(t.hour) + "时" + int_to_text(t.minute) + "分" + int_to_text(t.second) + "秒";
    if (t.minute != 0) return s + int_to_text(t.hour) + "时" + int_to_text(t.minute) + "分";
    if (t.hour != 0) return s + int_to_text(t.hour) + "时";
    return s;
}

Text replace_all(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return Text(text);
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (equal_at(text, i, from, false)) {
            out.append(to);
            i += from.size();
        } else {
            std::size_t n = gbk_char_len(text, i);
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}
