// The pure pieces of http_request: URL cracking, the header block, the block's wire lines,
// the time-out and the charset step. Kept apart so they can be checked without a network.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"

// The verb of a method index: 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE,
// 7 CONNECT; any other index is GET.
const char* http_verb_of(int method);

struct CrackedUrl {
    bool https = false;
    Text host;    // as written (IPv6 literals keep their brackets)
    int port = 0;
    Text target;  // path ("/" when empty) and query; the fragment is dropped
};
// Accepts only absolute http:// and https:// URLs (scheme case ignored) with a host of ASCII
// letters, digits, "-", "." and "_" (or a bracketed IPv6 literal) and a port of 1-65535.
// User info before "@" is dropped, never sent.
std::optional<CrackedUrl> crack_http_url(const Text& url);

// The header block: the caller's lines, then each default line whose key occurs nowhere in the
// block built so far. cookie is the cookie text to send (nullptr or empty: no Cookie line);
// CR and LF are removed from it first, so it cannot start a header of its own.
Text build_header_block(const Text& extra_headers, int method, const Text* cookie);

// The block as the lines that go on the wire, following add-or-replace: a later line whose
// name equals an earlier one (ASCII case ignored) takes its place, and a line whose value is
// empty or blanks removes the header. Empty pieces are skipped. Nothing when a line holds a
// lone CR or LF, has no ":" or has an empty name.
struct WireHeaders {
    std::vector<std::string> lines;
    std::vector<std::string> removed;  // names taken out by an empty value
};
std::optional<WireHeaders> header_block_to_wire(const Text& block);

// timeout_seconds x 1000 when above 0, else 30,000; at most 2,147,483,647.
long long http_timeout_ms(long long timeout_seconds);

// The whole request's limit for both request routines: the caller's own when it names one,
// else kRequestDeadlineMs. However slowly the bytes keep coming, no reply holds a caller longer.
constexpr long kRequestDeadlineMs = 60000;
long request_deadline_ms(long asked_ms);
// Tests: the limit of every later request that names none (0 restores kRequestDeadlineMs).
void set_request_deadline_for_tests(long ms);

// The charset a page declares in a meta tag within its first 1,024 bytes: ran tells whether
// the expression ran (then the event pump runs after the step), charset is the name or "".
struct DeclaredCharset {
    bool ran = false;
    Text charset;
};
DeclaredCharset find_declared_charset(const Text& body_text);

// The body decoded from the declared charset into GBK text (up to a first NUL): "utf-8" by
// the program's own decoder, "gbk"/"gb2312" in any case by CP936, other names through iconv.
// Characters GBK lacks give "?"; a leading U+FEFF is dropped. Nothing when the charset is
// unknown.
std::optional<Text> decode_declared_charset(const Bytes& body, const Text& charset);
