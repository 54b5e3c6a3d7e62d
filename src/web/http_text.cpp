/*
 * Converts between GBK text and UTF-16LE bytes through the platform code page helpers, and cuts
 * text before a separator.
 */
#include "web/decode.h"
#include "web/http_request.h"

Bytes text_to_utf16_bytes(const Text& text, bool without_terminator) {
    if (text.empty()) return Bytes();
    Bytes out = multibyte_to_utf16(text, kCodePageGbk);
    // Drops the two-byte NUL unit only when the result holds at least one unit.
    if (without_terminator && out.size() >= 2) out.resize(out.size() - 2);
    return out;
}

Text utf16_bytes_to_text(const Bytes& bytes) { return utf16_to_multibyte(bytes, kCodePageGbk); }

Text text_before(const Text& text, const Text& separator, long long start, bool ignore_case) {
    // find_text is 1-based and returns 0 when absent, so text "a=b" with "=" gives 2 and "a".
    std::size_t from = start < 1 ? 1 : static_cast<std::size_t>(start);
    std::size_t pos = find_text(text, separator, from, ignore_case);
    if (pos == 0) return Text();
    return text.substr(0, pos - 1);
}
