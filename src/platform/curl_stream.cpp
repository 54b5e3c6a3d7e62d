#include "platform/curl_stream.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/curl_tls.h"

namespace {
struct Transfer {
    CURL* handle = nullptr;
    const StreamHandlers* handlers = nullptr;
    bool started = false;
    bool refused = false;
    bool stopped = false;
    bool bad_status = false;
};

bool start(Transfer& t) {
    if (t.started) return !t.refused && !t.bad_status;
    t.started = true;
    long status = 0;
    curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        t.bad_status = true;
        return false;
    }
    curl_off_t length = -1;
    if (curl_easy_getinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    if (t.handlers->on_start && !t.handlers->on_start(static_cast<int>(status), static_cast<std::int64_t>(length))) {
        t.refused = true;
        return false;
    }
    return true;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (!start(*t)) return CURL_WRITEFUNC_ERROR;
    if (n > 0 && t->handlers->on_block && !t->handlers->on_block(data, n)) {
        t->stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}
}  // namespace

StreamOutcome curl_stream_get(const std::string& url, const std::vector<std::string>& header_lines,
                              const StreamHandlers& handlers) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* h = curl_easy_init();
    if (!h) return StreamOutcome::kSessionFailed;
    curl_slist* list = nullptr;
    for (const std::string& line : header_lines) list = curl_slist_append(list, line.c_str());
    CurlCertStore store;
    const bool https_only = url.rfind("https:", 0) == 0;
    bool ok = store.install(h) && curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https_only ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
    Transfer t;
    t.handle = h;
    t.handlers = &handlers;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    StreamOutcome outcome = StreamOutcome::kNotOpened;
    if (ok) {
        const CURLcode code = curl_easy_perform(h);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (code == CURLE_OK && !t.started) start(t);  // an empty body
        if (t.refused) outcome = StreamOutcome::kRefused;
        else if (t.bad_status || status == 0) outcome = StreamOutcome::kNotOpened;
        else if (code == CURLE_OK) outcome = StreamOutcome::kComplete;
        else outcome = StreamOutcome::kReadFailed;
    }
    curl_easy_cleanup(h);
    curl_slist_free_all(list);
    return outcome;
}
