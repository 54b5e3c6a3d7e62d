/*
 * Fetches one file by a chosen routine: the main request routine, the WinInet routine, or a
 * streaming download that appends each block to a byte string. The deadline comes from an atomic
 * that tests can change, and the options' byte ceiling is passed to every routine.
 */
#include "web/maker_file.h"

#include "platform/curl_stream.h"
#include "web/http_request.h"
#include "web/wininet_request.h"

namespace {
// Loaded once per fetch, so a test change affects only later fetches.
std::atomic<long> g_deadline_ms{kMakerFileDeadlineMs};

Bytes through_download_client(const Text& url, const MakerFileOptions& options, long deadline_ms) {
    Bytes body;
    StreamHandlers handlers;
    handlers.cancel = options.cancel;
    handlers.deadline_ms = deadline_ms;
    handlers.max_bytes = static_cast<std::int64_t>(options.max_bytes);
    // The stream itself stops past the ceiling, counting every hop.
    handlers.on_block = [&body](const char* data, std::size_t size) {
        body.append(data, size);
        return true;
    };
    // Any outcome other than complete, such as cancel, deadline or ceiling, gives empty bytes and
    // drops the partial body.
    if (curl_stream_get(url, options.header_lines, handlers) != StreamOutcome::kComplete) return {};
    return body;
}
}  // namespace

Bytes fetch_maker_file(MakerRoutine routine, const Text& url, const MakerFileOptions& options) {
    const long deadline_ms = g_deadline_ms.load();
    switch (routine) {
    case MakerRoutine::kRequest: {
        HttpRequestOptions request;
        request.max_body_bytes = options.max_bytes;
        request.deadline_ms = deadline_ms;
        return http_request(url, request);
    }
    case MakerRoutine::kWininet: {
        WininetRequest request;
        request.max_body_bytes = options.max_bytes;
        request.deadline_ms = deadline_ms;
        return http_request_wininet(url, request);
    }
    case MakerRoutine::kDownload:
        return through_download_client(url, options, deadline_ms);
    }
    // Reached only by a routine value outside the three handled, which gives empty bytes.
    return {};
}

void set_maker_file_deadline_for_tests(long ms) { g_deadline_ms = ms > 0 ? ms : kMakerFileDeadlineMs; }
