#include "platform/charset_decode.h"

#include <iconv.h>

#include <cerrno>

bool decode_named_charset(std::string_view bytes, const std::string& charset, std::u32string& out) {
    // One converter per call: an iconv_t carries state and is never shared between threads.
    iconv_t cd = iconv_open("UTF-32LE", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::u32string result;
    result.reserve(bytes.size());
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char buf[4096];
    auto flush = [&](char* end) {
        for (char* p = buf; p + 4 <= end; p += 4) {
            const auto* b = reinterpret_cast<const unsigned char*>(p);
            result += static_cast<char32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<char32_t>(b[3]) << 24);
        }
    };
    while (in_left > 0) {
        char* dst = buf;
        std::size_t dst_left = sizeof buf;
        std::size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
        flush(dst);
        if (r != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ or a sequence cut at the end: one substitute, then step over one byte.
        result += U'\xFFFD';
        ++in;
        --in_left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush a stateful encoding's pending output.
    char* dst = buf;
    std::size_t dst_left = sizeof buf;
    iconv(cd, nullptr, nullptr, &dst, &dst_left);
    flush(dst);
    iconv_close(cd);
    out = std::move(result);
    return true;
}
