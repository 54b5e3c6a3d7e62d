/*
 * Holds the network-free steps of a request, each taking plain text and returning a value. A URL
 * is cracked into scheme, host, port and target. The caller's header lines get default lines
 * appended. The block is then reduced to the wire lines by an add-or-replace pass. The time-out
 * and deadline are derived from the options, with the deadline default held in an atomic that
 * tests can change. For the body, a meta charset is searched in its first 1,024 bytes, and the
 * body is decoded from that charset to GBK in two passes that size the result exactly.
 */
#include "web/http_request_parts.h"

#include <algorithm>
#include <atomic>

#include "platform/charset_decode.h"
#include "platform/codepage.h"
#include "web/cookies.h"
#include "web/regex_helper.h"

namespace {

// Only the text is lowered, so prefix must already be lower case.
bool starts_with_ignore_case(const Text& text, const char* prefix) {
    std::size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && ascii_lower_text(text.substr(0, n)) == prefix;
}

bool host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

bool ipv6_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// With no colon, substr takes the whole line as the name; trailing blanks and tabs are trimmed, so
// "Host \t: x" gives "Host".
Text header_name_of(const Text& line) {
    std::size_t colon = line.find(':');
    Text name = line.substr(0, colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    return name;
}

}  // namespace

const char* http_verb_of(int method) {
    static const char* const verbs[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    // Any index outside 0 to 7, negative ones included, gives GET.
    return (method >= 0 && method <= 7) ? verbs[method] : "GET";
}

std::optional<CrackedUrl> crack_http_url(const Text& url) {
    CrackedUrl out;
    std::size_t pos;
    if (starts_with_ignore_case(url, "https://")) {
        out.https = true;
        pos = 8;
    } else if (starts_with_ignore_case(url, "http://")) {
        pos = 7;
    } else {
        return std::nullopt;
    }
    std::size_t auth_end = url.find_first_of("/?#", pos);
    if (auth_end == Text::npos) auth_end = url.size();
    Text authority = url.substr(pos, auth_end - pos);
    // rfind takes the last "@", so everything before it, even another "@", is dropped.
    if (std::size_t at = authority.rfind('@'); at != Text::npos) authority.erase(0, at + 1);

    Text port_text;
    if (!authority.empty() && authority[0] == '[') {
        std::size_t close = authority.find(']');
        // close below 2 rejects "[]", which holds no address.
        if (close == Text::npos || close < 2) return std::nullopt;
        out.host = authority.substr(0, close + 1);
        if (!std::all_of(out.host.begin() + 1, out.host.end() - 1, ipv6_char)) return std::nullopt;
        Text rest = authority.substr(close + 1);
        // After "]" only ":" and a port, or nothing, may follow; "[::1]x" is refused.
        if (!rest.empty() && rest[0] != ':') return std::nullopt;
        if (!rest.empty()) port_text = rest.substr(1);
    } else {
        std::size_t colon = authority.find(':');
        out.host = authority.substr(0, colon);
        if (colon != Text::npos) port_text = authority.substr(colon + 1);
        if (out.host.empty() || !std::all_of(out.host.begin(), out.host.end(), host_char)) return std::nullopt;
    }
    // A trailing colon with no digits, as in "h:", leaves port_text empty and takes the scheme's
    // default port.
    if (port_text.empty()) {
        out.port = out.https ? 443 : 80;
    } else {
        // At most five digits keeps stoi within int, and the range check then refuses "0" and
        // "99999".
        if (port_text.size() > 5 || !std::all_of(port_text.begin(), port_text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        out.port = std::stoi(port_text);
        if (out.port < 1 || out.port > 65535) return std::nullopt;
    }
    Text rest = url.substr(auth_end);
    rest = rest.substr(0, rest.find('#'));
    std::size_t query = rest.find('?');
    Text path = rest.substr(0, query);
    out.target = (path.empty() ? Text("/") : path) + (query == Text::npos ? Text() : rest.substr(query));
    return out;
}

Text build_header_block(const Text& extra_headers, int method, const Text* cookie) {
    struct Default {
        const char* key;
        bool ignore_case;
        bool post_only;
        const char* line;
    };
    // The keys are searched anywhere in the block built so far, defaults added earlier included;
    // only the Content-Type key has no trailing space and is matched with case kept, and it is
    // added only for method 1.
    static const Default defaults[] = {
        {"User-Agent: ", true, false, "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"},
        {"Accept: ", true, false, "Accept: text/html, application/xhtml+xml, */*"},
        {"Accept-Encoding: ", true, false, "Accept-Encoding: gbk, GB2312"},
        {"Accept-Language: ", true, false, "Accept-Language: zh-cn"},
        {"Content-Type:", false, true, "Content-Type: application/x-www-form-urlencoded"},
        {"Cache-Control: ", true, false, "Cache-Control: no-cache"},
    };
    // Appends CR LF to the caller's last line so each default starts a line of its own.
    Text block = extra_headers.empty() ? Text() : extra_headers + "\r\n";
    for (const Default& d : defaults) {
        if (d.post_only && method != 1) continue;
        if (find_text(block, d.key, 1, d.ignore_case) == 0) block += Text(d.line) + "\r\n";
    }
    // find_text returns 0 when the text is absent, so a caller's own Cookie line, in any case,
    // keeps the snapshot out.
    if (cookie && find_text(block, "Cookie: ", 1, true) == 0) {
        const Text clean = without_line_breaks(*cookie);
        if (!clean.empty()) block += "Cookie: " + clean + "\r\n";
    }
    return block;
}

std::optional<WireHeaders> header_block_to_wire(const Text& block) {
    WireHeaders wire;
    auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return ascii_lower(x) == ascii_lower(y);
               });
    };
    for (const Text& piece : split_text(block, "\r\n")) {
        if (piece.empty()) continue;
        // A lone CR or LF left inside a piece refuses the whole block, not just that line.
        if (piece.find_first_of("\r\n") != Text::npos) return std::nullopt;
        std::size_t colon = piece.find(':');
        if (colon == Text::npos) return std::nullopt;
        Text name = header_name_of(piece);
        if (name.empty()) return std::nullopt;
        // A value of only blanks and tabs, or nothing after the colon, counts as a removal.
        bool blank = piece.find_first_not_of(" \t", colon + 1) == Text::npos;
        auto earlier = std::find_if(wire.lines.begin(), wire.lines.end(),
                                    [&](const std::string& l) { return same(header_name_of(l), name); });
        auto removed = std::find_if(wire.removed.begin(), wire.removed.end(),
                                    [&](const std::string& n) { return same(n, name); });
        // A removal drops the earlier line and records the name once. A later value replaces the
        // earlier line in place, keeping its position, and takes the name off the removed list.
        if (blank) {
            if (earlier != wire.lines.end()) wire.lines.erase(earlier);
            if (removed == wire.removed.end()) wire.removed.push_back(name);
        } else {
            if (earlier != wire.lines.end()) *earlier = piece;
            else wire.lines.push_back(piece);
            if (removed != wire.removed.end()) wire.removed.erase(removed);
        }
    }
    return wire;
}

long long http_timeout_ms(long long timeout_seconds) {
    // For example, 3,000,000 seconds would be 3,000,000,000 ms, so it is capped at 2,147,483,647.
    if (timeout_seconds <= 0) return 30000;
    return std::min<long long>(timeout_seconds * 1000, 2147483647LL);
}

namespace {
// Read once at each request that names no deadline, so a change affects only later requests.
std::atomic<long> g_request_deadline_ms{kRequestDeadlineMs};
}

long request_deadline_ms(long asked_ms) { return asked_ms > 0 ? asked_ms : g_request_deadline_ms.load(); }

// Zero or a negative value restores the 60,000 ms default.
void set_request_deadline_for_tests(long ms) { g_request_deadline_ms = ms > 0 ? ms : kRequestDeadlineMs; }

DeclaredCharset find_declared_charset(const Text& body_text) {
    DeclaredCharset out;
    const Text head = body_text.substr(0, 1024);
    // The expression cannot match without "<meta" (no other character folds to those four
    // letters), so the JSON replies of the site skip it; it still counts as run.
    if (find_text(head, "<meta", 1, true) == 0) {
        out.ran = true;
        return out;
    }
    // Compiled once per process: compiling it cost more than running it over 1,024 bytes.
    static const RegexHelper::Compiled pattern = RegexHelper::compile("<meta.+?charset=[^\\w]?([-\\w]+)");
    RegexHelper regex;
    // ran holds the match result, so a page with "<meta" but no match reports not run. For
    // example, <meta charset="utf-8"> matches, with the optional non-word character taking the
    // quote and the group taking utf-8.
    out.ran = regex.execute(pattern, head);
    if (out.ran) out.charset = regex.submatch_text(1, 1);
    return out;
}

std::optional<Text> decode_declared_charset(const Bytes& body, const Text& charset) {
    // No array of the whole body's code points: at the ceiling it would be four times the body.
    const Text name = ascii_lower_text(charset);
    if (name == "utf-8" || name == "gbk" || name == "gb2312") {
        // A zero byte is a character of its own in both, and the text ends before it.
        std::string_view text(body);
        // A view, so the body is not copied; it is cut at its first zero byte, or kept whole if it
        // has none.
        text = text.substr(0, text.find('\0'));
        if (name != "utf-8") return gbk_through_code_points(text);
        // The byte-order mark is removed only on the UTF-8 path.
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);  // U+FEFF
        return utf8_to_gbk_lossy(text);
    }
    // Two passes: the first only measures the GBK text, so the second writes it into a string of
    // its exact size. Grown by doubling, the text would at times hold up to twice its size beside
    // the copy it moves from, on top of the body (nearly four times a Big5 page at the ceiling).
    Text block_text;
    std::size_t size = 0;
    // Run twice, first with nullptr to total the size and then into the reserved string.
    // block_text is reused as scratch for each block. Once a block holding U+0000 has been written
    // up to it, later blocks are ignored.
    auto convert = [&](Text* out) {
        bool first = true, ended = false;
        return decode_named_charset(body, charset, [&](std::u32string_view block) {
            if (ended) return;
            // Only the first non-empty block is checked for a leading U+FEFF.
            if (first && !block.empty()) {
                if (block.front() == U'\xFEFF') block.remove_prefix(1);
                first = false;
            }
            const std::size_t nul = block.find(U'\0');
            ended = nul != std::u32string_view::npos;
            block_text.clear();
            append_code_points_as_gbk(block_text, block.substr(0, nul));
            size += block_text.size();
            if (out) *out += block_text;
        });
    };
    // An unknown charset makes decode_named_charset fail, and then nothing is returned from either
    // pass.
    if (!convert(nullptr)) return std::nullopt;
    Text text;
    text.reserve(size);
    if (!convert(&text)) return std::nullopt;
    return text;
}
