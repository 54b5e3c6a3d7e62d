// The fake maker: the maker's two web hosts on 127.0.0.1, the first over https (test CA),
// the second over plain http, serving the maker's files by path, with a journal of every
// request across both.
//
//   fixture::FakeMaker maker;
//   maker.set_file("/vl/broadcast.txt", u8"...");            // the same file on both hosts
//   maker.set_file(MakerHost::kFirst, "/vl/donate.txt", "...");  // on one host only
//   maker.write_hosts_ini(run.dir().path());                   // maker_first, maker_second, ca_file
//   maker.write_hosts_ini(run.dir().path(), site.hosts_ini());  // with a FakeSite's hosts too
//   ... run the program's code ...
//   for (const fixture::MakerRequest& r : maker.journal()) r.host, r.request.target() ...
//
// An unscripted path answers 404 with an empty body. take_down() closes a host's listener
// so that requests to it are refused (an unreachable host).
#pragma once
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_site.h"
#include "fakes/fixture_server.h"

namespace fixture {

enum class MakerHost { kFirst, kSecond };

// The maker's files, by path.
extern const char* const kBroadcastFile;     // "/vl/broadcast.txt"
extern const char* const kNoticeFile;        // "/vl/mistlantern_broad.txt"
extern const char* const kVersionFile;       // "/vl/version2.txt"
extern const char* const kForceUpdateFile;   // "/vl/forceupdate.txt"
extern const char* const kGiftServerFile;    // "/vl/giftserver.txt"
extern const char* const kSponsorFile;       // "/vl/donate.txt"
extern const char* const kWebAddressFile;    // "/vl/52web.txt"

using MakerReply = SiteReply;

struct MakerRequest {
    MakerHost host;
    RecordedRequest request;
};

struct FakeMakerOptions {
    bool first_tls = true;  // the first host over https; false serves it over http
};

class FakeMaker {
public:
    explicit FakeMaker(FakeMakerOptions options = {});
    ~FakeMaker();  // releases every latch, then stops the listeners
    FakeMaker(const FakeMaker&) = delete;
    FakeMaker& operator=(const FakeMaker&) = delete;

    // The host's listener (it must not have been taken down).
    FixtureServer& server(MakerHost host);
    // "https://127.0.0.1:<port>" (first) or "http://127.0.0.1:<port>" (second); kept after
    // take_down().
    std::string base_url(MakerHost host) const;

    // "[hosts]" with maker_first and maker_second, then "[tls]" with the test CA.
    std::string hosts_ini() const;
    // Writes <run_dir>/hosts.ini and makes the program read it again. Another fake's text
    // (FakeSite::hosts_ini()) is merged in: one [hosts] section holding the keys of both.
    void write_hosts_ini(const std::string& run_dir, const std::string& other_ini = "") const;

    // A 200 reply with the UTF-8 body on the path, on both hosts or on one.
    void set_file(const std::string& path, const std::string& body_utf8);
    void set_file(MakerHost host, const std::string& path, const std::string& body_utf8);
    // Replies on the raw target: one per call, the last one repeating.
    void script(MakerHost host, const std::string& target, std::vector<MakerReply> replies);
    // Holds the target's replies until the latch is released.
    std::shared_ptr<SiteLatch> hold(MakerHost host, const std::string& target);
    // Closes the host's listener: connections to its address are refused from now on.
    void take_down(MakerHost host);

    // Every request of both hosts in arrival order (a held one once released).
    std::vector<MakerRequest> journal() const;
    std::size_t journal_size() const;
    // Waits until at least n requests were journalled; false on time-out.
    bool wait_for(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void clear_journal();

private:

    std::map<MakerHost, std::unique_ptr<FixtureServer>> servers_;
    std::map<MakerHost, std::string> base_urls_;
    mutable std::mutex mutex_;
    std::unique_ptr<ScriptedRoutes<MakerHost>> routes_;
    std::vector<MakerRequest> taken_down_journal_;
};

const char* maker_host_name(MakerHost host);

// Several hosts.ini texts as one: each section once, holding the keys of every text (the
// first text's value wins where two name the same key).
std::string merge_hosts_ini(const std::vector<std::string>& texts);

}  // namespace fixture
