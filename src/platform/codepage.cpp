#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>

namespace {
// One converter per call: an iconv_t carries state and is not shared between threads.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Converts as much as possible; returns false on an invalid/cut sequence at *in.
    bool run(const char*& in, std::size_t& in_left, std::string& out) {
        char buf[4096];
        while (in_left > 0) {
            char* dst = buf;
            std::size_t dst_left = sizeof buf;
            std::size_t r = iconv(cd_, const_cast<char**>(&in), &in_left, &dst, &dst_left);
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (r == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG) continue;
                return false;
            }
        }
        return true;
    }

private:
    iconv_t cd_;
};

std::size_t utf8_sequence_length(const unsigned char* p, std::size_t left) {
    // Length of the invalid or valid sequence starting at p, at least 1.
    unsigned char c = p[0];
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0) return 1;
    std::size_t k = 1;
    while (k < n && k < left && (p[k] & 0xC0) == 0x80) ++k;
    return k;
}
}  // namespace

std::string gbk_to_utf8(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size() * 3 / 2);
    Converter conv("UTF-8", "CP936");
    if (!conv.ok()) return std::string(gbk);
    const char* in = gbk.data();
    std::size_t left = gbk.size();
    while (!conv.run(in, left, out)) {
        out += "\xEF\xBF\xBD";
        std::size_t skip = gbk_char_len(std::string_view(in, left), 0);
        in += skip;
        left -= skip;
    }
    return out;
}

Text utf8_to_gbk_lossy(std::string_view utf8) {
    Text out;
    out.reserve(utf8.size());
    Converter conv("CP936", "UTF-8");
    if (!conv.ok()) return Text(utf8);
    const char* in = utf8.data();
    std::size_t left = utf8.size();
    while (!conv.run(in, left, out)) {
        out += '?';
        std::size_t skip = utf8_sequence_length(reinterpret_cast<const unsigned char*>(in), left);
        in += skip;
        left -= skip;
    }
    return out;
}
