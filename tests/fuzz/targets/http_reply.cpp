// A whole reply, as the server sends it, through both request routines: the body stays within
// its ceiling, the status and the cookies carry no line break, the text no zero byte.
#include <string>

#include "fuzz_support.h"
#include "web/cookies.h"
#include "web/http_request.h"
#include "web/wininet_request.h"

namespace {

constexpr std::size_t kCeiling = 16 * 1024;

FuzzServer& server() {
    static auto* s = new FuzzServer;
    return *s;
}

bool no_line_break(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_init_app(argc, argv);
    server();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    server().set_replies(fuzz_bytes(data, size));
    const Text url = server().base_url() + "/reply";

    Text cookie = "SESSDATA=abc; bili_jct=tok";
    LocalCookie cookie_var(cookie);
    HttpRequestOptions options;
    options.cookie_text = &cookie_var;
    options.no_redirect = true;
    options.timeout_seconds = 20;
    options.max_body_bytes = kCeiling;
    Text new_cookies, raw_headers, location, status;
    Bytes body;
    const Text text =
        http_request(url, options, {&new_cookies, &raw_headers, &location, &status, &body});
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    FUZZ_CHECK(body.size() <= kCeiling);
    FUZZ_CHECK(no_line_break(status));
    FUZZ_CHECK(no_line_break(new_cookies));
    FUZZ_CHECK(no_line_break(cookie));
    FUZZ_CHECK(no_line_break(location));

    Text cookie2 = "SESSDATA=abc";
    LocalCookie cookie_var2(cookie2);
    WininetRequest plain;
    plain.cookie_text = &cookie_var2;
    plain.no_redirect = true;
    plain.max_body_bytes = kCeiling;
    Text plain_cookies, plain_headers;
    plain.new_cookies = &plain_cookies;
    plain.raw_headers = &plain_headers;
    const Bytes plain_body = http_request_wininet(url, plain);
    FUZZ_CHECK(plain_body.size() <= kCeiling);
    FUZZ_CHECK(no_line_break(plain_cookies));
    FUZZ_CHECK(no_line_break(cookie2));
    return 0;
}
