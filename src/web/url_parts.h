// Splitting a URL into host, port and path the way the second request routine does, and the
// value of a header line.
//
// Quirks kept on purpose (every caller passes "https://host/path", "http://host/path" or
// "https://host"): a URL without a scheme that holds "http://" later (in its query) takes its
// host from there; user info is cut at its first ":"; an IPv6 literal is not understood;
// "httpsfoo.com/x" counts as https for its port.
#pragma once
#include <optional>

#include "common/text.h"

// The text after the line's first ":", spaces trimmed at both ends; "" without a ":".
Text header_value_after_colon(const Text& line);

// The host, lower-cased. domain_only keeps the last two dot-separated labels; keep_port keeps
// a ":port". With label_count N the last N + 1 (domain_only) or N + 2 labels are kept.
Text url_get_host(const Text& url, bool domain_only = false, bool keep_port = false,
                  std::optional<int> label_count = std::nullopt);
// The port written in the URL (0 when it is not a number), else 443 for a URL beginning with
// "https" (case ignored), else 80.
int url_get_port(const Text& url);
// The path with query and fragment as written, beginning with "/"; "/" when there is none.
Text url_get_path(const Text& url);

// Percent-encodes every byte but the unreserved characters (A-Z a-z 0-9 - . _ ~), for a value
// taken from a reply or a file that goes into a query or a form body: it can then add no field
// and break no request line. Digits, the usual content, pass unchanged.
Text percent_encode(const Text& value);
