// Streaming a reply body block by block (large downloads that must not sit in memory), with
// our own header block as in curl_request.h. TLS is verified against the same store.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class StreamOutcome {
    kComplete,       // the body was read to its end
    kReadFailed,     // the body broke off, or a block handler asked to stop
    kNotOpened,      // no reply: bad URL, refused, TLS failed, or a status outside 2xx
    kSessionFailed,  // no transfer handle could be made
    kRefused,        // the start handler refused the body (its file could not be opened)
};

struct StreamHandlers {
    // Once, before the first block (or at the end for an empty body): the status and the
    // Content-Length (-1 when the reply gives none). False refuses the body.
    std::function<bool(int status, std::int64_t content_length)> on_start;
    // Each block as it arrives; false stops the transfer.
    std::function<bool(const char* data, std::size_t size)> on_block;
};

// GET url with header_lines sent verbatim after Host. Redirects are followed (at most 10,
// never from https to http); content is taken as it arrives (no decoding).
StreamOutcome curl_stream_get(const std::string& url, const std::vector<std::string>& header_lines,
                              const StreamHandlers& handlers);
