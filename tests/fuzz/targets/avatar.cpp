// The avatar reader (read_http_file) over the fixture server. An input starting with a byte
// below 0x20 describes a reply: its status (taken whatever it is), its framing, a chain of
// redirects on the same server before it, and a body (the rest, or the rest repeated to
// exactly the 4 MiB ceiling or one byte past it); the body comes back exactly when it is
// within the ceiling and at most 10 redirects lead to it, else nothing. Any other input is
// sent as it stands, and what comes back is within the ceiling.
#include <cstdio>
#include <map>
#include <string>

#include "fuzz_support.h"
#include "web/http_file_reader.h"

namespace {

const int kStatus[] = {200, 404, 500, 204};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_init_app(argc, argv);
    FuzzServer::shared();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzServer::Settled settled(FuzzServer::shared());
    const std::string base = FuzzServer::shared().base_url();
    if (size < 2 || data[0] >= 0x20) {
        FuzzServer::shared().set_replies(fuzz_bytes(data, size));
        FUZZ_CHECK(read_http_file(base + "/face.jpg").size() <= kHttpFileMaxBytes);
        return 0;
    }
    const int status = kStatus[data[0] & 3];
    const bool chunked = data[0] & 4;
    const int redirects = data[1] % 16;
    std::string body = fuzz_bytes(data + 2, size - 2);
    if ((data[0] & 0x18) == 0x18) {  // at the ceiling, or one past it with 0x80 in the second byte
        const std::string unit = body.empty() ? "x" : body;
        const std::size_t wanted = kHttpFileMaxBytes + (data[1] & 0x80 ? 1 : 0);
        body.clear();
        while (body.size() < wanted) body += unit;
        body.resize(wanted);
    }
    if (status == 204) body.clear();  // a 204 has no body
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
    if (chunked) {
        reply += "Transfer-Encoding: chunked\r\n\r\n";
        for (std::size_t at = 0; at < body.size(); at += 60000) {
            const std::string chunk = body.substr(at, 60000);
            char line[16];
            std::snprintf(line, sizeof line, "%zx\r\n", chunk.size());
            reply += line + chunk + "\r\n";
        }
        reply += "0\r\n\r\n";
    } else {
        reply += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    std::map<std::string, std::string> hops;
    for (int k = 0; k < redirects; ++k)
        hops["/r" + std::to_string(k)] = fixture::http_reply(302, "Found", {"Location: /r" + std::to_string(k + 1)}, "");
    hops["/r" + std::to_string(redirects)] = reply;
    FuzzServer::shared().set_replies(fixture::http_reply(404, "Not Found", {}, "wrong target"), hops);

    const Bytes got = read_http_file(base + "/r0");
    FUZZ_CHECK(got == (body.size() <= kHttpFileMaxBytes && redirects <= 10 ? body : ""));
    return 0;
}
