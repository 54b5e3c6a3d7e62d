#include "automation/site_request.h"

#include "shell/globals.h"
#include "web/decode.h"
#include "web/http_request.h"

Text site_request(const Text& url, int method, const Text& body) {
    HttpRequestOptions options;
    options.method = method;
    options.post_data = body;
    options.cookie_text = &g_session_cookie;
    return decode_response_text(http_request(url, options), true);
}
