/*
 * Converts reply text between percent-escaped, UTF-8, GBK and UTF-16LE forms. decode_response_text
 * undoes escapes in one pass into a buffer as long as its input, then can pass the result to the
 * UTF-8 to GBK conversion. The UTF-16 converters go through code points, stop at the first NUL,
 * and accept only the system, GBK and UTF-8 code pages.
 */
#include "web/decode.h"

#include <cstring>

#include "platform/codepage.h"

namespace {
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool known_code_page(int code_page) {
    return code_page == kCodePageSystem || code_page == kCodePageGbk || code_page == kCodePageUtf8;
}

std::string_view up_to_nul(const Text& text) {
    std::size_t end = text.find('\0');
    return std::string_view(text).substr(0, end == Text::npos ? text.size() : end);
}

void append_unit(Bytes& out, char32_t unit) {
    // Low byte first, as UTF-16LE requires and as unit_at in utf16_to_multibyte reads it back.
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8 & 0xFF);
}
}  // namespace

Text decode_response_text(const Text& text, bool convert_utf8) {
    // The output is never longer than the input.
    Text out(text.size(), '\0');
    char* o = out.data();
    const char* in = text.data();
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        // Copy the run up to the next "%" at once, leaving out any zero byte.
        const void* hit = std::memchr(in + i, '%', n - i);
        std::size_t run_end = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - in) : n;
        while (i < run_end) {
            const void* zero = std::memchr(in + i, '\0', run_end - i);
            std::size_t stop = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - in) : run_end;
            std::memcpy(o, in + i, stop - i);
            o += stop - i;
            i = zero ? stop + 1 : stop;
        }
        if (i >= n) break;
        // A "%" always takes the two bytes after it; when they are not hex digits all three
        // stay as they were, so a stray percent sign never eats a field's quote.
        std::size_t take = std::min<std::size_t>(2, n - i - 1);
        int high = take == 2 ? hex_value(in[i + 1]) : -1;
        int low = take == 2 ? hex_value(in[i + 2]) : -1;
        if (high >= 0 && low >= 0) {
            // For "%4A" high is 4 and low is 10, giving 0x4A.
            char decoded = static_cast<char>(high * 16 + low);
            if (decoded != '\0') *o++ = decoded;
        } else {
            for (std::size_t k = 0; k <= take; ++k)
                if (in[i + k] != '\0') *o++ = in[i + k];
        }
        // Steps past the "%" and the bytes it took, whether they were decoded or copied.
        i += take + 1;
    }
    // Shrinks the buffer to what was written, which is shorter whenever an escape or a zero byte
    // was consumed.
    out.resize(static_cast<std::size_t>(o - out.data()));
    if (convert_utf8) utf8_to_gbk_in_place(out);
    return out;
}

Text utf8_to_gbk(const Text& text) { return utf8_to_gbk_lossy(up_to_nul(text)); }

Bytes multibyte_to_utf16(const Text& text, int code_page) {
    if (!known_code_page(code_page)) return Bytes();
    std::u32string cps = code_page == kCodePageUtf8 ? utf8_to_code_points(up_to_nul(text)) : gbk_to_code_points(up_to_nul(text));
    Bytes out;
    out.reserve(cps.size() * 2 + 2);
    for (char32_t cp : cps) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // Above U+FFFF a surrogate pair is written: U+1F600 leaves 0xF600 after the
            // subtraction, giving 0xD83D then 0xDE00.
            append_unit(out, 0xD800 + (cp >> 10));
            append_unit(out, 0xDC00 + (cp & 0x3FF));
        } else {
            append_unit(out, cp);
        }
    }
    // The closing NUL unit is appended for every known code page, so empty input still yields two
    // zero bytes.
    append_unit(out, 0);
    return out;
}

Text utf16_to_multibyte(const Bytes& utf16, int code_page) {
    if (!known_code_page(code_page)) return Text();
    std::u32string cps;
    const std::size_t units = utf16.size() / 2;
    auto unit_at = [&](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(utf16[2 * k]) | static_cast<unsigned char>(utf16[2 * k + 1]) << 8);
    };
    for (std::size_t k = 0; k < units; ++k) {
        char32_t u = unit_at(k);
        if (u == 0) break;
        // A high surrogate joins the next unit only when that unit is a low surrogate; otherwise
        // each is taken on its own.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            char32_t next = unit_at(k + 1);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                cps += 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
                ++k;
                continue;
            }
        }
        cps += u;  // a lone surrogate has no form in either code page
    }
    return code_page == kCodePageUtf8 ? code_points_to_utf8(cps) : code_points_to_gbk(cps);
}
