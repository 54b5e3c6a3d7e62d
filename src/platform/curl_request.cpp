#include "platform/curl_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/curl_hops.h"
#include "platform/curl_tls.h"

namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Keeps only the final reply: every "HTTP/" line starts a new block, interim (1xx) blocks
// and trailers after the body are dropped, and bare LF line ends become CR LF.
struct Capture {
    std::string block;
    std::string body;
    bool complete = false;   // a non-1xx block reached its empty line
    bool body_started = false;
    bool any_reply_byte = false;
    std::size_t max_body = 0;
    bool body_over_limit = false;
    std::size_t header_bytes = 0;  // every header line of every hop and interim block

    // The redirects libcurl goes on from: a transfer that ends inside one has no final reply.
    bool follow = false;
    bool has_location = false;      // of the block being read
    bool block_followed = false;    // the last complete block is a redirect libcurl goes on from
    long followed_blocks = 0;
    HopBytes hops;  // the ceiling counts the body bytes of every hop

    // A request with a body follows a redirect only to the host it named.
    CURL* handle = nullptr;
    bool body_stays_on_host = false;
    std::string named_host;         // lower case
    std::string location;           // the first Location value of the block being read
    bool left_host_refused = false;
};

// Header lines of one transfer, redirect hops and interim blocks together: a reply that
// never ends its headers is cut off here.
constexpr std::size_t kHeaderBytesMax = 1u << 20;

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The host of url, or of reference resolved against url, lower case; "" when it cannot be read.
std::string host_of(const char* url, const std::string* reference = nullptr) {
    CURLU* u = curl_url();
    if (!u) return {};
    std::string host;
    char* part = nullptr;
    const unsigned flags = CURLU_ALLOW_SPACE | CURLU_URLENCODE;
    if (url && curl_url_set(u, CURLUPART_URL, url, flags) == CURLUE_OK &&
        (!reference || curl_url_set(u, CURLUPART_URL, reference->c_str(), flags) == CURLUE_OK) &&
        curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) {
        host = lower(part);
        curl_free(part);
    }
    curl_url_cleanup(u);
    return host;
}

// The host the hop under way redirects to ("" when it cannot be read).
std::string redirect_host(const Capture& c) {
    char* current = nullptr;
    if (curl_easy_getinfo(c.handle, CURLINFO_EFFECTIVE_URL, &current) != CURLE_OK) return {};
    return host_of(current, &c.location);
}

// The first digit of the status code ("HTTP/1.1 302" gives '3'), or 0.
char status_class(const std::string& block) {
    std::size_t sp = block.find(' ');
    return sp != std::string::npos && sp + 1 < block.size() ? block[sp + 1] : '\0';
}

void drop_body(Capture* c) {
    c->body_over_limit = true;
    std::string().swap(c->body);  // a body over its ceiling is never handed back in part
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* c = static_cast<Capture*>(user);
    const size_t n = size * count;
    c->any_reply_byte = true;
    c->header_bytes += n;
    if (c->header_bytes > kHeaderBytesMax) return 0;  // aborts the transfer
    std::string line(data, n);
    if (line.compare(0, 5, "HTTP/") == 0) {
        c->hops.next_block();
        if (c->max_body && c->hops.earlier > static_cast<std::int64_t>(c->max_body)) {
            drop_body(c);
            return 0;
        }
        c->block.clear();
        c->body.clear();
        c->complete = false;
        c->body_started = false;
        c->has_location = false;
        c->location.clear();
        c->block_followed = false;
    } else if (c->body_started || c->complete) {
        return n;  // trailers of a chunked body
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // libcurl follows the first Location line with a value of a 3xx reply.
    if (ascii_prefix(line, "location:") && !c->has_location) {
        const std::size_t value = line.find_first_not_of(" \t", 9);
        if (value != std::string::npos) {
            c->has_location = true;
            c->location = line.substr(value, line.find_last_not_of(" \t") + 1 - value);
        }
    }
    c->block += line;
    c->block += "\r\n";
    if (line.empty() && status_class(c->block) != '1') {
        c->complete = true;
        c->block_followed = c->follow && c->has_location && status_class(c->block) == '3';
        if (c->block_followed && c->body_stays_on_host && redirect_host(*c) != c->named_host) {
            c->left_host_refused = true;
            return 0;  // aborts the transfer before libcurl follows
        }
        if (c->block_followed) ++c->followed_blocks;
    }
    return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* c = static_cast<Capture*>(user);
    c->any_reply_byte = true;
    c->body_started = true;
    if (c->max_body && static_cast<std::size_t>(c->hops.earlier) + c->body.size() + size * count > c->max_body) {
        drop_body(c);
        return 0;  // aborts the transfer
    }
    // Grown by doubling, but never past the ceiling: a reply at the ceiling then holds it once,
    // not up to twice.
    const std::size_t need = c->body.size() + size * count;
    if (c->max_body && need > c->body.capacity())
        c->body.reserve(std::min(c->max_body, std::max(need, c->body.capacity() * 2)));
    c->body.append(data, size * count);
    return size * count;
}

// The ceiling counts the body bytes of every hop: the counter starts again at each hop. A
// body that ends within one read has its last count seen only after the transfer is done, so
// the header and body callbacks check the earlier hops too.
int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* c = static_cast<Capture*>(user);
    c->hops.progress(dlnow);
    if (c->max_body && c->hops.total() > static_cast<std::int64_t>(c->max_body)) {
        drop_body(c);
        return 1;  // aborts the transfer
    }
    return 0;
}

