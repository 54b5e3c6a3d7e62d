/*
 * Sends one request through the curl wrapper. The caller's header block is completed with
 * defaults, and host, port and path are split from the URL. The reply's body is returned, while
 * its header block and Set-Cookie items go back through the options' pointers. A URL with an
 * unusable host or port, or a header line holding a stray CR or LF, ends the call before anything
 * is sent. The connect and idle limits live in two atomics that every call reads, so
 * set_wininet_time_limits changes later calls on any thread.
 */
#include "web/wininet_request.h"

#include <algorithm>
#include <atomic>

#include "platform/curl_request.h"
#include "web/fields.h"
#include "web/http_request.h"
#include "web/http_request_parts.h"
#include "web/url_parts.h"

namespace {

const char* const kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

std::atomic<long> g_connect_ms{WininetTimeLimits{}.connect_ms};
std::atomic<long> g_idle_s{WininetTimeLimits{}.idle_s};

// The agent named in the extra headers, else the default. A line named "User-Agent" (case
// ignored) is the fallback when the exact-case key gives nothing.
Text agent_of(const Text& extra) {
    // The last argument makes find_text ignore case; with no agent line in any case the default is
    // used at once.
    if (find_text(extra, "User-Agent:", 1, true) == 0) return kDefaultAgent;
    // Appending "\r\n" gives the last line an end marker. An empty result, from a blank value or a
    // name in other case, falls through to the line scan.
    Text agent = trim_spaces(text_between(extra + "\r\n", "User-Agent:", "\r\n"));
    if (!agent.empty()) return agent;
    for (const Text& line : split_text(extra, "\r\n")) {
        std::size_t colon = find_text(line, ":");
        if (colon && ascii_lower_text(trim_spaces(std::string_view(line).substr(0, colon - 1))) == "user-agent") {
            agent = header_value_after_colon(line);
            return agent.empty() ? Text(kDefaultAgent) : agent;
        }
    }
    return kDefaultAgent;
}

// "http://h?x=1" is sent as "/?x=1": a "/" goes in before a "?" or "#" that ends the authority.
Text with_path_before_query(const Text& url) {
    Text lower = ascii_lower_text(url);
    std::size_t start;
    if (lower.compare(0, 8, "https://") == 0) start = 8;
    else if (std::size_t p = find_text(lower, "http://")) start = p - 1 + 7;
    else start = 0;
    std::size_t end = url.find_first_of("/?#", start);
    if (end == Text::npos || url[end] == '/') return url;
    return url.substr(0, end) + "/" + url.substr(end);
}

bool usable_host(const Text& host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_';
    });
}

// Every occurrence of an ASCII key removed in one pass, case ignored.
Text remove_ignore_case(std::string_view text, std::string_view key) {
    Text out;
    for (std::size_t i = 0; i < text.size();) {
        if (find_text(text.substr(i, key.size()), key, 1, true) == 1) {
            i += key.size();
            continue;
        }
        // With no key here a whole GBK character is copied, so a key is never matched from a trail
        // byte.
        const std::size_t n = gbk_char_len(text, i);
        out.append(text, i, n);
        i += n;
    }
    return out;
}

void complete_headers(Text& extra, const Text& url, int method, const Text& cookie) {
    if (extra.empty()) extra = "Accept: */*";
    else if (!find_text(extra, "Accept:")) extra += "\r\nAccept: */*";
    // The Referer value follows the colon with no space.
    if (!find_text(extra, "Referer:")) extra += "\r\nReferer:" + url;
    if (!find_text(extra, "Accept-Language:")) extra += "\r\nAccept-Language: zh-cn";
    if (method == 1 && !find_text(extra, "Content-Type:"))
        extra += "\r\nContent-Type: application/x-www-form-urlencoded";
    const Text clean = without_line_breaks(cookie);
    // Line breaks are stripped from the cookie so it cannot start a header line of its own. A
    // value already holding "Cookie:" is appended as its own line unchanged.
    if (!clean.empty()) extra += find_text(clean, "Cookie:") ? "\r\n" + clean : "\r\nCookie:" + clean;
}

Text collect_cookies(const Text& raw) {
    Text items;
    for (const Text& line : split_text(raw, "\r\n")) {
        // Only lines whose name is exactly "Set-Cookie" followed by ": " count.
        if (text_before(line, ": ") != "Set-Cookie") continue;
        Text item = find_text(line, ";") ? text_between(line, "Set-Cookie:", ";") : remove_ignore_case(line, "Set-Cookie:");
        items += trim_spaces(without_line_breaks(item)) + "; ";
    }
    // Drops the final "; "; min keeps an empty result from underflowing. Example: "Set-Cookie:
    // a=1; Path=/" and "Set-Cookie: b=2" give "a=1; b=2".
    items.resize(items.size() - std::min<std::size_t>(2, items.size()));
    return items;
}

}  // namespace

