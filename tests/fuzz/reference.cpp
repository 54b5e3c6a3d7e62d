/*
 * Plain references for GBK text, searches and charset conversions, with no code shared with the
 * program. char_len marks where each GBK character starts, and lower, find, find_last, split,
 * replace_all and trim all walk by it. between and after_last build on find and find_last, using
 * 1-based positions in which 0 means not found. The GBK conversions and encode_as go through
 * convert, which opens and caches one iconv descriptor per charset pair on first use. UTF-8 and
 * UTF-16LE are coded by hand.
 */
#include "reference.h"

#include <iconv.h>

#include <cstring>
#include <map>
#include <utility>

namespace ref {

namespace {

// Only ASCII A-Z move, by 32. Bytes 0x80 and above and every other byte stay as they are.
char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// iconv of one piece; false when iconv refuses it or maps it only approximately.
// The descriptors stay open for the process, one per pair of charsets, held by a map that is
// never destroyed: one freed at exit would leave them unreachable for the leak check.
bool convert(const char* to, const char* from, const std::string& in, std::string& out) {
    static auto* open = new std::map<std::pair<std::string, std::string>, iconv_t>;
    auto it = open->find({to, from});
    // A failed iconv_open is cached too, as -1. A charset that iconv lacks is tried once, and
    // every later call is then refused at once.
    if (it == open->end()) it = open->emplace(std::make_pair(to, from), iconv_open(to, from)).first;
    iconv_t cd = it->second;
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Resets the shift state, so a piece left unfinished by an earlier call cannot change how this
    // piece converts.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // The pairs used here grow by at most four bytes per input byte (one CP936 byte becomes four
    // UTF-32LE bytes). A larger result makes iconv fail, and ok is then false.
    std::string buffer(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    char* dst = buffer.data();
    std::size_t dst_left = buffer.size();
    const std::size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    // iconv returns the count of irreversible conversions, so r must be 0 to refuse approximate
    // mappings. The last call flushes any pending shift sequence.
    const bool ok = r == 0 && src_left == 0 && iconv(cd, nullptr, nullptr, &dst, &dst_left) == 0;
    // out gets the partial result even when ok is false; callers use it only on success.
    out.assign(buffer.data(), buffer.size() - dst_left);
    return ok;
}

// Little-endian: for example, U+4E2D becomes 2D 4E 00 00.
std::string utf32le(char32_t cp) {
    std::string s(4, '\0');
    for (int k = 0; k < 4; ++k) s[k] = static_cast<char>(cp >> (8 * k) & 0xFF);
    return s;
}

}  // namespace

// The last byte always counts as 1, so a lead byte at the end stands alone. For example, D6 D0 has
// length 2, while 81 7F has length 1 because 7F is no trail byte.
std::size_t char_len(const std::string& text, std::size_t i) {
    if (i + 1 >= text.size()) return 1;
    const unsigned char lead = text[i], trail = text[i + 1];
    return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? 2 : 1;
}

// For example, "a" D6 D0 "b" gives true, true, false, true, true; the trail byte never starts a
// character.
std::vector<bool> boundaries(const std::string& text) {
    std::vector<bool> at(text.size() + 1, false);
    for (std::size_t i = 0; i < text.size(); i += char_len(text, i)) at[i] = true;
    at[text.size()] = true;
    return at;
}

// Two-byte characters are skipped whole. In 81 41, the 41 is a trail byte and is not lowered,
// unlike with lower_bytes.
std::string lower(const std::string& text) {
    std::string out = text;
    for (std::size_t i = 0; i < text.size(); i += char_len(text, i))
        if (char_len(text, i) == 1) out[i] = lowered(text[i]);
    return out;
}

std::string lower_bytes(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = lowered(c);
    return out;
}

// The position is not checked to be a character start; find, find_last, split and replace_all only
// call it at one.
bool match_at(const std::string& text, std::size_t i, const std::string& needle, bool ignore_case) {
    if (i + needle.size() > text.size()) return false;
    const std::string piece = text.substr(i, needle.size());
    if (!ignore_case) return piece == needle;
    // The piece starts on a character, so lowering it alone sees the text's own characters.
    return lower(piece) == lower(needle);
}

// For example, "abcab" with needle "ab" and start 2 scans from byte 1 and finds byte 3, returning
// 4.
std::size_t find(const std::string& text, const std::string& needle, std::size_t start, bool ignore_case) {
    if (start < 1) start = 1;
    if (needle.empty()) return start <= text.size() + 1 ? start : 0;
    const std::vector<bool> at = boundaries(text);
    for (std::size_t i = start - 1; i < text.size(); ++i)
        if (at[i] && match_at(text, i, needle, ignore_case)) return i + 1;
    return 0;
}

// A match must end by byte before - 1. For example, "abab" with "ab" and before 4 gives limit 3:
// the match at byte 0 fits, but the one at byte 2 would end at 4. The result is 1.
std::size_t find_last(const std::string& text, const std::string& needle, std::size_t before, bool ignore_case) {
    const std::size_t limit = before == 0 || before > text.size() + 1 ? text.size() : before - 1;
    const std::vector<bool> at = boundaries(text);
    std::size_t found = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (at[i] && i + needle.size() <= limit && match_at(text, i, needle, ignore_case)) found = i + 1;
    return found;
}

// Separators are matched only at character starts. Empty pieces between separators are kept, but a
// trailing one is dropped: "a,,b," with "," gives "a", "", "b".
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    if (text.empty()) return {};
    if (separator.empty()) return {text};
    std::vector<std::string> pieces;
    std::string piece;
    std::size_t i = 0;
    while (i < text.size()) {
        if (match_at(text, i, separator, false)) {
            pieces.push_back(piece);
            piece.clear();
            i += separator.size();
        } else {
            piece += text.substr(i, char_len(text, i));
            i += char_len(text, i);
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

// Matches are found left to right, never overlap, and start only at character starts.
std::string replace_all(const std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (match_at(text, i, from, false)) {
            out += to;
            i += from.size();
        } else {
            out += text.substr(i, char_len(text, i));
            i += char_len(text, i);
        }
    }
    return out;
}

// The text is cut into characters first, so an A1 A1 pair that straddles two characters is not
// taken for a blank.
std::string trim(const std::string& text) {
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < text.size(); i += char_len(text, i)) chars.push_back(text.substr(i, char_len(text, i)));
    auto blank = [](const std::string& c) { return c == " " || c == "\xA1\xA1"; };
    std::size_t first = 0, last = chars.size();
    while (first < last && blank(chars[first])) ++first;
    while (last > first && blank(chars[last - 1])) --last;
    std::string out;
    for (std::size_t k = first; k < last; ++k) out += chars[k];
    return out;
}

// With __int128, value * 10 + 9 cannot overflow before the clamp. For example, "123x" with max 50
// goes 1, 12, then 123 clamped to 50, and stops at 'x'.
long long leading_number(const std::string& text, long long max) {
    __int128 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > max) value = max;
    }
    return static_cast<long long>(value);
}

