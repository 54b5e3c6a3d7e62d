/*
 * Sends a request to the site with the session cookie and turns the result into a SiteAnswer.
 * http_request fills the routine's status and the raw headers through HttpResponse, and the body
 * is decoded. The code, message and HTTP status number are then read from what came back.
 * live_request and main_request only put the API host's address in front of the path.
 */
#include "automation/site_request.h"

#include "common/addresses.h"
#include "shell/globals.h"
#include "web/decode.h"
#include "web/fields.h"
#include "web/http_request.h"

namespace {

// The request routine's status for a reply whose body broke off or passed the ceiling.
const char* const kReadFailed = "713 读取数据失败!";

// The number of an "HTTP/x.y NNN ..." status line; 0 for anything else.
int status_number(const Text& raw_headers) {
    // The number must follow the first space as exactly three digits: "HTTP/1.1 200 OK" has its
    // space at 8, and digits 9 to 11 give 200.
    const std::size_t space = raw_headers.find(' ');
    if (space == Text::npos || raw_headers.compare(0, 5, "HTTP/") != 0) return 0;
    int number = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (i >= raw_headers.size() || raw_headers[i] < '0' || raw_headers[i] > '9') return 0;
        number = number * 10 + (raw_headers[i] - '0');
    }
    return number;
}

Text raw_message(const Text& body) {
    // An empty "message" value also falls back to "msg".
    Text message = json_string_after(body, "message\":\"");
    return message.empty() ? json_string_after(body, "msg\":\"") : message;
}

}  // namespace

Text SiteAnswer::message_as(Shown shown) const { return json_value_text(raw_message(body), shown); }

SiteAnswer site_request(const Text& url, int method, const Text& body) {
    HttpRequestOptions options;
    options.method = method;
    options.post_data = body;
    options.cookie_text = &g_session_cookie;
    SiteAnswer answer;
    Text raw_headers;
    HttpResponse out;
    // Both pointers are filled by http_request: the status goes straight into the answer, the
    // headers into a local read below.
    out.status = &answer.status;
    out.raw_headers = &raw_headers;
    answer.body = decode_response_text(http_request(url, options, out), true);
    answer.http_status = status_number(raw_headers);
    // A cut body comes with its headers but under the routine's read-failure status.
    answer.replied = !raw_headers.empty() && answer.status != kReadFailed;
    // For {"code":0,"message":"x"} the code is "0"; it is kept as text, so ok() compares it with
    // "0".
    answer.code = text_between(answer.body, "code\":", ",");
    answer.message = answer.message_as(Shown::one_line);
    return answer;
}

SiteAnswer live_request(const Text& path, int method, const Text& body) {
    return site_request(addresses().live_api + path, method, body);
}

SiteAnswer main_request(const Text& path, int method, const Text& body) {
    return site_request(addresses().main_api + path, method, body);
}

// Only ASCII digits pass, and an empty text is refused.
bool is_site_id(const Text& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}
