// The update's resumable download, its progress values and the size text of the display.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "web/body_limits.h"

// Result codes of download_file_resumable.
constexpr int kDownloadComplete = 0;
constexpr int kDownloadReadFailed = 1;   // broke off, stalled or cancelled; the bytes so far stay in the file
constexpr int kDownloadNoSession = 2;
constexpr int kDownloadNotOpened = 3;    // no reply, or a status that is not taken; nothing written
constexpr int kDownloadFileFailed = -1;
constexpr int kDownloadNotAFile = -2;    // the path holds something else than a regular file: left alone

// total, received, elapsed ms, bytes of this run
using DownloadProgress = std::function<void(int, int, int, int)>;

// The request's header lines: the fixed four, then "Range:bytes=<offset>-" when an offset is given.
std::vector<std::string> download_header_lines(std::optional<int> resume_offset);

// Downloads url into path (a native UTF-8 path), opened only as a regular file (never through
// a link, never blocking on a FIFO). Without an offset the file is made anew.
// With one the reply decides: 206 whose Content-Range starts at the offset is appended, 200
// starts the file afresh (g_download_resume_offset drops to 0), 416 means the file is
// already whole (nothing written, result 0); any other status is result 3 and leaves the
// file alone. The file never grows past max_bytes. cancel, when set, ends the transfer
// (result 1). Fills the g_download_* values as it goes.
int download_file_resumable(const Text& url, const std::string& path, const DownloadProgress& progress = {},
                            std::optional<int> resume_offset = std::nullopt,
                            const std::atomic<bool>* cancel = nullptr,
                            std::int64_t max_bytes = kUpdateDownloadMaxBytes);

// The update's detached signature at url: at most kSignatureMaxBytes, over the download's
// client. Empty when it could not be read whole, or was cancelled.
Bytes fetch_update_signature(const Text& url, const std::atomic<bool>* cancel = nullptr);

int get_download_total();
std::int64_t get_download_received();
int get_download_elapsed_ms();
std::int64_t get_download_session_bytes();

// "1.5 KB", "4.77 MB", ...; "" below 1,024 and from 1,024 TB on.
Text format_byte_size(double bytes);