std::string between(const std::string& text, const std::string& left, const std::string& right, long long start,
                    bool ignore_case) {
    const std::string quote_mark = "#\xD2\xFD\xBA\xC5";  // "#引号" in GBK
    std::string l = left, r = right;
    // Every occurrence of the marker, in both delimiters, becomes one double quote before the
    // search.
    for (std::string* marker : {&l, &r})
        for (std::size_t at = marker->find(quote_mark); at != std::string::npos; at = marker->find(quote_mark, at + 1))
            marker->replace(at, quote_mark.size(), "\"");
    if (start < 1) start = 1;
    if (static_cast<unsigned long long>(start) > text.size() + 1) return "";
    const std::size_t at = find(text, l, static_cast<std::size_t>(start), ignore_case);
    if (at == 0 || r.empty()) return "";
    const std::size_t p = at - 1 + l.size();
    // The right delimiter is searched for from just after the left one. For example, "a[bc]d" with
    // "[" and "]" gives at 2, p 2 and end 5, and so returns "bc".
    const std::size_t end = find(text, r, p + 1, ignore_case);
    if (end == 0) return "";
    return text.substr(p, end - 1 - p);
}

std::string after_last(const std::string& text, const std::string& key, long long before, bool ignore_case) {
    if (key.empty() || before <= 1) return "";
    // A before past the end is clamped to size + 1, and the whole text is then searched.
    if (static_cast<unsigned long long>(before) > text.size() + 1) before = static_cast<long long>(text.size()) + 1;
    const std::size_t at = find_last(text, key, static_cast<std::size_t>(before), ignore_case);
    // The result runs to the end of the text, not just to before. For example, "k=1;k=2" with key
    // "k=" and before 8 finds the last "k=" at 5 and returns "2".
    return at == 0 ? "" : text.substr(at - 1 + key.size());
}