bool ascii_same(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string header_name(const std::string& line) {
    std::size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    return name;
}

// Turns the header lines into libcurl's list. False on a line libcurl cannot send as given.
bool build_header_list(const CurlRequest& r, curl_slist** list) {
    auto add = [list](const std::string& entry) {
        curl_slist* next = curl_slist_append(*list, entry.c_str());
        if (!next) return false;
        *list = next;
        return true;
    };
    for (const std::string& line : r.headers) {
        if (line.find_first_of("\r\n") != std::string::npos || line.find('\0') != std::string::npos) return false;
        std::size_t colon = line.find(':');
        if (colon == std::string::npos || header_name(line).empty()) return false;
        bool blank_value = line.find_first_not_of(" \t", colon + 1) == std::string::npos;
        // libcurl drops "Name:" (its removal form); "Name;" is its way to send an empty one.
        if (!add(blank_value ? line.substr(0, colon) + ";" : line)) return false;
    }
    for (const std::string& name : r.suppressed) {
        bool carried = false;
        for (const std::string& line : r.headers) carried = carried || ascii_same(header_name(line), name);
        if (!carried && !add(name + ":")) return false;
    }
    return true;
}

class Easy {
public:
    Easy() : h_(curl_easy_init()) {}
    ~Easy() { reset(); }
    void reset() {
        if (h_) curl_easy_cleanup(h_);
        h_ = nullptr;
        if (headers_) curl_slist_free_all(headers_);
        headers_ = nullptr;
    }
    CURL* get() const { return h_; }
    curl_slist** headers() { return &headers_; }

private:
    CURL* h_;
    curl_slist* headers_ = nullptr;
};

template <typename T>
bool set(CURL* h, CURLoption option, T value) {
    return curl_easy_setopt(h, option, value) == CURLE_OK;
}

}  // namespace

