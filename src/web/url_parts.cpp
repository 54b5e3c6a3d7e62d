/*
 * Pulls host, port and path out of a URL by plain text search, and gives a header line's value and
 * percent-encoded values. url_get_port and url_get_path both start from url_get_host, so a change
 * in how the host is found moves all three. Positions from find_text are used as 1-based with 0
 * for not found, which is why a found index is reduced by one before substr and a plain if tests
 * for presence.
 */
#include "web/url_parts.h"

#include <algorithm>

#include "web/fields.h"

namespace {
Text join_last(const std::vector<Text>& labels, std::size_t keep) {
    keep = std::min(keep, labels.size());
    Text out;
    for (std::size_t i = labels.size() - keep; i < labels.size(); ++i) {
        if (i != labels.size() - keep) out += ".";
        out += labels[i];
    }
    return out;
}

Text cut_port(const Text& host) {
    std::size_t colon = find_text(host, ":");
    return colon ? host.substr(0, colon - 1) : host;
}
}  // namespace

Text header_value_after_colon(const Text& line) {
    std::size_t colon = find_text(line, ":");
    return colon ? trim_spaces(std::string_view(line).substr(colon)) : Text();
}

Text url_get_host(const Text& url, bool domain_only, bool keep_port, std::optional<int> label_count) {
    Text u = ascii_lower_text(url);
    Text host;
    if (label_count) {
        u = replace_all(replace_all(u, "https://", ""), "http://", "");
        // Once the schemes are gone, the host part is everything before the first "/". A ":port"
        // stays on the last label until cut_port at the end.
        if (std::size_t slash = find_text(u, "/")) u.resize(slash - 1);
        std::vector<Text> labels = split_text(u, ".");
        long long keep = static_cast<long long>(*label_count) + (domain_only ? 1 : 2);
        host = labels.size() > static_cast<std::size_t>(std::max(keep, 1LL))
                   ? join_last(labels, static_cast<std::size_t>(std::max(keep, 1LL)))
                   : u;
    } else {
        // The trailing slash gives text_between an end marker for a URL with no path.
        if (u.empty() || u.back() != '/') u += "/";
        if (u.compare(0, 8, "https://") == 0) {
            host = text_between(u, "https://", "/");
        } else {
            if (find_text(u, "http://") == 0) u = "http://" + u;
            host = text_between(u, "http://", "/");
        }
        if (domain_only) {
            std::vector<Text> labels = split_text(host, ".");
            if (labels.size() >= 2) host = join_last(labels, 2);
        }
    }
    return keep_port ? host : cut_port(host);
}

int url_get_port(const Text& url) {
    Text host = url_get_host(url, false, true);
    if (std::size_t colon = find_last_text(host, ":")) {
        // Digits are read after the last colon and capped at INT_MAX, so a long number cannot
        // overflow the int.
        long long port = int_from_text(std::string_view(host).substr(colon));
        return static_cast<int>(std::min<long long>(port, 2147483647LL));
    }
    return ascii_lower_text(url).compare(0, 5, "https") == 0 ? 443 : 80;
}

Text url_get_path(const Text& url) {
    Text host = url_get_host(url);
    // Look for the host after the scheme: a host such as "h" or "t" would otherwise be found
    // inside "http://" itself.
    std::size_t from = 1;
    if (std::size_t scheme = find_text(url, "://"); scheme && scheme <= 6) from = scheme + 3;
    std::size_t at = find_text(url, host, from, true);
    // When the host is not found, the slash search starts just after the scheme.
    if (at == 0) at = from;
    std::size_t slash = find_text(url, "/", at);
    return slash ? url.substr(slash - 1) : Text("/");
}

Text percent_encode(const Text& value) {
    static const char kHex[] = "0123456789ABCDEF";
    Text out;
    for (unsigned char c : value) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // Each other byte becomes "%" and two upper-case hex digits: a space gives "%20", byte
            // 0xB0 gives "%B0".
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}
