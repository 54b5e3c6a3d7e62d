/*
 * Helpers shared by the fuzz targets: an aborting property check, splitting of the input into
 * NUL-separated parts, one-time Qt and hosts setup, a fixture server whose replies a target swaps
 * per run, and a generator and checker for list replies. fuzz_entries_reply encodes each value as
 * entry times 100 plus the field's index, which is what fuzz_row_from_one_entry checks a parsed
 * row against. FuzzServer counts the requests it answers, and a Settled object uses that count on
 * destruction to require that each of those connections has closed.
 */
#include "fuzz_support.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#include "common/addresses.h"
#include "common/ini.h"
#include "common/paths.h"
#include "platform/ui_thread.h"
#include "support/temp_dir.h"

// Aborting, rather than returning, makes the fuzzing engine keep the input as a crash.
void fuzz_fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "property failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

// The first count-1 parts each end at a NUL, and the last takes everything after, with its NULs
// dropped. If the NULs run out early, the rest goes to the current part and later parts stay
// empty. For a NUL b NUL c NUL d and count 3, the parts are a, b and cd.
std::vector<std::string> fuzz_parts(const std::uint8_t* data, std::size_t size, std::size_t count) {
    std::vector<std::string> parts(count);
    const std::string all(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    // at equals the size when the input ends in a NUL. find then gives npos, and that part is
    // empty.
    for (std::size_t i = 0; i + 1 < count && at <= all.size(); ++i) {
        const std::size_t nul = all.find('\0', at);
        if (nul == std::string::npos) {
            parts[i] = all.substr(at);
            return parts;
        }
        parts[i] = all.substr(at, nul - at);
        at = nul + 1;
    }
    for (std::size_t i = at; i < all.size(); ++i)
        if (all[i] != '\0') parts[count - 1] += all[i];
    return parts;
}

std::string fuzz_bytes(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

void fuzz_init_app(int* argc, char*** argv) {
    // Only the first call makes the application, and it is never deleted. The argc and argv it was
    // given must therefore outlive it.
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    init_ui_thread();
}

void fuzz_use_hosts(const std::string& live_api, const std::string& maker_first) {
    // One directory serves the whole process. Each call rewrites its hosts.ini, leaving out an
    // empty host, and reload_addresses makes the program read it again.
    static TempDir* dir = new TempDir;
    std::string ini = "[hosts]\r\n";
    if (!live_api.empty()) ini += "live_api=" + live_api + "\r\n";
    if (!maker_first.empty()) ini += "maker_first=" + maker_first + "\r\n";
    set_run_dir(dir->path());
    write_file_atomic(dir->file("hosts.ini"), ini);
    reload_addresses();
}

FuzzServer::FuzzServer() {
    // Every target reaches this handler. served_ is counted under the same lock that guards the
    // replies set_replies swaps.
    server_.set_default([this](const fixture::RecordedRequest& request) {
        std::lock_guard lock(mutex_);
        ++served_;
        auto it = by_target_.find(request.target());
        return fixture::Action::reply(it == by_target_.end() ? default_reply_ : it->second);
    });
}

// Takes the number of requests answered so far and waits up to 20 seconds for the fixture server
// to have closed that many connections.
FuzzServer::Settled::~Settled() {
    std::size_t served = 0;
    {
        std::lock_guard lock(server_.mutex_);
        served = server_.served_;
    }
    if (!server_.server_.wait_for_closed(served, std::chrono::seconds(20)))
        fuzz_fail("a connection of the fixture server stayed open", __FILE__, __LINE__);
}

void FuzzServer::set_replies(std::string default_reply, std::map<std::string, std::string> by_target) {
    std::lock_guard lock(mutex_);
    default_reply_ = std::move(default_reply);
    by_target_ = std::move(by_target);
    server_.clear_requests();  // a long run would otherwise keep every request
}

std::string fuzz_entries_reply(const std::uint8_t* data, std::size_t size, const std::vector<std::string>& keys,
                               const std::vector<bool>& quoted) {
    // For example, field 2 of the third entry holds 302.
    std::string out = "{\"code\":0,\"data\":{\"list\":[";
    int entry = 0;
    int depth = 0;  // open objects inside the current entry
    bool in_entry = false, ended = false;  // ended: an entry was closed by its last field
    auto field = [&](std::size_t k, int number) {
        const std::string value = std::to_string(number * 100 + static_cast<int>(k));
        out += "\"" + keys[k] + "\":" + (quoted[k] ? "\"" + value + "\"" : value) + ",";
    };
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t op = data[i];
        const std::size_t k = (op >> 3) % keys.size();
        switch (op & 7) {
        case 0:  // a new entry
            if (in_entry) {
                // A new entry while one is open first closes its nested objects and then the
                // entry.
                out += std::string(depth, '}') + "\"end\":1},";
                depth = 0;
            } else if (ended) {
                out += ",";
            }
            out += "{";
            in_entry = true;
            ++entry;
            break;
        case 1:  // a field of the current entry
            if (in_entry) field(k, entry);
            break;
        case 2:  // the last field of an object: a brace, no comma, follows its value
            if (!in_entry) break;
            field(k, entry);
            // The closing brace overwrites the comma that field() appended.
            out.back() = '}';
            if (depth > 0) {
                out += ",";
                --depth;
            } else {
                in_entry = false;
                // ended makes every later entry start with a separating comma.
                ended = true;
            }
            break;
        case 3:  // a nested object
            if (in_entry && depth < 3) {
                out += "\"more\":{";
                ++depth;
            }
            break;
        case 4:  // the end of a nested object
            if (depth > 0) {
                out += "\"x\":0},";
                --depth;
            }
            break;
        case 5:  // a string holding braces, quotes and a key's text
            out += in_entry ? "\"s\":\"{\\\"" + keys[k] + "\\\":}\\\\\"," : "";
            break;
        case 6:  // GBK text
            out += in_entry ? "\"t\":\"\xC0\xB1\xCC\xF5\x81\x7B\"," : "";
            break;
        default:  // text outside every entry, holding a key
            if (!in_entry) out += "\"" + keys[k] + "\"";
            break;
        }
    }
    if (in_entry) out += std::string(depth, '}') + "\"end\":1}";
    out += "]}}";
    return out;
}

// A row passes only if each non-empty value is at most 9 digits, so stoll cannot overflow, its
// value modulo 100 equals its index, and all its values share one entry. For example, 300, 301 and
// an empty value pass; 300 with 401 fails on the entry, and 300 with 302 fails on the field. A row
// of only empty values passes.
bool fuzz_row_from_one_entry(const std::vector<std::string>& row) {
    long long entry = -1;
    for (std::size_t k = 0; k < row.size(); ++k) {
        if (row[k].empty()) continue;
        if (row[k].find_first_not_of("0123456789") != std::string::npos || row[k].size() > 9) return false;
        const long long value = std::stoll(row[k]);
        if (value % 100 != static_cast<long long>(k)) return false;  // another field's value
        if (entry < 0) entry = value / 100;
        else if (value / 100 != entry) return false;  // another entry's value
    }
    return true;
}

FuzzServer& FuzzServer::shared() {
    // The server is created on first use and never destroyed.
    static auto* s = new FuzzServer;
    return *s;
}
