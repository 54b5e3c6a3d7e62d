// Streaming a reply body block by block (large downloads that must not sit in memory), with
// our own header block as in curl_request.h. TLS is verified against the same store. Unlike
// the request routines, the environment's proxy variables are honoured.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class StreamOutcome {
    kComplete,       // the body was read to its end (or skipped on the start handler's word)
    kReadFailed,     // the body broke off, stalled, was cancelled, or a block handler stopped it
    kNotOpened,      // no final reply: bad URL, refused, TLS failed, redirect refused, or a status rejected
    kSessionFailed,  // no transfer handle could be made
    kRefused,        // the start handler could not take the body (its file could not be opened)
};

// The final reply's head, as the start handler sees it.
struct StreamStart {
    int status = 0;
    std::int64_t content_length = -1;  // -1 when the reply gives none
    std::int64_t range_start = -1;     // first byte of "Content-Range: bytes N-M/L", -1 without one
};

enum class StreamDecision {
    kTake,      // the body goes to on_block
    kSkip,      // the reply counts as complete; its body is not read
    kReject,    // a status the caller does not take: kNotOpened, nothing read
    kRefuse,    // the caller cannot take it (kRefused)
};

struct StreamHandlers {
    // Once, when the final reply's header block has ended (1xx blocks and followed redirects
    // are passed over). Without one, 2xx bodies are taken and the rest rejected.
    std::function<StreamDecision(const StreamStart& start)> on_start;
    // Each block as it arrives; false stops the transfer (kReadFailed).
    std::function<bool(const char* data, std::size_t size)> on_block;
    // Checked while the transfer runs, also while no byte moves; true stops it (kReadFailed).
    const std::atomic<bool>* cancel = nullptr;
    // The whole transfer (0 for none); past it the transfer fails as a stall does.
    long deadline_ms = 0;
    // The body bytes of every hop together, followed redirects included (their bodies never
    // reach on_block); past it the transfer stops (kReadFailed). 0 sets no limit.
    std::int64_t max_bytes = 0;
};

// GET url with header_lines sent verbatim after Host. Only http and https; redirects are
// followed (at most 10, never from https to http, the scheme's case ignored); an option that
// cannot be set is kNotOpened; content is taken as it arrives (no
// decoding); 15 s to connect, and an abort after 30 s without a byte.
StreamOutcome curl_stream_get(const std::string& url, const std::vector<std::string>& header_lines,
                              const StreamHandlers& handlers);
