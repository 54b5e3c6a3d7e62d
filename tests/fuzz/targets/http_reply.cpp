// A whole reply, as the server sends it, through both request routines.
//
// An input starting with a byte below 0x20 describes a well-formed reply (status, an interim
// block, header lines, the body and its framing) and each routine's outputs are compared with
// what that reply must give: the status, the header block, the Set-Cookie items, the Location,
// the body, and a failed read once the body passes its ceiling. Any other input is sent as it
// stands, and then the outputs only keep to their ceilings and carry no line break or NUL.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "reference.h"
#include "web/cookies.h"
#include "web/http_request.h"
#include "web/wininet_request.h"

namespace {

constexpr std::size_t kCeiling = 16 * 1024;
const Text kReadFailed = "713 \xB6\xC1\xC8\xA1\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC!";  // "713 读取数据失败!"

bool no_line_break(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

// The bytes of one header line: no NUL, CR or LF.
std::string one_line(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '\0' && c != '\r' && c != '\n') out += c;
    return out;
}

// What a reply given by the input must give.
struct Reply {
    std::string wire;
    std::string block;                 // status line and header lines with CR LF, then CR LF
    std::string status;                // "200 OK"
    std::vector<std::string> lines;    // the header lines as the input chose them
    std::string body;
};

// The start of each header line; the input's bytes follow. "c=" makes a cookie item of them.
const char* const kNames[] = {"Set-Cookie: ", "Set-Cookie: c=", "set-cookie: ", "Set-Cookie:", "Location: ",
                              "location: ",   "X-Note: ",       "Set-Cookie2: "};
const char* const kStatus[] = {"200", "302", "404", "500"};

Reply make_reply(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t shape = data[0], repeat = size > 1 ? data[1] : 0;
    std::vector<std::string> pieces(1);
    for (std::size_t i = 2; i < size; ++i) {
        if (data[i] == 0) pieces.emplace_back();
        else pieces.back() += static_cast<char>(data[i]);
    }
    Reply r;
    r.status = std::string(kStatus[shape >> 3 & 3]) + " " + one_line(pieces.front());
    for (std::size_t k = 1; k + 1 < pieces.size(); ++k) {
        const std::string& piece = pieces[k];
        r.lines.push_back(kNames[piece.empty() ? 0 : static_cast<unsigned char>(piece[0]) % 8] +
                          one_line(piece.substr(piece.empty() ? 0 : 1)));
    }
    if (pieces.size() > 1) {
        // The body: the last piece, 01 standing for a zero byte, repeated; a repeat byte from 80
        // up repeats it hundreds of times, so that small inputs pass the ceiling too.
        std::string unit = pieces.back();
        for (char& c : unit)
            if (c == '\x01') c = '\0';
        const int copies = repeat < 0x80 ? 1 + repeat : (repeat - 0x7F) * 256;
        for (int k = 0; k < copies && r.body.size() < 3 * kCeiling; ++k) r.body += unit;
    }
    const int framing = shape & 3;
    std::string head;
    if (framing == 0 || framing == 3) head = "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    if (framing == 1) head = "Transfer-Encoding: chunked\r\n";
    for (const std::string& line : r.lines) head += line + "\r\n";
    r.block = "HTTP/1.1 " + r.status + "\r\n" + head + "\r\n";
    r.wire = (shape & 4 ? "HTTP/1.1 100 Continue\r\n\r\n" : "") + r.block;
    if (framing != 1) {
        r.wire += r.body;
    } else {
        for (std::size_t at = 0; at < r.body.size(); at += 1000) {
            const std::string chunk = r.body.substr(at, 1000);
            char size_line[16];
            std::snprintf(size_line, sizeof size_line, "%zx\r\n", chunk.size());
            r.wire += size_line + chunk + "\r\n";
        }
        r.wire += "0\r\n\r\n";
    }
    return r;
}

// The Set-Cookie items of the header lines: http_request takes a line without ";" from after
// its "Set-Cookie:", the second routine removes every "Set-Cookie:" from it.
std::string cookie_items(const std::vector<std::string>& lines, bool remove_every_key) {
    std::string items;
    for (const std::string& line : lines) {
        if (line.substr(0, line.find(": ") == std::string::npos ? 0 : line.find(": ")) != "Set-Cookie") continue;
        std::string item;
        if (line.find(';') != std::string::npos) {
            item = ref::between(line, "Set-Cookie:", ";", 1, false);
        } else if (!remove_every_key) {
            item = line.substr(11);
        } else {
            for (std::size_t i = 0; i < line.size();) {
                if (ref::match_at(line, i, "Set-Cookie:", true)) {
                    i += 11;
                } else {
                    item += line.substr(i, ref::char_len(line, i));
                    i += ref::char_len(line, i);
                }
            }
        }
        items += ref::trim(item) + "; ";
    }
    return items.substr(0, items.size() < 2 ? 0 : items.size() - 2);
}

// An item a session takes as it is: a token name, a value without control bytes or "Cookie:",
// within the sizes a session keeps. What a session does with other items is the cookie rules'
// concern, so the collection is pinned exactly only where every item is plain.
bool plain_item(const std::string& item) {
    const std::size_t eq = item.find('=');
    if (eq == 0 || eq == std::string::npos || eq > 256 || item.size() - eq - 1 > 4096) return false;
    for (std::size_t i = 0; i < item.size(); ++i) {
        const unsigned char c = item[i];
        if (c < 0x20 || c == 0x7F) return false;
        if (i < eq && (c > 0x7E || std::string(" \t()<>@,;:\\\"/[]?={}").find(c) != std::string::npos)) return false;
    }
    return ref::lower_bytes(item).find("cookie:") == std::string::npos;
}

bool plain_items(const std::string& items) {
    const std::vector<std::string> list = ref::split(items, "; ");
    return list.size() <= 150 && std::all_of(list.begin(), list.end(), plain_item);
}

// Whatever becomes of the others, the plain items of a reply are collected, in their order.
bool keeps_plain_items(const std::string& collected, const std::string& items) {
    const std::vector<std::string> got = ref::split(collected, "; "), wanted = ref::split(items, "; ");
    if (wanted.size() > 150) return true;
    std::size_t at = 0;
    for (const std::string& item : wanted) {
        if (!plain_item(item)) continue;
        while (at < got.size() && got[at] != item) ++at;
        if (at == got.size()) return false;
        ++at;
    }
    return true;
}

// The session after a reply, as the cookie rules fold it, where every item is plain ASCII once
// its blanks go (false, and no expectation, otherwise): the reply's items first, an exact
// repeat once and one ending in "=deleted" left out, then the old items of the names the reply
// does not name.
bool merged_session(const std::string& old_cookies, const std::string& items, std::string& merged) {
    auto name_of = [](const std::string& item) { return item.substr(0, item.find('=')); };
    std::vector<std::string> taken, names;
    for (std::string item : ref::split(items, "; ")) {
        item = ref::replace_all(item, " ", "");
        for (char c : item)
            if (c < 0x21 || c > 0x7E) return false;
        names.push_back(name_of(item));
        const bool deleted = item.size() >= 8 && item.compare(item.size() - 8, 8, "=deleted") == 0;
        if (!deleted && std::find(taken.begin(), taken.end(), item) == taken.end()) taken.push_back(item);
    }
    if (taken.size() > 100) return false;  // far from the session's count
    for (const std::string& item : ref::split(old_cookies, "; "))
        if (std::find(names.begin(), names.end(), name_of(item)) == names.end()) taken.push_back(item);
    merged.clear();
    for (const std::string& item : taken) merged += (merged.empty() ? "" : "; ") + item;
    return true;
}

std::string last_location(const std::vector<std::string>& lines, const std::string& none) {
    std::string location = none;
    for (const std::string& line : lines)
        if (ref::lower_bytes(line.substr(0, 10)) == "location: ") location = line.substr(10);
    return location;
}

// The second routine's outputs, for a request with a cookie variable starting at cookie.
struct SecondRoutine {
    Text cookie, new_cookies, raw_headers;
    Bytes body;
};

SecondRoutine run_second_routine(const Text& url, const Text& cookie) {
    SecondRoutine r;
    r.cookie = cookie;
    LocalCookie cookie_var(r.cookie);
    WininetRequest plain;
    plain.cookie_text = &cookie_var;
    plain.no_redirect = true;
    plain.max_body_bytes = kCeiling;
    plain.new_cookies = &r.new_cookies;
    plain.raw_headers = &r.raw_headers;
    r.body = http_request_wininet(url, plain);
    return r;
}

void check_described(const Reply& reply, const Text& url) {
    const bool over = reply.body.size() > kCeiling;
    const std::string items = cookie_items(reply.lines, false);
    HttpRequestOptions options;
    options.no_redirect = true;
    options.timeout_seconds = 20;
    options.max_body_bytes = kCeiling;
    Text new_cookies, raw_headers, location = "unset", status;
    Bytes body = "unset";
    const Text text = http_request(url, options, {&new_cookies, &raw_headers, &location, &status, &body});
    FUZZ_CHECK(raw_headers == reply.block);
    FUZZ_CHECK(status == (over ? kReadFailed : reply.status));
    FUZZ_CHECK(body == (over ? "" : reply.body));
    FUZZ_CHECK(location == last_location(reply.lines, "unset"));
    if (plain_items(items)) FUZZ_CHECK(new_cookies == items);
    FUZZ_CHECK(keeps_plain_items(new_cookies, items));
    FUZZ_CHECK(no_line_break(new_cookies));
    const std::string up_to_nul = over ? "" : reply.body.substr(0, reply.body.find('\0'));
    // A page naming a charset is decoded from it (the decode target checks that step).
    if (ref::lower_bytes(up_to_nul.substr(0, 1024)).find("<meta") == std::string::npos) FUZZ_CHECK(text == up_to_nul);

    const Text old_cookies = "SESSDATA=abc; bili_jct=tok";
    const SecondRoutine plain = run_second_routine(url, old_cookies);
    FUZZ_CHECK(plain.body == (over ? "" : reply.body));
    FUZZ_CHECK(plain.raw_headers == reply.block);
    const std::string plain_items_text = cookie_items(reply.lines, true);
    if (plain_items(plain_items_text)) {
        std::string merged;
        if (merged_session(old_cookies, plain_items_text, merged))
            FUZZ_CHECK(plain.cookie == merged && plain.new_cookies == merged);
    }
    FUZZ_CHECK(no_line_break(plain.cookie));
}

void check_as_it_stands(const Text& url) {
    Text cookie = "SESSDATA=abc; bili_jct=tok";
    LocalCookie cookie_var(cookie);
    HttpRequestOptions options;
    options.cookie_text = &cookie_var;
    options.no_redirect = true;
    options.timeout_seconds = 20;
    options.max_body_bytes = kCeiling;
    Text new_cookies, raw_headers, location, status;
    Bytes body;
    const Text text = http_request(url, options, {&new_cookies, &raw_headers, &location, &status, &body});
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    FUZZ_CHECK(body.size() <= kCeiling && text.size() <= kCeiling);
    for (const Text* out : {&status, &new_cookies, &cookie, &location}) FUZZ_CHECK(no_line_break(*out));
    FUZZ_CHECK(raw_headers.empty() || raw_headers.size() >= 4);
    FUZZ_CHECK(raw_headers.empty() || raw_headers.compare(raw_headers.size() - 4, 4, "\r\n\r\n") == 0);

    const SecondRoutine plain = run_second_routine(url, "SESSDATA=abc");
    FUZZ_CHECK(plain.body.size() <= kCeiling);
    FUZZ_CHECK(no_line_break(plain.new_cookies));
    FUZZ_CHECK(no_line_break(plain.cookie));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_init_app(argc, argv);
    FuzzServer::shared();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzServer::Settled settled(FuzzServer::shared());
    const Text url = FuzzServer::shared().base_url() + "/reply";
    if (size > 0 && data[0] < 0x20) {
        const Reply reply = make_reply(data, size);
        FuzzServer::shared().set_replies(reply.wire);
        check_described(reply, url);
    } else {
        FuzzServer::shared().set_replies(fuzz_bytes(data, size));
        check_as_it_stands(url);
    }
    return 0;
}
