#include "update/update_download.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "common/clock.h"
#include "platform/curl_stream.h"
#include "shell/globals.h"

std::vector<std::string> download_header_lines(std::optional<int> resume_offset) {
    std::vector<std::string> lines = {
        "Accept: */*",
        "Accept-Language: zh-cn",
        "Accept-Encoding: gzip, deflate",
        "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)",
    };
    if (resume_offset) lines.push_back("Range:bytes=" + std::to_string(*resume_offset) + "-");
    return lines;
}

int download_file_resumable(const Text& url, const std::string& path, const DownloadProgress& progress,
                            std::optional<int> resume_offset, const std::atomic<bool>* stop) {
    std::int64_t base = resume_offset.value_or(0);
    std::int64_t start_tick = 0;
    std::FILE* file = nullptr;
    bool write_failed = false;
    StreamHandlers handlers;
    handlers.on_start = [&](int status, std::int64_t length) {
        g_download_total = 0;
        g_download_received = 0;
        // A 200 to a range request carries the whole file: appending it would corrupt the program.
        const bool append = resume_offset && status == 206;
        if (resume_offset && !append) {
            base = 0;
            g_download_resume_offset = 0;
        }
        file = std::fopen(path.c_str(), append ? "ab" : "wb");
        if (!file) return false;
        g_download_received = base;
        g_download_total = (length < 0 || length > std::numeric_limits<int>::max()) ? 0 : static_cast<int>(length);
        start_tick = tick_ms();
        g_download_elapsed_ms = 10;
        return true;
    };
    handlers.on_block = [&](const char* data, std::size_t size) {
        if (std::fwrite(data, 1, size, file) != size) {
            write_failed = true;
            return false;
        }
        const std::int64_t received = g_download_received += static_cast<std::int64_t>(size);
        const std::int64_t elapsed = tick_ms() - start_tick;
        g_download_elapsed_ms = elapsed <= 0 ? 10 : static_cast<int>(elapsed);
        if (progress)
            progress(g_download_total.load(), static_cast<int>(received), g_download_elapsed_ms.load(),
                     static_cast<int>(received - base));
        g_download_session_bytes = received - base;
        return !(stop && stop->load());
    };
    const StreamOutcome outcome = curl_stream_get(url, download_header_lines(resume_offset), handlers);
    const bool closed = !file || std::fclose(file) == 0;
    switch (outcome) {
    case StreamOutcome::kComplete: return closed && !write_failed ? kDownloadComplete : kDownloadReadFailed;
    case StreamOutcome::kReadFailed: return kDownloadReadFailed;
    case StreamOutcome::kSessionFailed: return kDownloadNoSession;
    case StreamOutcome::kRefused: return kDownloadFileFailed;
    case StreamOutcome::kNotOpened: break;
    }
    return kDownloadNotOpened;
}

int get_download_total() { return g_download_total.load(); }
std::int64_t get_download_received() { return g_download_received.load(); }
int get_download_elapsed_ms() { return g_download_elapsed_ms.load(); }
std::int64_t get_download_session_bytes() { return g_download_session_bytes.load(); }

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
