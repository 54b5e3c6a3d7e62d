// What the two libcurl transfers (curl_request, curl_stream) share about the hops of one
// transfer: the body bytes of every hop, and the header names they look for.
#pragma once
#include <curl/curl.h>

#include <cstdint>
#include <string>

// libcurl reads the body of a redirect it follows and throws it away, so only its progress
// counter sees those bytes; the counter starts again at each hop.
struct HopBytes {
    curl_off_t hop = 0;         // of the hop under way, as the progress counter last showed it
    std::int64_t earlier = 0;   // of the hops before it

    void progress(curl_off_t now) {
        if (now < hop) earlier += hop;
        hop = now;
    }
    // A new header block: the hop before has ended, though the counter may not show it yet.
    void next_block() {
        earlier += hop;
        hop = 0;
    }
    std::int64_t total() const { return earlier + hop; }
};

// Whether line starts with lower_prefix, ASCII case ignored.
inline bool ascii_prefix(const std::string& line, const char* lower_prefix) {
    std::size_t i = 0;
    for (; lower_prefix[i]; ++i) {
        if (i >= line.size()) return false;
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_prefix[i]) return false;
    }
    return true;
}