void set_wininet_time_limits(const WininetTimeLimits& limits) {
    g_connect_ms = limits.connect_ms;
    g_idle_s = limits.idle_s;
}

WininetTimeLimits wininet_time_limits() { return {g_connect_ms, g_idle_s}; }

Bytes http_request_wininet(const Text& url, const WininetRequest& options) {
    const int method = (options.method < 0 || options.method > 7) ? 0 : options.method;
    const bool https = ascii_lower_text(url.substr(0, 8)) == "https://";
    Text extra = options.extra_headers ? *options.extra_headers : Text();
    // The agent is taken before complete_headers adds its lines.
    const Text agent = agent_of(extra);

    const Text target_url = with_path_before_query(url);
    const Text host = url_get_host(target_url);
    int port = url_get_port(target_url);
    // A port above 65535 fails the call; one that read as 0 or less takes the scheme's default
    // below.
    if (!usable_host(host) || port > 65535) return Bytes();
    if (port <= 0) port = https ? 443 : 80;
    Text path = url_get_path(target_url);
    // The fragment is never sent.
    path = path.substr(0, path.find('#'));

    CookieVar::Snapshot cookie;
    // The snapshot is read once: its text goes into the Cookie line, and its generation goes to
    // merge after the reply.
    if (options.cookie_text) cookie = options.cookie_text->read();
    complete_headers(extra, url, method, cookie.text);
    if (options.extra_headers) *options.extra_headers = extra;

    CurlRequest request;
    request.https = https;
    request.host = host;
    request.port = port;
    request.target = path;
    request.verb = http_verb_of(method);
    request.user_agent = agent;
    request.suppressed = {"Accept", "Content-Type", "Expect"};
    request.follow_redirects = !options.no_redirect;
    request.proxy = options.proxy;
    request.connect_timeout_ms = g_connect_ms;
    request.idle_timeout_s = g_idle_s;
    request.max_body_bytes = body_ceiling(options.max_body_bytes);
    request.deadline_ms = request_deadline_ms(options.deadline_ms);
    if (method != 0) {
        Bytes body = options.post_bytes ? *options.post_bytes : Bytes();
        // An empty post_bytes is filled from post_text and written back, so the caller's
        // post_bytes ends up holding what was sent.
        if (body.empty()) {
            body = options.post_text;
            if (options.post_bytes) *options.post_bytes = body;
        }
        request.has_body = !body.empty();
        request.body = std::move(body);
    }
    bool lines_ok = true;
    for (const Text& line : split_text(extra, "\r\n")) {
        if (line.empty()) continue;
        // After splitting on "\r\n", a lone CR or LF left inside a line marks the block unusable,
        // and then nothing is sent.
        if (line.find_first_of("\r\n") != Text::npos) lines_ok = false;
        // An empty agent line gives way to the agent the request was opened with.
        std::size_t colon = find_text(line, ":");
        if (colon && ascii_lower_text(trim_spaces(std::string_view(line).substr(0, colon - 1))) == "user-agent" &&
            header_value_after_colon(line).empty())
            continue;
        request.headers.push_back(line);
    }

    CurlReply reply;
    if (lines_ok) reply = curl_perform(request);
    // A read that failed part way still counts as a reply, so its headers and cookies are used.
    const bool got_reply = lines_ok && (reply.outcome == CurlOutcome::kComplete || reply.outcome == CurlOutcome::kReadFailed);
    Bytes body;
    // Stays 5,000 blanks unless a header block came.
    Text raw(5000, ' ');
    if (got_reply && !reply.header_block.empty()) {  // a request that ended mid-redirect has none
        body = std::move(reply.body);
        raw = reply.header_block.substr(0, reply.header_block.find('\0'));
    }
    if (options.raw_headers) *options.raw_headers = raw;

    // A host the request was redirected to sets no cookie of the session.
    Text new_cookies = got_reply && reply.from_named_host ? collect_cookies(raw) : Text();
    if (options.cookie_text && options.merge_into_cookie) {
        // When merge gives nothing, new_cookies keeps the reply's own items.
        if (std::optional<Text> merged = options.cookie_text->merge(new_cookies, cookie.generation))
            new_cookies = *merged;
    }
    if (options.new_cookies) *options.new_cookies = new_cookies;
    return body;
}
