// The URL parts and the header block: a well-formed URL gives back its parts, any cracked URL
// names only a well-formed host and port, a value is encoded exactly as its rule says and
// decodes back, and no header line on the wire carries CR or LF.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "common/text.h"
#include "fuzz_support.h"
#include "platform/curl_request.h"
#include "reference.h"
#include "web/decode.h"
#include "web/http_request_parts.h"
#include "web/url_parts.h"

namespace {

bool host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

bool no_line_break(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

std::string expected_encoding(const std::string& value) {
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        }
    }
    return out;
}

// A well-formed URL made from the input's bytes: scheme in either case, host, a port written
// or left to the scheme's default, and a path with a query that may name the other scheme, as
// every caller writes them; each part must come back as it went in. The first byte picks.
void check_well_formed(const std::string& bytes) {
    const unsigned pick = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
    std::string host, path = pick & 8 ? "/https/" : "/";
    for (char c : bytes.substr(0, bytes.size() / 2))
        if (host_char(c) && c != '_') host += c;
    for (char c : bytes.substr(bytes.size() / 2))
        if (c > ' ' && c < 0x7F && c != '#') path += c;
    if (host.empty() || host.front() == '.' || host.front() == '-') host = "h" + host;
    const bool https = pick & 1, written = pick & 2;
    const std::string scheme = pick & 4 ? (https ? "HTTPS://" : "HTTP://") : (https ? "https://" : "http://");
    const int port = written && bytes.size() > 1
                         ? std::max(1, static_cast<unsigned char>(bytes[1]) * 256 + static_cast<unsigned char>(bytes.back()))
                         : 0;
    const int default_port = https ? 443 : 80;
    const std::string url = scheme + host + (port > 0 ? ":" + std::to_string(port) : "") + path;
    FUZZ_CHECK(url_get_path(url) == path);
    FUZZ_CHECK(url_get_port(url) == (port > 0 ? port : default_port));
    FUZZ_CHECK(url_get_host(url) == ref::lower(host));
    FUZZ_CHECK(url_get_host(url, false, true) == ref::lower(host) + (port > 0 ? ":" + std::to_string(port) : ""));
    const std::optional<CrackedUrl> cracked = crack_http_url(url);
    FUZZ_CHECK(cracked && cracked->https == https && cracked->host == host && cracked->target == path);
    FUZZ_CHECK(cracked->port == (port > 0 ? port : default_port));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int method = data[0] % 9;
    const std::vector<std::string> p = fuzz_parts(data + 1, size - 1, 3);
    const Text& url = p[0];

    for (bool domain_only : {false, true})
        for (bool keep_port : {false, true}) (void)url_get_host(url, domain_only, keep_port, data[0] % 4);
    (void)url_get_port(url);
    const Text path = url_get_path(url);
    FUZZ_CHECK(!path.empty() && path.front() == '/');
    (void)header_value_after_colon(p[1]);

    const Text encoded = percent_encode(p[1]);
    FUZZ_CHECK(encoded == expected_encoding(p[1]));
    FUZZ_CHECK(decode_response_text(encoded) == p[1]);
    const std::size_t colon = p[1].find(':');
    FUZZ_CHECK(header_value_after_colon(p[1]) ==
               (colon == std::string::npos ? "" : ref::trim(p[1].substr(colon + 1))));
    check_well_formed(p[2]);

    if (std::optional<CrackedUrl> cracked = crack_http_url(url)) {
        FUZZ_CHECK(cracked->port >= 1 && cracked->port <= 65535);
        FUZZ_CHECK(!cracked->host.empty());
        if (cracked->host.front() != '[')
            for (char c : cracked->host) FUZZ_CHECK(host_char(c));
        FUZZ_CHECK(!cracked->target.empty() && cracked->target.front() == '/');
        // Whatever the target holds, the request line carries it encoded.
        const std::string sent = encode_request_target(cracked->target);
        for (char c : sent) FUZZ_CHECK(c > ' ' && c < 0x7F);
    }

    // The cookie comes from replies: whatever it holds, it starts no header of its own.
    const Text block = build_header_block(p[1], method, &p[2]);
    if (std::optional<WireHeaders> wire = header_block_to_wire(block)) {
        for (const std::string& line : wire->lines) {
            FUZZ_CHECK(no_line_break(line));
            FUZZ_CHECK(line.find(':') != std::string::npos);
        }
    }
    const Text plain_block = build_header_block("", method, &p[2]);
    std::optional<WireHeaders> plain = header_block_to_wire(plain_block);
    FUZZ_CHECK(plain.has_value());
    for (const std::string& line : plain->lines) FUZZ_CHECK(no_line_break(line));
    FUZZ_CHECK(http_timeout_ms(static_cast<long long>(p[2].size()) - 5) > 0);
    return 0;
}
