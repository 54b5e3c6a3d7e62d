// The GUI run time's plain file reader: a GET of any http(s) address, no cookie and no site
// headers, the body taken whatever the status. Used for pictures named inside site replies.
#pragma once
#include "common/text.h"

// Largest body kept; a bigger one is dropped whole.
constexpr std::size_t kHttpFileMaxBytes = 4u << 20;

// The body bytes; empty on any failure: an address that is not http or https, a refused or
// broken connection, a failed TLS check, too many redirects, one from https to http, or a body
// over the limit. Redirects are followed (at most 10); 15 s to connect, 30 s without a byte, 60 s in
// all.
Bytes read_http_file(const Text& url);
