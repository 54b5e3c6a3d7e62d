/*
 * Two fixture HTTP servers, one per MakerHost, answer every request from one shared ScriptedRoutes
 * table keyed by host and target; the first host can use TLS. Tests can script files or reply
 * lists, hold a target, take a host down, and read one journal sorted by each request's sequence
 * number. The journal keeps the requests of hosts already taken down. write_hosts_ini writes
 * hosts.ini into a run directory, merged with another ini when one is given, then reloads the
 * addresses.
 */
#include "fakes/fake_maker.h"
#include "fakes/scripted_routes.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "common/addresses.h"
#include "common/ini.h"

namespace fixture {

// Targets of the files the maker hosts serve; tests script them by these paths.
const char* const kBroadcastFile = "/vl/broadcast.txt";
const char* const kNoticeFile = "/vl/mistlantern_broad.txt";
const char* const kVersionFile = "/vl/version2.txt";
const char* const kForceUpdateFile = "/vl/forceupdate.txt";
const char* const kGiftServerFile = "/vl/giftserver.txt";
const char* const kSponsorFile = "/vl/donate.txt";
const char* const kWebAddressFile = "/vl/52web.txt";

namespace {

const MakerHost kBothHosts[] = {MakerHost::kFirst, MakerHost::kSecond};


// Trailing '\r' is removed as well, so lines ending in "\r\n" parse like those ending in "\n".
std::string_view strip(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

const char* maker_host_name(MakerHost host) { return host == MakerHost::kFirst ? "maker_first" : "maker_second"; }

// On duplicates the first text wins: a key already set is not overwritten. For example
// "[hosts]\na=1" and "[hosts]\na=2\nb=3" give a=1 and b=3. Comments, lines without '=', empty keys
// and lines before any section are dropped.
std::string merge_hosts_ini(const std::vector<std::string>& texts) {
    IniText merged = IniText::parse("");
    for (const std::string& text : texts) {
        std::string section;
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t nl = text.find('\n', pos);
            if (nl == std::string::npos) nl = text.size();
            std::string_view line = strip(std::string_view(text).substr(pos, nl - pos));
            pos = nl + 1;
            if (line.empty() || line.front() == ';' || line.front() == '#') continue;
            if (line.front() == '[') {
                std::size_t close = line.find(']');
                // A header without ']' is ignored, and the previous section stays in effect.
                if (close != std::string_view::npos) section = std::string(strip(line.substr(1, close - 1)));
                continue;
            }
            std::size_t eq = line.find('=');
            if (eq == std::string_view::npos || section.empty()) continue;
            std::string_view key = strip(line.substr(0, eq));
            if (!key.empty() && !merged.get(section, key)) merged.set(section, key, strip(line.substr(eq + 1)));
        }
    }
    return merged.serialise();
}

FakeMaker::FakeMaker(FakeMakerOptions options) : routes_(std::make_unique<ScriptedRoutes<MakerHost>>()) {
    for (MakerHost host : kBothHosts) {
        ServerOptions server_options;
        // Only the first host can use TLS; the second always serves plain HTTP.
        server_options.tls = host == MakerHost::kFirst && options.first_tls;
        auto server = std::make_unique<FixtureServer>(server_options);
        server->set_default([this, host](const RecordedRequest& request) { return routes_->answer(host, request); });
        // The URL is stored apart from the server, so base_url() and hosts_ini() still work after
        // take_down.
        base_urls_[host] = server->base_url();
        servers_[host] = std::move(server);
    }
}

FakeMaker::~FakeMaker() {
    routes_->release_all();
    servers_.clear();  // joins the listeners' threads while the routes still exist
}

FixtureServer& FakeMaker::server(MakerHost host) {
    auto it = servers_.find(host);
    // Throws once take_down has reset this host's server.
    if (it == servers_.end() || !it->second) throw std::logic_error("fake maker: host taken down");
    return *it->second;
}

std::string FakeMaker::base_url(MakerHost host) const { return base_urls_.at(host); }

std::string FakeMaker::hosts_ini() const {
    return "[hosts]\nmaker_first=" + base_url(MakerHost::kFirst) + "\nmaker_second=" + base_url(MakerHost::kSecond) +
           "\n[tls]\nca_file=" + test_ca_file() + "\n";
}

void FakeMaker::write_hosts_ini(const std::string& run_dir, const std::string& other_ini) const {
    // The other ini comes first, so its values win for keys that both define.
    const std::string text = other_ini.empty() ? hosts_ini() : merge_hosts_ini({other_ini, hosts_ini()});
    if (!write_file_atomic(run_dir + "/hosts.ini", text)) throw std::runtime_error("fake maker: hosts.ini");
    // Reloading makes the program's address lookups pick up the file just written.
    reload_addresses();
}

void FakeMaker::set_file(const std::string& path, const std::string& body_utf8) {
    for (MakerHost host : kBothHosts) set_file(host, path, body_utf8);
}

void FakeMaker::set_file(MakerHost host, const std::string& path, const std::string& body_utf8) {
    script(host, path, {MakerReply{200, body_utf8, {"Content-Type: text/plain"}}});
}

void FakeMaker::script(MakerHost host, const std::string& target, std::vector<MakerReply> replies) {
    routes_->script(host, target, std::move(replies));
}

std::shared_ptr<SiteLatch> FakeMaker::hold(MakerHost host, const std::string& target) { return routes_->hold(host, target); }

void FakeMaker::take_down(MakerHost host) {
    auto it = servers_.find(host);
    if (it == servers_.end() || !it->second) return;
    // The requests are copied before the server is destroyed, so journal() still returns them.
    std::vector<RecordedRequest> kept = it->second->requests();
    routes_->release(host, true);
    it->second.reset();
    // The lock covers only taken_down_journal_; servers_ itself is not locked here.
    std::lock_guard lock(mutex_);
    for (RecordedRequest& r : kept) taken_down_journal_.push_back(MakerRequest{host, std::move(r)});
}

std::vector<MakerRequest> FakeMaker::journal() const {
    std::vector<MakerRequest> all;
    {
        std::lock_guard lock(mutex_);
        all = taken_down_journal_;
    }
    // Requests of live servers are read fresh on each call and added to the saved ones before
    // sorting.
    for (const auto& [host, server] : servers_)
        if (server)
            for (RecordedRequest& r : server->requests()) all.push_back(MakerRequest{host, std::move(r)});
    std::sort(all.begin(), all.end(),
              [](const MakerRequest& a, const MakerRequest& b) { return a.request.sequence < b.request.sequence; });
    return all;
}

// Builds the whole journal only to count it.
std::size_t FakeMaker::journal_size() const { return journal().size(); }

bool FakeMaker::wait_for(std::size_t n, std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    // Polls every 5 ms, and returns true at once when enough requests are already recorded.
    while (journal_size() < n) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Clears both the saved requests of hosts taken down and those of the live servers.
void FakeMaker::clear_journal() {
    {
        std::lock_guard lock(mutex_);
        taken_down_journal_.clear();
    }
    for (auto& entry : servers_)
        if (entry.second) entry.second->clear_requests();
}

}  // namespace fixture
