// Copies a UTF-8 source file as GBK, so that clang (which has no execution charset option)
// sees the program's narrow literals as the same bytes gcc makes of them. A GBK trail byte
// 0x5C would read as a backslash: it is refused everywhere but inside a line comment, where
// it neither escapes nor continues a line.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int fail(const std::string& path, const std::string& what) {
    std::fprintf(stderr, "gbk_source: %s: %s\n", path.c_str(), what.c_str());
    return 1;
}

bool to_gbk(const std::string& in, std::string& out) {
    iconv_t cd = iconv_open("CP936", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.assign(in.size() * 2 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    char* dst = out.data();
    std::size_t dst_left = out.size();
    const bool ok = iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    out.resize(out.size() - dst_left);
    return ok;
}

// Offset of a trail byte 0x5C outside a line comment, or npos.
std::size_t unsafe_backslash(const std::string& gbk) {
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        const auto c = static_cast<unsigned char>(gbk[i]);
        if (c == '\n') line_start = i + 1;
        if (c < 0x81 || c == 0xFF || i + 1 >= gbk.size()) continue;
        const bool in_comment = gbk.find("//", line_start) < i;
        const bool line_end = i + 2 >= gbk.size() || gbk[i + 2] == '\n' || gbk[i + 2] == '\r';
        if (gbk[i + 1] == '\\' && (!in_comment || line_end)) return i;
        ++i;
    }
    return std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage", "gbk_source <utf-8 input> <gbk output>");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return fail(argv[1], "cannot read");
    const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string gbk;
    if (!to_gbk(utf8, gbk)) return fail(argv[1], "not convertible to GBK");
    if (std::size_t at = unsafe_backslash(gbk); at != std::string::npos)
        return fail(argv[1], "a GBK character ends in a backslash at byte " + std::to_string(at));
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << gbk;
    return out ? 0 : fail(argv[2], "cannot write");
}
