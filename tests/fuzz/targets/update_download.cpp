// The update's resumable download (status, Content-Length, Content-Range and the resume
// decision) over the fixture server, into a file that holds a partial download or none.
//
// An input starting with a byte below 0x40 describes the reply: its status (200, 206 whose
// range starts at the offset or one byte past it, 416, 404, 500), its framing (a length,
// chunks, or the connection's end), whether the request resumes from an existing partial
// file and how long that is, a ceiling (the default, or one that the body reaches exactly
// when the body is one byte shorter than the second input byte says), and the body. The file
// and the result must be what the resume rules give: 206 from the offset is appended, 200
// starts the file afresh, 416 leaves it whole, anything else leaves the file as it was; a
// declared length past the ceiling is refused, a body past it stops at it as a failed read.
// Any other input is sent as it stands: the file never passes the ceiling, and a refused
// reply leaves it as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "shell/globals.h"
#include "support/temp_dir.h"
#include "update/update_download.h"

namespace {

const std::string& path() {
    static auto* dir = new TempDir;
    static const std::string* p = new std::string(dir->file("update.part"));
    return *p;
}

// The file's bytes, or "(none)".
std::string file_bytes() {
    std::ifstream in(path(), std::ios::binary);
    if (!in) return "(none)";
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void set_file(const std::string* bytes) {
    ::unlink(path().c_str());
    if (bytes) std::ofstream(path(), std::ios::binary) << *bytes;
}

struct Described {
    std::string wire;
    int status;
    bool range_at_offset, length_given;
    std::string body;
};

Described describe(const std::uint8_t* data, std::size_t size, long long offset) {
    static const int kStatus[] = {200, 206, 206, 416, 404, 500, 200, 206};
    Described d;
    const int pick = data[0] & 7;
    d.status = kStatus[pick];
    d.range_at_offset = pick != 2;
    const int framing = data[0] >> 3 & 3;  // 0 and 3: a length, 1: chunks, 2: the connection's end
    d.length_given = framing == 0 || framing == 3;
    d.body = fuzz_bytes(data + 3, size - 3);
    if (d.status == 206 && d.body.empty()) d.body = "b";  // a range names one byte at least
    d.wire = "HTTP/1.1 " + std::to_string(d.status) + " X\r\n";
    if (d.status == 206) {
        const long long start = offset + (d.range_at_offset ? 0 : 1);
        d.wire += "Content-Range: bytes " + std::to_string(start) + "-" +
                  std::to_string(start + static_cast<long long>(d.body.size()) - 1) + "/" +
                  std::to_string(start + static_cast<long long>(d.body.size())) + "\r\n";
    }
    if (d.length_given) d.wire += "Content-Length: " + std::to_string(d.body.size()) + "\r\n";
    if (framing == 1) {
        d.wire += "Transfer-Encoding: chunked\r\n\r\n";
        if (!d.body.empty()) {
            char line[16];
            std::snprintf(line, sizeof line, "%zx\r\n", d.body.size());
            d.wire += line + d.body + "\r\n";
        }
        d.wire += "0\r\n\r\n";
    } else {
        d.wire += (framing == 2 ? "Connection: close\r\n\r\n" : "\r\n") + d.body;
    }
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_init_app(argc, argv);
    FuzzServer::shared();
    path();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzServer::Settled settled(FuzzServer::shared());
    const Text url = FuzzServer::shared().base_url() + "/setup.exe";
    if (size < 3 || data[0] >= 0x40) {
        const std::string old = "partial";
        set_file(&old);
        FuzzServer::shared().set_replies(fuzz_bytes(data, size));
        const int result = download_file_resumable(url, path(), {}, 7, nullptr, 4096);
        const std::string now = file_bytes();
        FUZZ_CHECK(now == "(none)" || now.size() <= 4096);
        if (result == kDownloadNotOpened) FUZZ_CHECK(now == old);
        return 0;
    }
    const bool resume = data[0] & 0x20;
    const long long offset = resume ? data[2] : 0;
    const std::string old(static_cast<std::size_t>(offset), 'o');
    set_file(resume ? &old : nullptr);
    const std::int64_t max = data[1] == 0 ? kUpdateDownloadMaxBytes : offset + data[1] - 1;
    const Described d = describe(data, size, offset);
    FuzzServer::shared().set_replies(d.wire);
    g_download_resume_offset.store(static_cast<int>(offset));

    const int result = download_file_resumable(url, path(), {}, resume ? std::optional<int>(offset) : std::nullopt,
                                               nullptr, max);

    const std::string before = resume ? old : "(none)";
    const long long size_of_body = static_cast<long long>(d.body.size());
    const bool append = resume && d.status == 206 && d.range_at_offset;
    const bool afresh = d.status == 200;
    std::string file = before;
    int expected = kDownloadNotOpened;
    if (resume && d.status == 416) {
        // The file is whole; a reply body past the ceiling may still end the read as failed,
        // as any reply past its ceiling does.
        expected = size_of_body > max && result == kDownloadReadFailed ? kDownloadReadFailed : kDownloadComplete;
    } else if (append || afresh) {
        const long long start = append ? offset : 0;
        const long long room = max - start;
        if (!(d.length_given && size_of_body > room)) {
            file = (append ? old : "") + d.body.substr(0, static_cast<std::size_t>(std::min(room, size_of_body)));
            expected = size_of_body > room ? kDownloadReadFailed : kDownloadComplete;
        }
    }
    FUZZ_CHECK(result == expected);
    FUZZ_CHECK(file_bytes() == file);
    if (resume && afresh && expected != kDownloadNotOpened) FUZZ_CHECK(g_download_resume_offset.load() == 0);
    return 0;
}
