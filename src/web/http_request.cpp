/*
 * Runs one request through the platform transfer and turns the reply into the caller's outputs.
 * The URL is cracked, and the header block is built from the options and a cookie snapshot. The
 * block then becomes wire lines, and the options fill a CurlRequest. After curl_perform, each
 * failure outcome maps to a numbered status text. A complete or read-failed reply has its header
 * block scanned for the status, Location and Set-Cookie lines, and its cookies are merged back
 * when asked. The body is then cut at its first NUL, or re-decoded when the page declares another
 * charset.
 */
#include "web/http_request.h"

#include "platform/curl_request.h"
#include "platform/ui_thread.h"
#include "web/fields.h"
#include "web/http_request_parts.h"

namespace {

const char* const kNotSent = "711 发送请求失败!";
const char* const kNoReply = "712 服务器未响应!";
const char* const kReadFailed = "713 读取数据失败!";

// Pairs each setup step that curl_perform can report with its status text and with whether events
// are pumped before returning.
struct SetupText {
    CurlSetupStep step;
    const char* text;
    bool pump;  // a failure of the credential, cookie and redirect steps returns at once
};
const SetupText kSetupTexts[] = {
    {CurlSetupStep::kSession, "702 创建WinHttp会话失败!", true},
    {CurlSetupStep::kRequest, "704 创建WinHttp请求失败!", true},
    {CurlSetupStep::kTimeouts, "705 设置超时时间失败!", true},
    {CurlSetupStep::kServerCredentials, "706 设置服务器凭证失败!", false},
    {CurlSetupStep::kProxyCredentials, "707 设置代理凭证失败!", false},
    {CurlSetupStep::kRedirects, "709 重定向设置失败!", false},
    {CurlSetupStep::kHeaders, "710 设置协议头失败!", true},
};

// Every early failure goes through here: status is written only when asked for, and the result is
// always an empty text.
Text fail(const HttpResponse& out, const char* text, bool pump) {
    if (out.status) *out.status = text;
    if (pump) pump_events();
    return Text();
}

// With no NUL, find gives npos and substr keeps the whole string.
Text up_to_nul(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

// Removes at most the text's length, so a text shorter than n becomes empty rather than
// underflowing; "a=1; " with n 2 gives "a=1".
void cut_tail(Text& text, std::size_t n) { text.resize(text.size() - std::min(n, text.size())); }

}  // namespace

Text http_request(const Text& url, const HttpRequestOptions& options, const HttpResponse& out) {
    std::optional<CrackedUrl> cracked = crack_http_url(url);
    if (!cracked) return fail(out, "701 解析URL地址失败!", true);

    // The snapshot's generation is carried to the merge at the end, so the cookie variable is read
    // only once per request.
    CookieVar::Snapshot cookie;
    if (options.cookie_text) cookie = options.cookie_text->read();
    const Text block =
        build_header_block(options.extra_headers, options.method, options.cookie_text ? &cookie.text : nullptr);

    CurlRequest request;
    request.https = cracked->https;
    request.host = cracked->host;
    request.port = cracked->port;
    request.target = cracked->target;
    request.verb = http_verb_of(options.method);
    request.has_body = !options.post_data.empty();
    request.body = options.post_data;
    request.follow_redirects = !options.no_redirect;
    request.proxy = options.proxy;
    request.server_user = options.server_user;
    request.server_password = options.server_password;
    request.proxy_user = options.proxy_user;
    request.proxy_password = options.proxy_password;
    const long long timeout_ms = http_timeout_ms(options.timeout_seconds);
    request.connect_timeout_ms = static_cast<long>(timeout_ms);
    // Rounds up to whole seconds, e.g. 30,000 ms gives 30 and the 2,147,483,647 ms cap gives
    // 2,147,484.
    request.idle_timeout_s = static_cast<long>((timeout_ms + 999) / 1000);
    request.max_body_bytes = body_ceiling(options.max_body_bytes);
    request.deadline_ms = request_deadline_ms(options.deadline_ms);
    std::optional<WireHeaders> wire = header_block_to_wire(block);
    if (!wire) return fail(out, "710 设置协议头失败!", true);
    request.headers = wire->lines;
    // These three names are always in the suppressed list, and every header the block blanked out
    // is added after them.
    request.suppressed = {"Accept", "Content-Type", "Expect"};
    request.suppressed.insert(request.suppressed.end(), wire->removed.begin(), wire->removed.end());

    CurlReply reply = curl_perform(request);
    switch (reply.outcome) {
    case CurlOutcome::kSetupFailed:
        // A step missing from the table falls back to the session text with a pump.
        for (const SetupText& s : kSetupTexts)
            if (s.step == reply.failed_step) return fail(out, s.text, s.pump);
        return fail(out, "702 创建WinHttp会话失败!", true);
    case CurlOutcome::kNotSent:
        return fail(out, kNotSent, true);
    case CurlOutcome::kNoReply:
    case CurlOutcome::kRedirectFailed:
        return fail(out, kNoReply, true);
    case CurlOutcome::kReadFailed:
    case CurlOutcome::kComplete:
        break;
    }
    // A failed read still goes on to read headers and cookies; its 713 status is set here and is
    // not overwritten by the status-line step below.
    const bool read_failed = reply.outcome == CurlOutcome::kReadFailed;
    if (read_failed && out.status) *out.status = kReadFailed;

    const Text raw = up_to_nul(reply.header_block);
    // With no header block nothing else is written, and status keeps whatever it held, which is
    // 713 after a failed read.
    if (raw.empty()) {
        pump_events();
        return Text();
    }
    if (out.raw_headers) *out.raw_headers = raw;
    if (!read_failed && out.status) {
        // The status ends at the line's first CR or LF, even a lone one.
        std::size_t end = raw.size() > 9 ? raw.find_first_of("\r\n", 9) : Text::npos;
        *out.status = end == Text::npos ? Text() : raw.substr(9, end - 9);
    }

    // New cookies are appended to the caller's existing text rather than replacing it.
    Text new_cookies = out.new_cookies ? *out.new_cookies : Text();
    for (const Text& line : split_text(raw, "\r\n")) {
        // A host the request was redirected to sets no cookie of the session.
        if (reply.from_named_host && text_before(line, ": ") == "Set-Cookie") {
            // find_text is 1-based, so its position plus 10 is the 0-based index just past
            // "Set-Cookie:"; a line without ";" keeps everything after the colon.
            Text value = find_text(line, ";") ? text_between(line, "Set-Cookie:", ";")
                                              : line.substr(find_text(line, "Set-Cookie:") + 10);
            new_cookies += trim_spaces(without_line_breaks(value)) + "; ";
        }
        // The name is compared in lower case over exactly 10 bytes, and each match overwrites
        // location, so the last Location line wins.
        if (line.size() >= 10 && ascii_lower_text(line.substr(0, 10)) == "location: " && out.location)
            *out.location = line.substr(10, line.find_first_of("\r\n", 10) - 10);  // a lone CR ends it too
        pump_events();
    }
    // Drops the "; " left after the last cookie; an empty list stays empty.
    cut_tail(new_cookies, 2);
    // When merge returns nothing, the unmerged list is what new_cookies receives.
    if (options.cookie_text && options.merge_into_cookie) {
        if (std::optional<Text> merged = options.cookie_text->merge(new_cookies, cookie.generation))
            new_cookies = *merged;
    }
    if (out.new_cookies) *out.new_cookies = new_cookies;
    if (out.body_bytes) *out.body_bytes = reply.body;

    // The text is the body up to its first zero byte. Only a page that names another charset is
    // converted; any other body becomes the text itself, never a copy of it.
    const std::size_t text_end = std::min(reply.body.find('\0'), reply.body.size());
    const DeclaredCharset declared = find_declared_charset(reply.body.substr(0, std::min<std::size_t>(text_end, 1024)));
    std::optional<Text> decoded;
    // The names are compared as written, so "GBK" in capitals still goes to the decoder, which
    // takes those names in any case.
    if (declared.ran && !declared.charset.empty() && declared.charset != "gbk" && declared.charset != "gb2312")
        decoded = decode_declared_charset(reply.body, declared.charset);
    Text body_text;
    if (decoded) {
        body_text = std::move(*decoded);
    } else {
        body_text = std::move(reply.body);
        body_text.resize(text_end);
    }
    // When the expression ran, events are pumped twice in a row before returning.
    if (declared.ran) pump_events();
    pump_events();
    return body_text;
}
