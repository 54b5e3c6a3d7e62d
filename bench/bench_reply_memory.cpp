// Peak memory of one reply at the site's ceiling (not a test, though a test reads its lines):
// an HTML page that declares UTF-8 and one that declares Big5 (converted through iconv), through
// http_request, and a site reply, through http_request and decode_response_text as every site
// caller reads it. The reply is served by a child process, so the figure is this process's
// growth alone.
//   bench-reply-memory [page|big|reply ...]
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/fixture_server.h"
#include "web/body_limits.h"
#include "web/decode.h"
#include "web/http_request.h"

namespace {

// The UTF-8 text in Big5.
std::string big5_of(const std::string& utf8) {
    iconv_t cd = iconv_open("BIG5", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) std::exit(2);
    std::string out(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* dst = out.data();
    std::size_t in_left = utf8.size(), dst_left = out.size();
    if (iconv(cd, &in, &in_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) std::exit(2);
    iconv_close(cd);
    out.resize(out.size() - dst_left);
    return out;
}

// A body of exactly the ceiling: the head, then Chinese text (with percent escapes).
std::string body_of(const std::string& kind) {
    std::string body = kind == "page"  ? "<html><head><meta charset=\"utf-8\"></head><body>"
                       : kind == "big" ? "<html><head><meta charset=\"big5\"></head><body>"
                                       : "{\"code\":0,\"data\":\"";
    const std::string piece = kind == "big" ? big5_of(u8"辣條禮物%E4%BD%A0 abc ") : u8"辣条礼物%E4%BD%A0 abc ";
    while (body.size() + piece.size() < kSiteReplyMaxBytes) body += piece;
    body.append(kSiteReplyMaxBytes - body.size(), ' ');
    return body;
}

// Serves the reply from a child and gives its port; the child ends once done_fd is closed.
int serve_in_child(const std::string& kind, int& done_fd, pid_t& child) {
    int port_pipe[2], done_pipe[2];
    if (pipe(port_pipe) != 0 || pipe(done_pipe) != 0) std::exit(2);
    child = fork();
    if (child < 0) std::exit(2);
    if (child == 0) {
        close(port_pipe[0]);
        close(done_pipe[1]);
        fixture::FixtureServer server;
        server.on("/r", fixture::Action::reply(fixture::http_reply(200, "OK", {}, body_of(kind))));
        const int port = server.port();
        if (write(port_pipe[1], &port, sizeof port) != sizeof port) _exit(2);
        char byte;
        while (read(done_pipe[0], &byte, 1) > 0) {
        }
        _exit(0);
    }
    close(port_pipe[1]);
    close(done_pipe[0]);
    int port = 0;
    if (read(port_pipe[0], &port, sizeof port) != sizeof port) std::exit(2);
    close(port_pipe[0]);
    done_fd = done_pipe[1];
    return port;
}

// A line of /proc/self/status in KiB: VmRSS now, VmHWM the peak since writing 5 to clear_refs.
std::size_t status_kib(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, std::strlen(key), key) == 0) return std::strtoull(line.c_str() + std::strlen(key), nullptr, 10);
    return 0;
}

// One reply in this process: its growth while the reply is read.
int measure(const std::string& kind) {
    int done_fd = -1;
    pid_t child = 0;
    const int port = serve_in_child(kind, done_fd, child);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/r";

    const std::size_t before = status_kib("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";
    std::size_t size = 0;
    if (kind != "reply") {
        size = http_request(url).size();
    } else {
        size = decode_response_text(http_request(url), true).size();
    }
    const std::size_t peak = (status_kib("VmHWM:") - before) * 1024;
    close(done_fd);
    waitpid(child, nullptr, 0);
    if (size == 0) {
        std::fprintf(stderr, "bench-reply-memory: no %s came\n", kind.c_str());
        return 1;
    }
    std::printf("reply memory (%s): peak %zu bytes for a reply of %zu bytes, %.2f times its size\n", kind.c_str(), peak,
                kSiteReplyMaxBytes, static_cast<double>(peak) / kSiteReplyMaxBytes);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> kinds;
    for (int i = 1; i < argc; ++i) kinds.push_back(argv[i]);
    if (kinds.empty()) kinds = {"page", "big", "reply"};
    // Each kind in a process of its own: what the allocator kept from one would count in the next.
    int failed = 0;
    for (const std::string& kind : kinds) {
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            const int code = measure(kind);
            std::fflush(stdout);
            _exit(code);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = 1;
    }
    return failed;
}