// The delimiter is lowered as characters first, then each regex special byte is escaped, trail
// bytes included. For example, "A.b" becomes "a\.b".
std::string escape_literal(const std::string& delimiter) {
    const std::string special = "\\|(/)[]?.^$*+}{-";
    std::string out;
    for (char c : lower(delimiter)) {
        if (special.find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

std::vector<std::string> all_between(const std::string& text, const std::string& left, const std::string& right,
                                     bool case_sensitive) {
    // Delimiters are always lowered as characters. When case-blind, all three strings are also
    // lowered byte by byte, which keeps every length unchanged.
    std::string l = lower(left), r = lower(right), t = text;
    if (!case_sensitive) {
        l = lower_bytes(l);
        r = lower_bytes(r);
        t = lower_bytes(t);
    }
    std::vector<std::string> found;
    std::size_t from = 0;
    while (true) {
        std::size_t a = from;
        while (a + l.size() <= t.size() && t.compare(a, l.size(), l) != 0) ++a;
        if (a + l.size() > t.size()) return found;
        std::size_t b = a + l.size();
        while (b + r.size() <= t.size() && t.compare(b, r.size(), r) != 0) ++b;
        if (b + r.size() > t.size()) return found;
        // The piece is cut from the original text at the offsets found in t, so its case is kept.
        found.push_back(text.substr(a + l.size(), b - a - l.size()));
        from = b + r.size();
    }
}

std::string percent_decode(const std::string& text) {
    auto hex = [](char c) {
        const char* digits = "0123456789ABCDEF";
        // The c check keeps a NUL byte away from strchr, which would otherwise match the
        // terminator.
        const char* at = c ? std::strchr(digits, c >= 'a' && c <= 'f' ? c - 32 : c) : nullptr;
        return at ? static_cast<int>(at - digits) : -1;
    };
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            if (text[i] != '\0') out += text[i];
            ++i;
            continue;
        }
        // For example, "a%41%zz" gives "aA%zz". A decoded or literal NUL byte is dropped.
        if (i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            const char byte = static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            if (byte != '\0') out += byte;
        } else {
            // Not an escape: the sign and the up to two bytes it takes stay.
            for (std::size_t k = i; k < text.size() && k <= i + 2; ++k)
                if (text[k] != '\0') out += text[k];
        }
        // Three bytes are always consumed, so "%4G1" keeps "%4G" and then reads "1" on its own.
        i += 3;
    }
    return out;
}

std::u32string utf8_decode(const std::string& utf8) {
    std::u32string out;
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(utf8[k]); };
    while (i < utf8.size()) {
        const unsigned char c = byte(i);
        if (c < 0x80) {
            out += c;
            ++i;
            continue;
        }
        // The well-formed sequences: length, and the range of the second byte.
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c == 0xE0) length = 3, low = 0xA0;
        else if (c == 0xED) length = 3, high = 0x9F;
        else if (c >= 0xE1 && c <= 0xEF) length = 3;
        else if (c == 0xF0) length = 4, low = 0x90;
        else if (c == 0xF4) length = 4, high = 0x8F;
        else if (c >= 0xF1 && c <= 0xF3) length = 4;
        if (length == 0) {
            out += U'\xFFFD';
            ++i;
            continue;
        }
        // The lead byte keeps its payload bits: 0x1F for length 2, 0x0F for length 3, 0x07 for
        // length 4.
        char32_t cp = c & (0xFF >> (length + 1));
        std::size_t k = 1;
        // The walk stops at the first byte out of range. The bytes read so far give one U+FFFD,
        // and the bad byte starts the next sequence. For example, E4 B8 41 gives U+FFFD then 'A'.
        for (; k < length && i + k < utf8.size(); ++k) {
            const unsigned char b = byte(i + k);
            const bool fits = k == 1 ? b >= low && b <= high : b >= 0x80 && b <= 0xBF;
            if (!fits) break;
            cp = cp << 6 | (b & 0x3F);
        }
        out += k == length ? cp : U'\xFFFD';
        i += k;
    }
    return out;
}

