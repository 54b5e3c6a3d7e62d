/*
 * Runs one streamed HTTP GET through a libcurl easy handle, handing the final reply's head to the
 * caller's start handler and its body, block by block, to the block handler. A Transfer record on
 * curl_stream_get's stack is shared by three callbacks. on_header parses each header block and
 * decides at its closing empty line, on_body forwards body bytes up to the byte limit, and
 * on_progress counts the bytes of all hops and polls the cancel flag. After curl_easy_perform
 * returns, the outcome is read from that record first and from the curl code last.
 */
#include "platform/curl_stream.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "platform/curl_hops.h"
#include "platform/curl_tls.h"

namespace {
// decision stays kReject until decide runs, so a transfer that ends before any final block is read
// as not opened.
struct Transfer {
    const StreamHandlers* handlers = nullptr;
    StreamStart head;      // of the header block being read
    bool has_location = false;
    bool started = false;  // the final block ended and on_start decided
    StreamDecision decision = StreamDecision::kReject;
    HopBytes hops;           // the limit counts the body bytes of every hop
    std::int64_t taken = 0;  // of the final reply, as on_body saw them
    bool over_limit = false;
};

// over_limit is sticky: with max_bytes 100, a count of 150 sets it, and every later call returns
// true even when its own count is lower.
bool past_limit(Transfer& t, std::int64_t bytes) {
    const std::int64_t limit = t.handlers->max_bytes;
    if (limit > 0 && bytes > limit) t.over_limit = true;
    return t.over_limit;
}

// The leading decimal digits after position pos (blanks skipped); -1 when none or too large.
std::int64_t number_at(const std::string& line, std::size_t pos) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    std::int64_t value = -1;
    for (; pos < line.size() && line[pos] >= '0' && line[pos] <= '9'; ++pos) {
        // Guards value * 10 + 9 against overflow. "  206 Partial" gives 206; a string with no
        // leading digit gives -1.
        if (value > (INT64_MAX - 9) / 10) return -1;
        value = (value < 0 ? 0 : value * 10) + (line[pos] - '0');
    }
    return value;
}

// Without on_start, a 206 is taken and a 404 rejected.
void decide(Transfer& t) {
    t.started = true;
    if (t.handlers->on_start) {
        t.decision = t.handlers->on_start(t.head);
    } else {
        t.decision = t.head.status >= 200 && t.head.status <= 299 ? StreamDecision::kTake : StreamDecision::kReject;
    }
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Once the final block has been decided, further header lines are trailers and are ignored.
    if (t->started) return n;  // trailers
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) {
        t->hops.next_block();
        // A new block first checks the earlier hops' body bytes against the limit; returning 0
        // makes libcurl abort the transfer.
        if (past_limit(*t, t->hops.earlier)) return 0;
        t->head = StreamStart{};
        t->has_location = false;
        const std::size_t sp = line.find(' ');
        // "HTTP/1.1 301 Moved" gives 301; a line with no digits after the space gives -1.
        if (sp != std::string::npos) t->head.status = static_cast<int>(number_at(line, sp + 1));
    } else if (ascii_prefix(line, "content-length:")) {
        t->head.content_length = number_at(line, 15);
    } else if (ascii_prefix(line, "content-range:")) {
        std::size_t pos = line.find("bytes", 14);
        // "Content-Range: bytes 100-199/1000" gives 100.
        t->head.range_start = pos == std::string::npos ? -1 : number_at(line, pos + 5);
    } else if (ascii_prefix(line, "location:")) {
        // Only a non-blank Location marks the block as a redirect that libcurl will follow.
        t->has_location = line.find_first_not_of(" \t", 9) != std::string::npos;
    } else if (line.empty()) {
        const int status = t->head.status;
        const bool interim = status >= 100 && status <= 199;
        // A 3xx with Location, other than 304, is taken as followed, so nothing is decided for it;
        // on_body decides later if it was not followed.
        const bool followed = status >= 300 && status <= 399 && status != 304 && t->has_location;
        if (!interim && !followed) {
            decide(*t);
            // kSkip goes on here; its first body block is then refused in on_body, and the
            // transfer still counts as complete.
            if (t->decision == StreamDecision::kReject || t->decision == StreamDecision::kRefuse) return 0;
        }
    }
    return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (!t->started) {  // a redirect that was not followed after all
        decide(*t);
    }
    // Any decision other than kTake, kSkip included, stops the transfer at the first body byte.
    if (t->decision != StreamDecision::kTake) return CURL_WRITEFUNC_ERROR;
    // Up to the limit the block is handed on, so a body that ends exactly there is whole.
    std::size_t take = n;
    if (t->handlers->max_bytes > 0) {
        // Room left under the limit. With max_bytes 1000, 300 earlier and 600 taken, a 200-byte
        // block hands on 100 bytes, then sets over_limit and aborts.
        const std::int64_t room = std::max<std::int64_t>(0, t->handlers->max_bytes - t->hops.earlier - t->taken);
        if (static_cast<std::int64_t>(n) > room) take = static_cast<std::size_t>(room);
    }
    t->taken += static_cast<std::int64_t>(take);
    if (take > 0 && t->handlers->on_block && !t->handlers->on_block(data, take)) return CURL_WRITEFUNC_ERROR;
    if (take < n) {
        t->over_limit = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // A nonzero return aborts the transfer, so both the limit and cancellation act even while no
    // byte moves.
    t->hops.progress(dlnow);
    if (past_limit(*t, t->hops.total())) return 1;
    return t->handlers->cancel && t->handlers->cancel->load() ? 1 : 0;
}
}  // namespace

