// The update's resumable download, its progress values and the size text of the display.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"

// Result codes of download_file_resumable.
constexpr int kDownloadComplete = 0;
constexpr int kDownloadReadFailed = 1;   // broke off (or stopped); the bytes so far stay in the file
constexpr int kDownloadNoSession = 2;
constexpr int kDownloadNotOpened = 3;    // no reply, or a status outside 2xx
constexpr int kDownloadFileFailed = -1;

// total, received, elapsed ms, bytes of this run
using DownloadProgress = std::function<void(int, int, int, int)>;

// The request's header lines: the fixed four, then "Range:bytes=<offset>-" when an offset is given.
std::vector<std::string> download_header_lines(std::optional<int> resume_offset);

// Downloads url into path (a native UTF-8 path). With an offset the file is appended to
// (created when missing); should the server ignore the range and send the whole file, the
// file is started afresh and g_download_resume_offset drops to 0. stop, when set, ends the
// transfer after the current block (result 1). Fills the g_download_* values as it goes.
int download_file_resumable(const Text& url, const std::string& path, const DownloadProgress& progress = {},
                            std::optional<int> resume_offset = std::nullopt,
                            const std::atomic<bool>* stop = nullptr);

int get_download_total();
std::int64_t get_download_received();
int get_download_elapsed_ms();
std::int64_t get_download_session_bytes();

// "1.5 KB", "4.77 MB", ...; "" below 1,024 and from 1,024 TB on.
Text format_byte_size(double bytes);
