/*
 * Converts between UTF-8, Unicode code points and GBK by table look-up instead of calling iconv
 * for each character. cp936 builds a decode table for every lead/trail pair and an encode table
 * for every BMP code point on first use, asking iconv once per entry. Every converter then reads
 * those tables. Decoding goes through decode_utf8_at or gbk_char_at to one code point, and
 * encoding goes through append_utf8 or append_gbk, so each character that cannot be converted
 * yields exactly one U+FFFD or one '?'. How far each GBK step goes is decided by gbk_char_len.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <cstdint>
#include <cstring>

namespace {
// CP936 both ways as tables, filled once from iconv: converting one character at a time through
// iconv would be slow, and iconv has no substitution character of its own.
struct Cp936Tables {
    // One slot per lead 0x81–0xFE (126) and trail 0x40–0xFE (191). For example, lead 0x82 with
    // trail 0x41 is slot 1 * 191 + 1 = 192. Slots that are never filled, trail 0x7F among them,
    // keep U+FFFD.
    std::vector<char32_t> double_byte;  // (lead - 0x81) * 191 + (trail - 0x40)
    char32_t byte_80 = 0xFFFD;
    // Indexed by the code point itself, 65536 entries. ASCII entries stay 0 because the encoders
    // write code points below 0x80 directly and never look them up.
    std::vector<std::uint16_t> encode;  // BMP code point -> GBK (lead << 8 | trail, or one byte); 0 = none
};

// Converts one or two CP936 bytes through cd and returns the single code point they give; len must
// be at most 2 to fit in_buf.
char32_t iconv_one_to_code_point(iconv_t cd, const char* bytes, std::size_t len) {
    char in_buf[2];
    std::memcpy(in_buf, bytes, len);
    char* in = in_buf;
    std::size_t in_left = len;
    unsigned char out_buf[8];
    char* out = reinterpret_cast<char*>(out_buf);
    std::size_t out_left = sizeof out_buf;
    // Resets cd's shift state so that what the previous character left behind cannot change this
    // one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::size_t r = iconv(cd, &in, &in_left, &out, &out_left);
    // An error, leftover input, or output that is not exactly one 4-byte UTF-32LE unit gives
    // U+FFFD.
    if (r == static_cast<std::size_t>(-1) || in_left != 0 || sizeof out_buf - out_left != 4) return 0xFFFD;
    // UTF-32LE puts the lowest byte first.
    return static_cast<char32_t>(out_buf[0] | out_buf[1] << 8 | out_buf[2] << 16 | static_cast<char32_t>(out_buf[3]) << 24);
}

const Cp936Tables& cp936() {
    // A function-local static, so the tables are built once, on the first call, and concurrent
    // first callers wait for that one build; later calls only read.
    static const Cp936Tables tables = [] {
        Cp936Tables t;
        t.double_byte.assign(126 * 191, 0xFFFD);
        t.encode.assign(0x10000, 0);
        iconv_t to_u = iconv_open("UTF-32LE", "CP936");
        iconv_t from_u = iconv_open("CP936", "UTF-32LE");
        // If either iconv_open fails, its table keeps its defaults: every non-ASCII GBK character
        // then decodes to U+FFFD, or every non-ASCII code point encodes as '?'.
        if (to_u != reinterpret_cast<iconv_t>(-1)) {
            char b = static_cast<char>(0x80);
            t.byte_80 = iconv_one_to_code_point(to_u, &b, 1);
            for (int lead = 0x81; lead <= 0xFE; ++lead)
                for (int trail = 0x40; trail <= 0xFE; ++trail) {
                    if (trail == 0x7F) continue;
                    char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                    t.double_byte[(lead - 0x81) * 191 + (trail - 0x40)] = iconv_one_to_code_point(to_u, pair, 2);
                }
            iconv_close(to_u);
        }
        if (from_u != reinterpret_cast<iconv_t>(-1)) {
            for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
                if (cp >= 0xD800 && cp <= 0xDFFF) continue;
                unsigned char in_buf[4] = {static_cast<unsigned char>(cp & 0xFF), static_cast<unsigned char>(cp >> 8 & 0xFF), 0, 0};
                char* in = reinterpret_cast<char*>(in_buf);
                std::size_t in_left = 4;
                unsigned char out_buf[4];
                char* out = reinterpret_cast<char*>(out_buf);
                std::size_t out_left = sizeof out_buf;
                iconv(from_u, nullptr, nullptr, nullptr, nullptr);
                std::size_t r = iconv(from_u, &in, &in_left, &out, &out_left);
                std::size_t n = sizeof out_buf - out_left;
                if (r == static_cast<std::size_t>(-1) || r > 0 || in_left != 0) continue;  // r > 0: not reversible
                // A one-byte form is stored as its byte and a two-byte form as lead << 8 | trail.
                // A GBK lead is at least 0x81, so the two never collide and 0 stays free to mean
                // none.
                if (n == 1) t.encode[cp] = out_buf[0];
                else if (n == 2) t.encode[cp] = static_cast<std::uint16_t>(out_buf[0] << 8 | out_buf[1]);
            }
            iconv_close(from_u);
        }
        return t;
    }();
    return tables;
}

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the UTF-8 character at p; returns its length (a maximal invalid subpart gives
// U+FFFD with the length of that subpart, at least 1).
std::size_t decode_utf8_at(const unsigned char* p, std::size_t left, char32_t& cp) {
    unsigned char c = p[0];
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        cp = c & 0x0F;
        // Narrowing the second byte's range rejects overlong forms (E0 needs A0–BF, F0 needs
        // 90–BF), surrogates (ED allows only 80–9F) and values above U+10FFFF (F4 allows only
        // 80–8F).
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        // Bytes 0x80–0xC1 and 0xF5–0xFF start no valid sequence, so each is one replaced byte.
        cp = kReplacement;
        return 1;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        // A byte past the end counts as a bad continuation, so a cut-off sequence is replaced with
        // the length that remains. For example, E2 82 with left 2 fails at k = 2 and returns 2.
        // The failing byte is not consumed, so it starts the next decode.
        unsigned char b = k < left ? p[k] : 0;
        bool ok = k < left && (k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF));
        if (!ok) {
            cp = kReplacement;
            return k;
        }
        cp = cp << 6 | (b & 0x3F);
    }
    return need + 1;
}

void append_utf8(std::string& out, char32_t cp) {
    // Callers' code points can be surrogates or lie above U+10FFFF; those are written as U+FFFD
    // instead of being encoded.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void append_gbk(Text& out, char32_t cp, const Cp936Tables& t) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
        return;
    }
    // Code points above the BMP have no entry and become '?', as do those whose entry is 0.
    std::uint16_t g = cp < 0x10000 ? t.encode[cp] : 0;
    if (g == 0) out += '?';
    else if (g < 0x100) out += static_cast<char>(g);
    else {
        out += static_cast<char>(g >> 8);
        out += static_cast<char>(g & 0xFF);
    }
}

char32_t gbk_char_at(std::string_view gbk, std::size_t i, std::size_t len, const Cp936Tables& t) {
    auto c = static_cast<unsigned char>(gbk[i]);
    // Indexes the table as cp936 filled it, so a len of 2 must come with a lead in 0x81–0xFE and a
    // trail in 0x40–0xFE.
    if (len == 2) return t.double_byte[(c - 0x81) * 191 + (static_cast<unsigned char>(gbk[i + 1]) - 0x40)];
    if (c < 0x80) return c;
    // 0x80 is the one single byte above ASCII given its own entry, taken from iconv when the
    // tables were built. Other high single bytes, such as a lone lead or 0xFF, give U+FFFD.
    if (c == 0x80) return t.byte_80;
    return kReplacement;
}
}  // namespace

std::u32string utf8_to_code_points(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    auto p = reinterpret_cast<const unsigned char*>(utf8.data());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp;
        i += decode_utf8_at(p + i, utf8.size() - i, cp);
        out += cp;
    }
    return out;
}

std::u32string gbk_to_code_points(std::string_view gbk, std::vector<std::size_t>* offsets) {
    const Cp936Tables& t = cp936();
    std::u32string out;
    out.reserve(gbk.size());
    if (offsets) {
        offsets->clear();
        offsets->reserve(gbk.size() + 1);
    }
    for (std::size_t i = 0; i < gbk.size();) {
        std::size_t n = gbk_char_len(gbk, i);
        if (offsets) offsets->push_back(i);
        out += gbk_char_at(gbk, i, n, t);
        i += n;
    }
    // The closing entry lets a caller take character k's bytes as offsets[k] to offsets[k + 1].
    // For example, "A" followed by a two-byte character gives 0, 1, 3.
    if (offsets) offsets->push_back(gbk.size());
    return out;
}

Text code_points_to_gbk(std::u32string_view code_points) {
    Text out;
    out.reserve(code_points.size() * 2);
    append_code_points_as_gbk(out, code_points);
    return out;
}

void append_code_points_as_gbk(Text& out, std::u32string_view code_points) {
    const Cp936Tables& t = cp936();
    for (char32_t cp : code_points) append_gbk(out, cp, t);
}

Text gbk_through_code_points(std::string_view gbk) {
    const Cp936Tables& t = cp936();
    Text out;
    out.reserve(gbk.size());  // no character's form grows: a substitute is one byte
    for (std::size_t i = 0; i < gbk.size();) {
        const std::size_t n = gbk_char_len(gbk, i);
        append_gbk(out, gbk_char_at(gbk, i, n, t), t);
        i += n;
    }
    return out;
}

std::string code_points_to_utf8(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size() * 3);
    for (char32_t cp : code_points) append_utf8(out, cp);
    return out;
}

Text code_point_to_gbk(char32_t code_point) {
    Text out;
    append_gbk(out, code_point, cp936());
    // append_gbk writes '?' for a code point without a form, so a lone '?' from anything other
    // than U'?' itself means none and is cleared.
    if (out == "?" && code_point != U'?') out.clear();
    return out;
}

std::string gbk_to_utf8(std::string_view gbk) {
    const Cp936Tables& t = cp936();
    std::string out;
    // Only a starting capacity: a two-byte character becomes at most three UTF-8 bytes.
    out.reserve(gbk.size() * 3 / 2);
    for (std::size_t i = 0; i < gbk.size();) {
        std::size_t n = gbk_char_len(gbk, i);
        append_utf8(out, gbk_char_at(gbk, i, n, t));
        i += n;
    }
    return out;
}

void utf8_to_gbk_in_place(Text& text) {
    const Cp936Tables& t = cp936();
    // A GBK form is never longer than its UTF-8 form, and a substitute "?" never longer than
    // what it replaces, so every character is read before its output overwrites it.
    char* base = text.data();
    char* o = base;
    auto p = reinterpret_cast<const unsigned char*>(base);
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        // ASCII bytes are copied as they are, bypassing the decoder and the table.
        if (p[i] < 0x80) {
            *o++ = static_cast<char>(p[i++]);
            continue;
        }
        char32_t cp;
        i += decode_utf8_at(p + i, n - i, cp);
        std::uint16_t g = cp < 0x10000 ? t.encode[cp] : 0;
        if (g == 0) {
            *o++ = '?';
        } else if (g < 0x100) {
            *o++ = static_cast<char>(g);
        } else {
            *o++ = static_cast<char>(g >> 8);
            *o++ = static_cast<char>(g & 0xFF);
        }
    }
    // o stays at or behind i for the whole pass. The text is cut to what was written; for example,
    // a three-byte UTF-8 character with a two-byte GBK form shortens it by one.
    text.resize(static_cast<std::size_t>(o - base));
}

Text utf8_to_gbk_lossy(std::string_view utf8) {
    Text out(utf8);
    utf8_to_gbk_in_place(out);
    return out;
}