std::string utf8_encode(const std::u32string& code_points) {
    static const unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    std::string out;
    for (char32_t cp : code_points) {
        // Surrogates and values above U+10FFFF are written as U+FFFD.
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
        const int length = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (length == 1) {
            out += static_cast<char>(cp);
            continue;
        }
        // For example, U+4E2D has length 3 and becomes E4 B8 AD.
        out += static_cast<char>(kLead[length] | cp >> (6 * (length - 1)));
        for (int k = length - 2; k >= 0; --k) out += static_cast<char>(0x80 | (cp >> (6 * k) & 0x3F));
    }
    return out;
}

std::u32string gbk_decode(const std::string& gbk) {
    std::u32string out;
    for (std::size_t i = 0; i < gbk.size(); i += char_len(gbk, i)) {
        const std::string one = gbk.substr(i, char_len(gbk, i));
        std::string units;
        if (static_cast<unsigned char>(one[0]) < 0x80) out += static_cast<char32_t>(one[0]);
        else if (convert("UTF-32LE", "CP936", one, units) && units.size() == 4)
            out += static_cast<char32_t>(static_cast<unsigned char>(units[0]) |
                                         static_cast<unsigned char>(units[1]) << 8 |
                                         static_cast<unsigned char>(units[2]) << 16);
        else out += U'\xFFFD';
    }
    return out;
}

std::string gbk_encode(const std::u32string& code_points) {
    std::string out;
    for (char32_t cp : code_points) {
        std::string bytes;
        if (cp < 0x80) out += static_cast<char>(cp);
        else if (convert("CP936", "UTF-32LE", utf32le(cp), bytes) && !bytes.empty()) out += bytes;
        else out += '?';
    }
    return out;
}

std::string whole_gbk(const std::string& gbk) {
    std::string out;
    for (std::size_t i = 0; i < gbk.size(); i += char_len(gbk, i)) {
        const std::string one = gbk.substr(i, char_len(gbk, i));
        const std::u32string cps = gbk_decode(one);
        // A character is kept only when it is not NUL, decodes to something other than U+FFFD, and
        // encodes back to the very same bytes.
        if (one[0] != '\0' && cps != U"\xFFFD" && gbk_encode(cps) == one) out += one;
    }
    return out;
}

std::string encode_as(const std::u32string& code_points, const char* charset) {
    std::string in, out;
    for (char32_t cp : code_points) in += utf32le(cp);
    // The whole string converts at once, and any failure gives empty text, never a partial result.
    return convert(charset, "UTF-32LE", in, out) ? out : std::string();
}

std::string utf16le(const std::u32string& code_points) {
    std::string out;
    auto unit = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8 & 0xFF);
    };
    for (char32_t cp : code_points) {
        if (cp >= 0x10000) {
            // For example, U+1F600 becomes D83D then DE00.
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

std::u32string from_utf16le(const std::string& bytes) {
    std::vector<char32_t> units;
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
        const char32_t u = static_cast<unsigned char>(bytes[k]) | static_cast<unsigned char>(bytes[k + 1]) << 8;
        // Reading stops at the first zero unit, and an odd last byte is ignored.
        if (u == 0) break;
        units.push_back(u);
    }
    std::u32string out;
    for (std::size_t k = 0; k < units.size(); ++k) {
        const bool pair = units[k] >= 0xD800 && units[k] <= 0xDBFF && k + 1 < units.size() &&
                          units[k + 1] >= 0xDC00 && units[k + 1] <= 0xDFFF;
        if (pair) {
            out += 0x10000 + ((units[k] - 0xD800) << 10) + (units[k + 1] - 0xDC00);
            ++k;
        } else {
            // A lone surrogate unit is passed on as it is.
            out += units[k];
        }
    }
    return out;
}

}  // namespace ref
