// The second request routine: a plain request that hands back the body bytes whatever the
// status. Used for the maker's files and the daily visit of the main site.
//
// It never logs, returns no error text and never lets pending events run: a caller on the UI
// thread is blocked until the reply is read (a 15 s connect limit, an abort after 30 s without
// a byte, 60 s in all and the body ceiling bound that). Redirects are followed (at most 10, never
// from https to http, never to another host for a request with a body; the Cookie line never goes
// to another host, and only a reply of the URL's own host gives cookies).
#pragma once
#include "common/text.h"
#include "web/body_limits.h"
#include "web/cookies.h"

struct WininetRequest {
    int method = 0;                // as http_request; an index outside 0-7 is GET
    Text post_text;                // body for methods other than GET when post_bytes is empty
    CookieVar* cookie_text = nullptr;  // sent as "Cookie:"; receives the merged cookies
    Text* new_cookies = nullptr;   // out: the reply's cookie items, or the merged text
    Text* extra_headers = nullptr; // in/out: receives the completed header block
    Text* raw_headers = nullptr;   // out: the reply's header block; 5,000 blanks when none came
    bool no_redirect = false;
    Bytes* post_bytes = nullptr;   // in/out: filled from post_text when empty
    Text proxy;                    // "host:port"; empty goes direct (system proxies ignored)
    bool merge_into_cookie = true;
    std::size_t max_body_bytes = 0;  // ceiling of every hop's body together; 0 means kSiteReplyMaxBytes
    long deadline_ms = 0;            // the whole request; 0 for kRequestDeadlineMs. Past it: nothing, as unsent
};

// The body bytes as received; empty when the URL names no usable host or port, when the
// request could not be sent or no reply came, when nothing was read, or when the body grew
// past its ceiling (the transfer then ends; headers and cookies are taken as usual).
Bytes http_request_wininet(const Text& url, const WininetRequest& options = {});

// The limits every call runs under: connect_ms for name resolution, connect and TLS handshake
// together, idle_s without a byte moving. Tests shorten them.
struct WininetTimeLimits {
    long connect_ms = 15000;
    long idle_s = 30;
};
void set_wininet_time_limits(const WininetTimeLimits& limits);
WininetTimeLimits wininet_time_limits();
