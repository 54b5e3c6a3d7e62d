/*
 * Fetches an http or https address with one GET and returns its body, after checking the address
 * so that only a plain host and a valid port reach the request. Redirects are followed and the
 * body is capped at kHttpFileMaxBytes. A rejected address and an incomplete transfer both yield
 * empty bytes.
 */
#include "web/http_file_reader.h"

#include <algorithm>

#include "platform/curl_request.h"
#include "web/http_request_parts.h"
#include "web/url_parts.h"

namespace {

bool plain_host(const Text& host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_';
    });
}

}  // namespace

Bytes read_http_file(const Text& url) {
    const Text lower = ascii_lower_text(url.substr(0, 8));
    const bool https = lower.compare(0, 8, "https://") == 0;
    if (!https && lower.compare(0, 7, "http://") != 0) return Bytes();
    // Everything after the authority must start with "/"; "http://h?x" means "http://h/?x".
    const std::size_t authority = https ? 8 : 7;
    Text address = url;
    std::size_t end = address.find_first_of("/?#", authority);
    // The slash goes in at end, so nothing before end moves and end still marks where the
    // authority stops for the "@" test below.
    if (end != Text::npos && address[end] != '/') address.insert(end, "/");
    if (address.find_first_of("\r\n") != Text::npos) return Bytes();
    // No user info: the host is the whole authority.
    if (address.substr(authority, end == Text::npos ? Text::npos : end - authority).find('@') != Text::npos)
        return Bytes();

    CurlRequest request;
    request.https = https;
    request.host = url_get_host(address);
    request.port = url_get_port(address);
    if (!plain_host(request.host) || request.port <= 0 || request.port > 65535) return Bytes();
    Text path = url_get_path(address);
    // The fragment is never sent to the server.
    request.target = path.substr(0, path.find('#'));
    request.verb = "GET";
    request.user_agent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
    request.follow_redirects = true;
    request.connect_timeout_ms = 15000;
    request.idle_timeout_s = 30;
    request.deadline_ms = request_deadline_ms(0);
    request.max_body_bytes = kHttpFileMaxBytes;

    CurlReply reply = curl_perform(request);
    // Anything but a complete transfer gives empty bytes, the same result as an empty body.
    if (reply.outcome != CurlOutcome::kComplete) return Bytes();
    return std::move(reply.body);
}
