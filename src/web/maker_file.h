// Every read of one of the maker's files (version, forced list, broadcast, notice, gift-server
// address, sponsor list, web address, an update's signature): a body ceiling and a deadline for
// the whole request besides the routine's own connect and idle limits, so that no slow or
// endless server holds the caller, on the UI thread or off it, for long. Past either limit the
// request has failed as a refused connection has: nothing comes back.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "common/text.h"
#include "web/body_limits.h"

// The routine that reads the file, as each file's reader names it.
enum class MakerRoutine {
    kRequest,   // http_request: the body as text (its charset step included)
    kWininet,   // http_request_wininet: the body bytes
    kDownload,  // the update download's client (the environment's proxy; cancellable)
};

constexpr long kMakerFileDeadlineMs = 30000;

struct MakerFileOptions {
    std::size_t max_bytes = kMakerTextMaxBytes;
    std::vector<std::string> header_lines;      // kDownload: sent verbatim after Host
    const std::atomic<bool>* cancel = nullptr;  // kDownload: ends the transfer (a failure)
};

// The file at url; empty when the request failed, the body passed its ceiling or the deadline
// ran out (kDownload: also for a status outside 2xx).
Bytes fetch_maker_file(MakerRoutine routine, const Text& url, const MakerFileOptions& options = {});

// Tests: the deadline of every later request (0 restores kMakerFileDeadlineMs).
void set_maker_file_deadline_for_tests(long ms);
