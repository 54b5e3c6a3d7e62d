#include "platform/charset_decode.h"

#include <iconv.h>

#include <cerrno>

bool decode_named_charset(std::string_view bytes, const std::string& charset,
                          const std::function<void(std::u32string_view)>& sink) {
    // One converter per call: an iconv_t carries state and is never shared between threads.
    iconv_t cd = iconv_open("UTF-32LE", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::u32string result;  // one block at a time
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    char* in = const_cast<char*>(begin);
    std::size_t in_left = bytes.size();
    char buf[4096];
    auto flush = [&](char* stop) {
        for (char* p = buf; p + 4 <= stop; p += 4) {
            const auto* b = reinterpret_cast<const unsigned char*>(p);
            result += static_cast<char32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<char32_t>(b[3]) << 24);
        }
        if (result.size() >= sizeof buf) {
            sink(result);
            result.clear();
        }
    };
    bool ok = true;
    while (ok && in_left > 0) {
        char* dst = buf;
        std::size_t dst_left = sizeof buf;
        const std::size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
        const int error = errno;
        flush(dst);
        // Some decoders report an error after taking the whole input: trust the pointer, not
        // the count, and never step past the end.
        if (in < begin || in > end) {
            ok = false;
            break;
        }
        in_left = static_cast<std::size_t>(end - in);
        if (r != static_cast<std::size_t>(-1)) continue;
        if (error == E2BIG && dst != buf) continue;
        if (error != EILSEQ && error != EINVAL) {
            ok = false;
            break;
        }
        // An invalid or cut sequence: one substitute, then step over one byte.
        result += U'\xFFFD';
        if (in_left > 0) {
            ++in;
            --in_left;
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    if (ok) {
        // Flush a stateful encoding's pending output.
        char* dst = buf;
        std::size_t dst_left = sizeof buf;
        iconv(cd, nullptr, nullptr, &dst, &dst_left);
        flush(dst);
    }
    iconv_close(cd);
    if (ok && !result.empty()) sink(result);
    return ok;
}