StreamOutcome curl_stream_get(const std::string& url, const std::vector<std::string>& header_lines,
                              const StreamHandlers& handlers) {
    static std::once_flag once;
    // call_once keeps global initialisation to a single run even when several threads start
    // transfers at once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* h = curl_easy_init();
    if (!h) return StreamOutcome::kSessionFailed;
    curl_slist* list = nullptr;
    for (const std::string& line : header_lines) list = curl_slist_append(list, line.c_str());
    CurlCertStore store;
    // When the URL begins "https:", redirects may use only https, so a redirect to http is
    // refused.
    const bool https_only = url.rfind("https:", 0) == 0;
    bool ok = store.install(h) && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
    // A transfer that lacks one of its limits or handlers is not started.
    auto set = [&ok, h](CURLoption option, auto value) { ok = ok && curl_easy_setopt(h, option, value) == CURLE_OK; };
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 10L);
    set(CURLOPT_REDIR_PROTOCOLS_STR, https_only ? "https" : "http,https");
    set(CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, 30L);
    // Without a positive deadline no overall timeout is set, and only the stall limit applies.
    if (handlers.deadline_ms > 0) set(CURLOPT_TIMEOUT_MS, handlers.deadline_ms);
    set(CURLOPT_HTTPHEADER, list);
    // The callbacks keep pointers to t and handlers, so both must outlive curl_easy_perform.
    Transfer t;
    t.handlers = &handlers;
    set(CURLOPT_HEADERFUNCTION, on_header);
    set(CURLOPT_HEADERDATA, &t);
    set(CURLOPT_WRITEFUNCTION, on_body);
    set(CURLOPT_WRITEDATA, &t);
    set(CURLOPT_XFERINFOFUNCTION, on_progress);
    set(CURLOPT_XFERINFODATA, &t);
    set(CURLOPT_NOPROGRESS, 0L);
    StreamOutcome outcome = StreamOutcome::kNotOpened;
    if (ok) {
        const CURLcode code = curl_easy_perform(h);
        // Cancellation and the byte limit win over any other result. A kSkip reply counts as
        // complete even though on_body made curl fail.
        if ((handlers.cancel && handlers.cancel->load()) || t.over_limit) outcome = StreamOutcome::kReadFailed;
        else if (!t.started || t.decision == StreamDecision::kReject) outcome = StreamOutcome::kNotOpened;
        else if (t.decision == StreamDecision::kRefuse) outcome = StreamOutcome::kRefused;
        else if (code == CURLE_OK || t.decision == StreamDecision::kSkip) outcome = StreamOutcome::kComplete;
        else outcome = StreamOutcome::kReadFailed;
    }
    // The handle is cleaned up before the header list it refers to is freed.
    curl_easy_cleanup(h);
    curl_slist_free_all(list);
    return outcome;
}
