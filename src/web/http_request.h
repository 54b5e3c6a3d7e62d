// The program's main request routine: one HTTP(S) request with browser-like headers, the
// caller's cookie sent and the reply's cookies merged back, the reply body as text.
//
// It never raises and never logs. A failure comes back as an empty text with a numbered error
// text in status. On the UI thread it lets pending events run after each reply header line,
// after the charset step and when the request ends, so handlers (and nested requests) may
// run inside it; on a worker it never does. The transfer itself blocks the calling thread.
//
// cookie_text is a CookieVar (web/cookies.h): nullptr when not given. It is read once at the
// start for the Cookie line and merged into at the end under the variable's own lock (a
// session replaced meanwhile is left alone); no lock is held across the network or a pump.
#pragma once
#include "common/text.h"
#include "web/body_limits.h"
#include "web/cookies.h"

struct HttpRequestOptions {
    int method = 0;  // 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE, 7 CONNECT; else GET
    Text post_data;  // sent as it is, with any verb; empty sends no body
    CookieVar* cookie_text = nullptr;
    Text extra_headers;  // lines separated by CR LF, none after the last
    // Redirects are followed unless no_redirect; a POST (any request with a body) never to
    // another host (then "712 服务器未响应!"). Only a reply of the URL's own host adds cookies.
    bool no_redirect = false;
    Text server_user, server_password;  // Basic, when both are set
    Text proxy;                         // "host:port"; empty goes direct (system proxies ignored)
    Text proxy_user, proxy_password;    // Basic, when both are set
    int timeout_seconds = 0;            // connect and idle limit; 0 or less means 30
    bool merge_into_cookie = true;
    // Body ceiling; 0 means kSiteReplyMaxBytes. A longer body ends the transfer and is a failed
    // read ("713 读取数据失败!"): empty text and body bytes, headers and cookies taken as usual.
    // The bodies of followed redirects count toward it too; a redirect whose body passes it,
    // breaks off or stalls for the idle limit is the same failed read, with no headers read.
    std::size_t max_body_bytes = 0;
    // The whole request (0 for kRequestDeadlineMs, 60 s); past it the request fails as a refused
    // connection does.
    long deadline_ms = 0;
};

// Outputs; nullptr means not asked for. An output that is not written keeps its value.
struct HttpResponse {
    Text* new_cookies = nullptr;  // appended: "name=value" of each Set-Cookie joined by "; "; the merged text after a merge
    Text* raw_headers = nullptr;  // the final reply's status line and header lines, each with CR LF, then CR LF
    Text* location = nullptr;     // the last Location line's value
    Text* status = nullptr;       // "200 OK", or the error text of the step that failed
    Bytes* body_bytes = nullptr;  // the body exactly as received
};

// The body text: the body up to its first zero byte, or re-decoded into GBK when an HTML meta
// tag in its first 1,024 bytes names another charset. Empty when no reply headers were read.
Text http_request(const Text& url, const HttpRequestOptions& options = {}, const HttpResponse& response = {});

// UTF-16LE bytes of a GBK text, with a terminating NUL unit unless without_terminator. An
// empty text gives empty bytes.
Bytes text_to_utf16_bytes(const Text& text, bool without_terminator = false);
// GBK text of UTF-16LE bytes (an odd last byte ignored), ending at the first NUL unit; a
// character GBK lacks gives "?".
Text utf16_bytes_to_text(const Bytes& bytes);
// The text from its first byte up to the first separator found from byte position start
// (below 1 means 1); "" when the separator does not occur.
Text text_before(const Text& text, const Text& separator, long long start = 1, bool ignore_case = false);
