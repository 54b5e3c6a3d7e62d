/*
 * Streams an update over curl into a file opened only as a regular file, and publishes its
 * progress in the g_download_* globals that the getters read. on_start reads the reply status and
 * either takes the body, skips it or refuses it, and opens the file only when it takes it;
 * on_block then writes each block, stopping on cancel or at max_bytes. Once curl_stream_get
 * returns, the descriptor is closed and the stream outcome maps to a result code. The signature
 * fetch reuses the same header lines, without a range.
 */
#include "update/update_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/clock.h"
#include "platform/curl_stream.h"
#include "shell/globals.h"
#include "update/install_files.h"
#include "web/maker_file.h"

namespace {
// Loops over short writes and retries on EINTR; an error or a zero-byte write ends it false.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A negative length or one beyond int range becomes 0, which the progress display treats as no
// known total.
int clamp_to_int(std::int64_t v) {
    return v < 0 || v > std::numeric_limits<int>::max() ? 0 : static_cast<int>(v);
}
}  // namespace

std::vector<std::string> download_header_lines(std::optional<int> resume_offset) {
    std::vector<std::string> lines = {
        "Accept: */*",
        "Accept-Language: zh-cn",
        "Accept-Encoding: gzip, deflate",
        "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)",
    };
    // The offset asks for everything from that byte on, so a 206 reply should start exactly there.
    if (resume_offset) lines.push_back("Range:bytes=" + std::to_string(*resume_offset) + "-");
    return lines;
}

int download_file_resumable(const Text& url, const std::string& path, const DownloadProgress& progress,
                            std::optional<int> resume_offset, const std::atomic<bool>* cancel,
                            std::int64_t max_bytes) {
    // base is the size the partial file already has; it drops to 0 unless the reply is a matching
    // 206 that gets appended.
    std::int64_t base = resume_offset.value_or(0);
    std::int64_t start_tick = 0;
    int fd = -1;
    bool write_failed = false;
    bool not_a_file = false;
    StreamHandlers handlers;
    handlers.cancel = cancel;
    handlers.max_bytes = max_bytes;
    handlers.on_start = [&](const StreamStart& s) {
        bool append = false;
        if (resume_offset && s.status == 206) {
            // A 206 that starts at any other byte would splice mismatched pieces into the file.
            if (s.range_start != base) return StreamDecision::kReject;
            append = true;
        } else if (resume_offset && s.status == 416) {
            // The partial file already holds the whole program.
            g_download_total = 0;
            g_download_received = base;
            return StreamDecision::kSkip;
        } else if (s.status != 200) {
            return StreamDecision::kReject;
        }
        if (!append) base = 0;
        // Refused before the file is opened: with max_bytes 100 MB and base 60 MB, a 50 MB
        // Content-Length is rejected.
        if (s.content_length > max_bytes - base) return StreamDecision::kReject;
        g_download_total = 0;
        g_download_received = 0;
        // A 200 to a range request carries the whole file: appending it would corrupt the program.
        if (resume_offset && !append) g_download_resume_offset = 0;
        RegularFile file(path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC));
        not_a_file = file.result() == FileOpen::kNotRegular;
        // Appending needs the very bytes the offset was taken from.
        if (file.result() != FileOpen::kOpened || (append && file.opened().st_size != base))
            return StreamDecision::kRefuse;
        // release keeps the descriptor open past the RegularFile's scope; it is closed after the
        // transfer ends.
        fd = file.release();
        g_download_received = base;
        g_download_total = clamp_to_int(s.content_length);
        start_tick = tick_ms();
        g_download_elapsed_ms = 10;
        return StreamDecision::kTake;
    };
    handlers.on_block = [&](const char* data, std::size_t size) {
        // Nothing more reaches the file once cancelled, nor past the ceiling.
        if (cancel && cancel->load()) return false;
        // Trims the last block to the ceiling: with max 1000, 990 received and a 25-byte block,
        // only 10 bytes are written, counted, and the transfer then stops.
        const std::int64_t room = max_bytes - g_download_received.load();
        const bool over = static_cast<std::int64_t>(size) > room;
        if (over) size = room > 0 ? static_cast<std::size_t>(room) : 0;
        if (!write_all(fd, data, size)) {
            write_failed = true;
            return false;
        }
        // received counts the resumed bytes too; the session figure subtracts base.
        const std::int64_t received = g_download_received += static_cast<std::int64_t>(size);
        const std::int64_t elapsed = tick_ms() - start_tick;
        g_download_elapsed_ms = elapsed <= 0 ? 10 : clamp_to_int(elapsed);
        if (progress)
            progress(g_download_total.load(), static_cast<int>(received), g_download_elapsed_ms.load(),
                     static_cast<int>(received - base));
        g_download_session_bytes = received - base;
        return !over;
    };
    const StreamOutcome outcome = curl_stream_get(url, download_header_lines(resume_offset), handlers);
    // A failed close turns an otherwise complete transfer into kDownloadReadFailed.
    const bool closed = fd < 0 || ::close(fd) == 0;
    switch (outcome) {
    case StreamOutcome::kComplete: return closed && !write_failed ? kDownloadComplete : kDownloadReadFailed;
    case StreamOutcome::kReadFailed: return kDownloadReadFailed;
    case StreamOutcome::kSessionFailed: return kDownloadNoSession;
    // Only on_start refuses, so not_a_file tells a planted non-file from an open failure or a size
    // mismatch.
    case StreamOutcome::kRefused: return not_a_file ? kDownloadNotAFile : kDownloadFileFailed;
    case StreamOutcome::kNotOpened: break;
    }
    return kDownloadNotOpened;
}

Bytes fetch_update_signature(const Text& url, const std::atomic<bool>* cancel) {
    MakerFileOptions options;
    options.max_bytes = kSignatureMaxBytes;
    options.header_lines = download_header_lines(std::nullopt);
    options.cancel = cancel;
    return fetch_maker_file(MakerRoutine::kDownload, url, options);
}

int get_download_total() { return g_download_total.load(); }
std::int64_t get_download_received() { return g_download_received.load(); }
int get_download_elapsed_ms() { return g_download_elapsed_ms.load(); }
std::int64_t get_download_session_bytes() { return g_download_session_bytes.load(); }

// Tries units from TB down and takes the first whose whole part is 1 to 1023, rounded to two
// decimals: 5,000,000 bytes gives 4.77 MB, and 1536 gives 1.5 KB because %g drops trailing zeros.
Text format_byte_size(double bytes) {
    struct Unit {
        const char* name;
        double divisor;
    };
    static const Unit units[] = {
        {" TB", 1099511627776.0}, {" GB", 1073741824.0}, {" MB", 1048576.0}, {" KB", 1024.0}};
    for (const Unit& u : units) {
        const double q = bytes / u.divisor;
        const double whole = std::floor(q);
        if (whole < 1 || whole > 1023) continue;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.13g", std::round(q * 100) / 100);
        return buffer + Text(u.name);
    }
    return {};
}
