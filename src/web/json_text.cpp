/*
 * Reads string values out of GBK reply text and turns them into display text. The search routines
 * step through the text one GBK character at a time to find each value's unescaped closing quote,
 * leaving escapes untouched. json_value_text then decodes the escapes in one pass. Every output
 * byte goes through Output, which blanks control characters according to the chosen Shown mode.
 */
#include "web/json_text.h"

#include "platform/codepage.h"

namespace {

// Marks an unterminated string; it cannot clash with a real index, since string sizes stay below
// the largest size_t.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The index (0-based) of the quote that ends the string starting at begin, or kNone.
std::size_t string_end(const Text& text, std::size_t begin) {
    for (std::size_t i = begin; i < text.size();) {
        const std::size_t len = gbk_char_len(text, i);
        if (len == 1 && text[i] == '"') return i;
        // A backslash skips the whole next character, even a two-byte one, so an escaped quote
        // never ends the string.
        if (len == 1 && text[i] == '\\' && i + 1 < text.size()) i += 1 + gbk_char_len(text, i + 1);
        else i += len;
    }
    return kNone;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of "\uXXXX" at i, or -1.
long unit_at(std::string_view s, std::size_t i) {
    if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
    long unit = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int d = hex_digit(s[k]);
        if (d < 0) return -1;
        unit = unit * 16 + d;
    }
    return unit;
}

char simple_escape(char c) {
    switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return '\0';
    }
}

// Collects the decoded text, blanking controls as it goes.
class Output {
public:
    explicit Output(Shown shown, std::size_t reserve) : shown_(shown) { out_.reserve(reserve); }

    void put(char c) {
        // CR LF is detected across calls. In one_line mode the CR becomes a blank and the
        // following LF adds nothing, so "a\r\nb" gives "a b".
        const bool cr_lf = c == '\n' && last_was_cr_;
        last_was_cr_ = c == '\r';
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) {
            out_ += c;
        } else if (shown_ == Shown::lines && (c == '\r' || c == '\n' || c == '\t')) {
            out_ += c;
        } else if (!(cr_lf && shown_ == Shown::one_line)) {
            out_ += ' ';
        }
    }
    void put(std::string_view bytes) {
        for (char c : bytes) put(c);
    }
    void put_code_point(char32_t cp) {
        if (cp == 0) return;  // a text never holds a NUL byte
        // Lone surrogates are not converted and show as "?", as does any code point GBK lacks.
        const Text gbk = cp >= 0xD800 && cp <= 0xDFFF ? Text() : code_point_to_gbk(cp);
        put(gbk.empty() ? std::string_view("?") : std::string_view(gbk));
    }
    Text take() { return std::move(out_); }

private:
    Shown shown_;
    Text out_;
    bool last_was_cr_ = false;
};

}  // namespace

Text json_string_after(const Text& text, const Text& left) {
    const std::size_t at = find_text(text, left);
    // find_text returns 0 when left is missing; an empty left is refused as well.
    if (at == 0 || left.empty()) return Text();
    // at is 1-based, so at - 1 + left.size() is the 0-based index just past the opening quote.
    const std::size_t begin = at - 1 + left.size();
    const std::size_t end = string_end(text, begin);
    return end == kNone ? Text() : text.substr(begin, end - begin);
}

std::vector<Text> json_strings_after(const Text& text, const Text& left, bool ignore_case) {
    std::vector<Text> values;
    if (left.empty()) return values;
    for (std::size_t from = 1;;) {
        const std::size_t at = find_text(text, left, from, ignore_case);
        if (at == 0) break;
        const std::size_t begin = at - 1 + left.size();
        const std::size_t end = string_end(text, begin);
        if (end == kNone) break;
        values.push_back(text.substr(begin, end - begin));
        // end is the 0-based index of the closing quote, so end + 2 is the 1-based position just
        // past it.
        from = end + 2;  // 1-based, past the closing quote
    }
    return values;
}

Text json_value_text(const Text& value, Shown shown) {
    std::string_view s(value);
    // Only a value both starting and ending with a quote loses them; "\"" of length 1 is kept.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    Output out(shown, s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = gbk_char_len(s, i);
        // A two-byte GBK character, any non-backslash byte and a trailing lone backslash are
        // copied as they stand.
        if (len == 2 || s[i] != '\\' || i + 1 >= s.size()) {
            out.put(s.substr(i, len));
            i += len;
            continue;
        }
        if (const char c = simple_escape(s[i + 1])) {
            out.put(c);
            i += 2;
            continue;
        }
        const long unit = unit_at(s, i);
        if (unit < 0) {
            out.put('\\');  // not an escape: the backslash stays, what follows is read as it stands
            i += 1;
            continue;
        }
        i += 6;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const long low = unit_at(s, i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.put_code_point(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                   (static_cast<char32_t>(low) - 0xDC00));
                i += 6;
                continue;
            }
        }
        out.put_code_point(static_cast<char32_t>(unit));
    }
    return out.take();
}