std::string encode_request_target(const std::string& target) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(target.size());
    for (unsigned char c : target) {
        if (c >= 0x21 && c <= 0x7E) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

CurlReply curl_perform(const CurlRequest& r) {
    global_init();
    CurlReply reply;
    auto fail = [&reply](CurlSetupStep step) {
        reply.outcome = CurlOutcome::kSetupFailed;
        reply.failed_step = step;
        return reply;
    };

    Easy easy;
    CURL* h = easy.get();
    if (!h) return fail(CurlSetupStep::kSession);
    const std::string url = std::string(r.https ? "https://" : "http://") + r.host + ":" + std::to_string(r.port) +
                            encode_request_target(r.target.empty() ? "/" : r.target);
    // Set-up of the session: protocol, proxy, certificate store.
    CurlCertStore store;
    if (!set(h, CURLOPT_NOSIGNAL, 1L) || !set(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1)) ||
        !set(h, CURLOPT_PROTOCOLS_STR, "http,https") ||
        !set(h, CURLOPT_PROXY, r.proxy.empty() ? "" : ("http://" + r.proxy).c_str()) ||
        !set(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) || !store.install(h, r.https))
        return fail(CurlSetupStep::kSession);
    // The request: address, verb, body, content taken as it arrives.
    bool ok = set(h, CURLOPT_URL, url.c_str()) && set(h, CURLOPT_PATH_AS_IS, 1L) &&
              set(h, CURLOPT_HTTP_CONTENT_DECODING, 0L) &&
              set(h, CURLOPT_USERAGENT, r.user_agent.empty() ? nullptr : r.user_agent.c_str());
    const bool head = r.verb == "HEAD";
    const bool body = r.has_body && !head;
    if (head) ok = ok && set(h, CURLOPT_NOBODY, 1L);
    else if (r.verb == "POST") ok = ok && set(h, CURLOPT_POST, 1L);
    else if (r.verb == "GET" && !body) ok = ok && set(h, CURLOPT_HTTPGET, 1L);
    else ok = ok && set(h, CURLOPT_CUSTOMREQUEST, r.verb.c_str());
    if (body || r.verb == "POST")
        ok = ok && set(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body ? r.body.size() : 0)) &&
             set(h, CURLOPT_POSTFIELDS, body ? r.body.data() : "");
    if (!ok) return fail(CurlSetupStep::kRequest);
    if (!set(h, CURLOPT_CONNECTTIMEOUT_MS, r.connect_timeout_ms) || !set(h, CURLOPT_LOW_SPEED_LIMIT, 1L) ||
        !set(h, CURLOPT_LOW_SPEED_TIME, r.idle_timeout_s) ||
        (r.deadline_ms > 0 && !set(h, CURLOPT_TIMEOUT_MS, r.deadline_ms)))
        return fail(CurlSetupStep::kTimeouts);
    if (!r.server_user.empty() && !r.server_password.empty() &&
        (!set(h, CURLOPT_USERNAME, r.server_user.c_str()) || !set(h, CURLOPT_PASSWORD, r.server_password.c_str()) ||
         !set(h, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC))))
        return fail(CurlSetupStep::kServerCredentials);
    if (!r.proxy_user.empty() && !r.proxy_password.empty() &&
        (!set(h, CURLOPT_PROXYUSERNAME, r.proxy_user.c_str()) ||
         !set(h, CURLOPT_PROXYPASSWORD, r.proxy_password.c_str()) ||
         !set(h, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC))))
        return fail(CurlSetupStep::kProxyCredentials);
    // A fresh connection for every hop: a server that closes after its reply without saying
    // so would otherwise make a redirect chain fail on a reused, dying connection.
    if (!set(h, CURLOPT_FORBID_REUSE, 1L) || !set(h, CURLOPT_FOLLOWLOCATION, r.follow_redirects ? 1L : 0L) || !set(h, CURLOPT_MAXREDIRS, 10L) ||
        !set(h, CURLOPT_REDIR_PROTOCOLS_STR, r.https ? "https" : "http,https"))
        return fail(CurlSetupStep::kRedirects);
    if (!build_header_list(r, easy.headers()) || !set(h, CURLOPT_HTTPHEADER, *easy.headers()))
        return fail(CurlSetupStep::kHeaders);

    Capture capture;
    capture.max_body = r.max_body_bytes;
    capture.follow = r.follow_redirects;
    capture.handle = h;
    capture.body_stays_on_host = body || r.verb == "POST";
    capture.named_host = lower(r.host);
    set(h, CURLOPT_HEADERFUNCTION, on_header);
    set(h, CURLOPT_HEADERDATA, &capture);
    set(h, CURLOPT_WRITEFUNCTION, on_body);
    set(h, CURLOPT_WRITEDATA, &capture);
    set(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    set(h, CURLOPT_XFERINFODATA, &capture);
    set(h, CURLOPT_NOPROGRESS, 0L);

    const auto started = std::chrono::steady_clock::now();
    const CURLcode code = curl_easy_perform(h);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    long request_size = 0, redirects_taken = 0;
    char* final_url = nullptr;
    curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &request_size);
    curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects_taken);
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &final_url) == CURLE_OK)
        reply.from_named_host = host_of(final_url) == capture.named_host;
    easy.reset();

    reply.curl_code = static_cast<int>(code);
    // The idle limit times out too, but never after the deadline would have; libcurl's own clock
    // may call the deadline a little before ours reaches it.
    if (code == CURLE_OPERATION_TIMEDOUT && r.deadline_ms > 0 && elapsed + 50 >= r.deadline_ms) {
        reply.deadline_passed = true;
        reply.outcome = CurlOutcome::kNotSent;
        return reply;
    }
    const bool redirect_refused = code == CURLE_TOO_MANY_REDIRECTS || capture.left_host_refused ||
                                  (code == CURLE_UNSUPPORTED_PROTOCOL && capture.block_followed);
    // A transfer that ends on a redirect it was following has no final reply: the redirect's
    // headers (and cookies) are never handed back as if they were the answer.
    const bool ended_mid_redirect = code != CURLE_OK && capture.block_followed && !redirect_refused;
    const bool final_block = capture.complete && !ended_mid_redirect;
    reply.headers_complete = final_block;
    reply.body_over_limit = capture.body_over_limit;
    if (final_block) {
        reply.header_block = std::move(capture.block);
        reply.body = std::move(capture.body);
    }
    if (code == CURLE_OK && capture.complete) reply.outcome = CurlOutcome::kComplete;
    else if (redirect_refused) reply.outcome = CurlOutcome::kRedirectFailed;
    // The redirect's own body broke off, stalled or passed the ceiling: a failed read.
    else if (ended_mid_redirect && (capture.body_over_limit || redirects_taken < capture.followed_blocks))
        reply.outcome = CurlOutcome::kReadFailed;
    else if (final_block) reply.outcome = CurlOutcome::kReadFailed;
    else if (request_size > 0 || capture.any_reply_byte) reply.outcome = CurlOutcome::kNoReply;
    else reply.outcome = CurlOutcome::kNotSent;
    return reply;
}
