// What the update tests serve and look for: the downloaded program's names on disk, program
// bytes, and a reply that honours the download's Range line.
#pragma once
#include <string>

#include "common/ini.h"
#include "fakes/fixture_server.h"

// 岚舟1.6.0.exe as the UTF-8 name on disk, and its partial file.
inline const std::string kTargetName = "\xE5\xB2\x9A\xE8\x88\x9F" "1.6.0.exe";
inline const std::string kPartialName = kTargetName + ".temp";

inline std::string file_bytes(const std::string& path) {
    std::string out;
    read_file_bytes(path, out);
    return out;
}

// n bytes of every value, in no short cycle.
inline std::string program_bytes(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

inline std::string range_reply(const std::string& body, std::size_t from) {
    return fixture::http_reply(206, "Partial Content",
                               {"Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) +
                                "/" + std::to_string(body.size())},
                               body.substr(from));
}

// Serves body honouring "Range:bytes=N-": 206 with the rest, 416 once nothing is left.
inline fixture::Action serve_with_range(const std::string& body, const fixture::RecordedRequest& r) {
    const std::string range = r.header("Range");
    if (range.rfind("bytes=", 0) == 0) {
        const std::size_t from = std::stoul(range.substr(6));
        if (from >= body.size())
            return fixture::Action::reply(fixture::http_reply(
                416, "Range Not Satisfiable", {"Content-Range: bytes */" + std::to_string(body.size())}, ""));
        if (from > 0) return fixture::Action::reply(range_reply(body, from));
    }
    return fixture::Action::reply(fixture::http_reply(200, "OK", {}, body));
}
