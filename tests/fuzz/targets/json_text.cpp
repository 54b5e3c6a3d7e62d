// JSON values as shown: no control byte in a one-line text, every valid escape decoded to
// exactly its character, and the string readers end a string where a plain walk of the rule
// ends it: at the first quote no backslash escapes, a backslash taking the whole character
// after it, a GBK character one unit.
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "reference.h"
#include "web/json_text.h"

namespace {

bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; }

// What Shown::lines makes of a text without escapes or quotes.
Text blank_controls(const Text& text) {
    Text out = text;
    for (char& c : out)
        if (is_control(c) && c != '\r' && c != '\n' && c != '\t') c = ' ';
    return out;
}

// A lines text made one line: CR LF, CR, LF and tab each one blank.
Text one_line_of(const Text& lines) {
    Text out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const char c = lines[i];
        if (c == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n') ++i;
        out += c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
    }
    return out;
}

Text hex4(unsigned value, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    Text out = "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(value >> shift) & 0xF];
    return out;
}

// The index of the quote that ends the string starting at begin, or nothing.
std::optional<std::size_t> ref_string_end(const Text& text, std::size_t begin) {
    bool escaped = false;
    for (std::size_t i = begin; i < text.size(); i += ref::char_len(text, i)) {
        const bool one = ref::char_len(text, i) == 1;
        if (escaped) escaped = false;
        else if (one && text[i] == '"') return i;
        else if (one && text[i] == '\\') escaped = true;
    }
    return std::nullopt;
}

// Every string after left, each search resuming past the string found, up to one that never ends.
std::vector<Text> ref_strings_after(const Text& text, const Text& left, bool ignore_case) {
    std::vector<Text> found;
    if (left.empty()) return found;
    for (std::size_t at = ref::find(text, left, 1, ignore_case); at; ) {
        const std::size_t begin = at - 1 + left.size();
        const std::optional<std::size_t> end = ref_string_end(text, begin);
        if (!end) break;
        found.push_back(text.substr(begin, *end - begin));
        at = ref::find(text, left, *end + 2, ignore_case);
    }
    return found;
}

// A JSON form of a text, each character written raw or as one of its escapes (hex in either
// case) as the choices say, with quotes, backslashes and a character GBK lacks put in between,
// and a backslash that escapes nothing before a GBK character; plain receives the text the
// form stands for.
Text escaped_form(const std::string& text, const std::string& choices, Text& plain) {
    Text form;
    std::size_t k = 0;
    auto choice = [&] { return choices.empty() ? 0 : static_cast<unsigned char>(choices[k++ % choices.size()]); };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = ref::char_len(text, i);
        const Text unit = text.substr(i, len);
        i += len;
        const unsigned pick = choice();
        if (pick % 7 == 1) {
            form += "\\\"";
            plain += '"';
        } else if (pick % 7 == 2) {
            form += "\\\\";
            plain += '\\';
        } else if (pick % 7 == 3) {
            form += "\\ud83d\\ude00";
            plain += '?';
        }
        const unsigned char c = static_cast<unsigned char>(unit[0]);
        const bool upper = (pick & 0x40) != 0;
        if (len == 2) {
            const std::u32string cp = ref::gbk_decode(unit);
            if (cp.size() != 1 || cp[0] == 0xFFFD) continue;  // only characters GBK defines
            const bool escape = (pick & 0x10) != 0 && cp[0] <= 0xFFFF && ref::gbk_encode(cp) == unit;
            if (!escape && pick % 7 == 4) {
                form += '\\';
                plain += '\\';
            }
            form += escape ? hex4(static_cast<unsigned>(cp[0]), upper) : unit;
        } else if (c >= 0x80 || c == '\\' || c == '"') {
            continue;  // no lone lead byte, which would take a backslash after it as its trail
        } else if (pick & 0x10) {
            const char* const simple[] = {"\\b", "\\f", "\\n", "\\r", "\\t", "\\/"};
            const char sources[] = {'\b', '\f', '\n', '\r', '\t', '/'};
            const std::size_t at = Text(sources, sizeof sources).find(static_cast<char>(c));
            form += at != Text::npos && (pick & 0x20) != 0 ? Text(simple[at]) : hex4(c, upper);
        } else {
            form += static_cast<char>(c);
        }
        plain += unit;
    }
    return form;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> p = fuzz_parts(data, size, 2);
    const std::string& choices = p[0];
    const std::string& text = p[1];

    // Any value: no control where the shape forbids one, and one line is the lines text made flat.
    const Text lines = json_value_text(text, Shown::lines);
    const Text one = json_value_text(text);
    FUZZ_CHECK(one.size() <= text.size());
    for (char c : one) FUZZ_CHECK(!is_control(c));
    for (char c : lines) FUZZ_CHECK(!is_control(c) || c == '\r' || c == '\n' || c == '\t');
    FUZZ_CHECK(one == one_line_of(lines));

    // Every valid escape decodes to exactly its character; nothing raw is left of it.
    Text plain;
    const Text form = escaped_form(text, choices, plain);
    FUZZ_CHECK(json_value_text(form, Shown::lines) == blank_controls(plain));
    FUZZ_CHECK(json_value_text(form) == one_line_of(blank_controls(plain)));

    // The readers end the string at its unescaped quote, whatever it holds.
    const Text reply = "{\"k\":\"" + form + "\",\"x\":\"y\"}";
    FUZZ_CHECK(json_string_after(reply, "k\":\"") == form);
    FUZZ_CHECK(json_strings_after(reply + reply, "k\":\"") == (std::vector<Text>{form, form}));
    // Any text and marker: the strings a plain walk finds.
    if (text.size() * (choices.size() + 1) > (1u << 20)) return 0;
    for (bool ignore_case : {false, true})
        FUZZ_CHECK(json_strings_after(text, choices, ignore_case) == ref_strings_after(text, choices, ignore_case));
    const std::vector<Text> found = ref_strings_after(text, choices, false);
    FUZZ_CHECK(json_string_after(text, choices) == (found.empty() ? Text() : found.front()));
    return 0;
}
