// What the fuzz targets share: failing a property, cutting an input into arguments, and the
// program's set-up (an offscreen application on the fuzzer's thread, which is the UI thread,
// and a run directory of its own).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fixture_server.h"

// A property failure: libFuzzer reports it as a crash and keeps the input.
[[noreturn]] void fuzz_fail(const char* what, const char* file, int line);
#define FUZZ_CHECK(condition)                                        \
    do {                                                             \
        if (!(condition)) fuzz_fail(#condition, __FILE__, __LINE__); \
    } while (0)

// The input cut at its first count - 1 NUL bytes; the last part keeps the rest, without
// further NULs (a program text never holds one). Missing parts are empty.
std::vector<std::string> fuzz_parts(const std::uint8_t* data, std::size_t size, std::size_t count);
std::string fuzz_bytes(const std::uint8_t* data, std::size_t size);

// The QCoreApplication and the UI thread, made once.
void fuzz_init_app(int* argc, char*** argv);
// A fresh run directory with hosts.ini naming these base URLs (empty: left at the default).
void fuzz_use_hosts(const std::string& live_api, const std::string& maker_first = "");

// A plain-http fixture server on 127.0.0.1 that answers from the current input: each request
// target gets its raw reply, any other target the default one. Setting the replies forgets the
// requests recorded so far.
class FuzzServer {
public:
    FuzzServer();
    // The process's one server, made on first use and never destroyed: its threads may still
    // be ending a connection as the process exits.
    static FuzzServer& shared();
    std::string base_url() const { return server_.base_url(); }
    fixture::FixtureServer& server() { return server_; }
    void set_replies(std::string default_reply, std::map<std::string, std::string> by_target = {});

    // Held for one input: as the input ends, every connection it made has been served and
    // closed. A server thread still ending a connection when the input returns would hold
    // the input's reply where libFuzzer's leak check, run between inputs, may take it for a
    // leak.
    class Settled {
    public:
        explicit Settled(FuzzServer& server) : server_(server) {}
        ~Settled();
        Settled(const Settled&) = delete;
        Settled& operator=(const Settled&) = delete;

    private:
        FuzzServer& server_;
    };

private:
    std::mutex mutex_;
    std::size_t served_ = 0;  // requests answered since the start
    std::string default_reply_;
    std::map<std::string, std::string> by_target_;
    fixture::FixtureServer server_;
};

// Entries of a JSON list made from the input: each value is its entry's number times 100 plus
// its key's index, so a row that pairs values of two entries, or puts a field's value in
// another field's place, shows. Field keys come from keys; the input decides which entry holds
// which keys (some none, some twice), where nested objects, strings with braces and escapes,
// and keys outside any entry lie.
std::string fuzz_entries_reply(const std::uint8_t* data, std::size_t size, const std::vector<std::string>& keys,
                               const std::vector<bool>& quoted);
// True when every non-empty value of the row, given in the order of the keys, is its own
// key's value of one and the same entry.
bool fuzz_row_from_one_entry(const std::vector<std::string>& row);
