// The last check before an address goes to the desktop's opener. Whatever the input, an
// address taken begins with "http://" or "https://" in lower case, holds no blank, control or
// DEL, and names a host; it is opened as it stands, and nothing else is opened. An input
// starting with a byte below 0x20 describes a plain address (lower-case host of letters,
// digits, dots and hyphens, a port, a path), which must be taken, and with its first byte
// above 0x7F one of its bytes replaced by a blank or control, which must not.
#include <string>

#include "fuzz_support.h"
#include "platform/url_opener.h"
#include "reference.h"

namespace {

const std::string kHostChars = "abcdefghijklmnopqrstuvwxyz0123456789";
const std::string kPathChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~/%=&";

std::string plain_url(const std::uint8_t* data, std::size_t size) {
    std::string url = data[0] & 1 ? "https://" : "http://";
    url += 'h';  // a host starts with a letter
    std::size_t i = 2;
    // A label of at most 63 characters, as DNS allows.
    for (; i < size && i < 60 && data[i] % 4 != 0; ++i) url += kHostChars[data[i] % kHostChars.size()];
    if (data[0] & 2) url += ".example.com";
    if (data[0] & 4) url += ":" + std::to_string(data[1] * 257 % 65536);
    url += "/";
    for (++i; i < size; ++i) {
        const char c = kPathChars[data[i] % kPathChars.size()];
        // A percent sign starts an escape of two hex digits.
        url += c == '%' ? std::string("%4A") : std::string(1, c);
    }
    return url;
}

bool starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_init_app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string url;
    int expected = -1;  // -1: not known
    if (size > 1 && data[0] < 0x20) {
        url = plain_url(data, size);
        expected = 1;
    } else if (size > 2 && data[0] > 0x7F) {
        url = plain_url(data + 1, size - 1);
        url[data[1] % url.size()] = static_cast<char>(data[2] % 0x21 == 0x20 ? 0x7F : data[2] % 0x21);
        expected = 0;
    } else {
        url = fuzz_parts(data, size, 1)[0];
    }
    const bool taken = is_web_url(url);
    if (expected >= 0) FUZZ_CHECK(taken == (expected == 1));
    if (taken) {
        FUZZ_CHECK(starts(url, "http://") || starts(url, "https://"));
        for (unsigned char c : url) FUZZ_CHECK(c > 0x20 && c != 0x7F);
        // The host: after the last "@" of the authority, before its port; a trail byte of a
        // GBK character is no "@", "/" or ":" of its own.
        std::string host;
        for (std::size_t i = url.find("//") + 2; i < url.size(); i += ref::char_len(url, i)) {
            const char c = ref::char_len(url, i) == 1 ? url[i] : 'x';
            if (c == '/' || c == '?' || c == '#') break;
            if (c == '@') host.clear();
            else host += url.substr(i, ref::char_len(url, i));
        }
        FUZZ_CHECK(!host.empty() && host[0] != ':');
    }
    std::string opened = "(none)";
    set_url_opener_for_tests([&opened](const Text& u) { opened = u; });
    FUZZ_CHECK(open_web_url(url) == taken);
    FUZZ_CHECK(opened == (taken ? url : "(none)"));
    set_url_opener_for_tests(nullptr);
    return 0;
}
