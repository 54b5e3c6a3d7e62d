/*
 * Runs the fake site: five FixtureServer listeners, one per SiteHost, each passing every request
 * to one shared ScriptedRoutes table keyed by host and target, plus helpers that fill that table
 * from fixture files, a generated login page and fixed cookies. SiteLatch is the gate a held route
 * blocks on from a listener thread. The journal is rebuilt on each call from the listeners' own
 * records and ordered by their sequence numbers. routes_ must exist before any listener starts and
 * must outlive all of them, and the constructor and destructor keep that by their order of steps.
 */
#include "fakes/fake_site.h"
#include "fakes/scripted_routes.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

#include "common/addresses.h"
#include "common/ini.h"

namespace fixture {
namespace {

const SiteHost kAllHosts[] = {SiteHost::kLiveApi, SiteHost::kMainApi, SiteHost::kUserSpace, SiteHost::kPassport,
                              SiteHost::kFiles};

// Both values go into the login page's cookies and into expected_cookie() and expected_token(), so
// what a browser stores and what a test expects come from one place.
const char* const kSessData = "fakesess0a1b2c3d";
const char* const kCsrfToken = "0123456789abcdef0123456789abcdef";


// A 16 x 16 picture: blue with a white diagonal.
std::string make_avatar_png() {
    QFile file(QStringLiteral(LANZHOU_TEST_DATA "/site/avatar.png"));
    // Throws rather than returning an empty avatar, so a missing data file makes the FakeSite
    // constructor fail at once.
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("fake site: avatar PNG");
    return file.readAll().toStdString();
}

std::string replace_all_of(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

}  // namespace

const char* site_host_name(SiteHost host) {
    switch (host) {
    case SiteHost::kLiveApi: return "live_api";
    case SiteHost::kMainApi: return "main_api";
    case SiteHost::kUserSpace: return "user_space";
    case SiteHost::kPassport: return "passport";
    case SiteHost::kFiles: return "files";
    }
    return "?";
}

bool SiteLatch::wait_arrived(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return arrived_ >= n; });
}

std::size_t SiteLatch::arrived() const {
    std::lock_guard lock(mutex_);
    return arrived_;
}

void SiteLatch::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

void SiteLatch::hold_no_more() {
    std::lock_guard lock(mutex_);
    // pass() waits on released_, not on holding_, so callers already blocked keep waiting; only
    // calls that arrive after this skip the wait.
    holding_ = false;
}

void SiteLatch::pass() {
    std::unique_lock lock(mutex_);
    // The count goes up and wait_arrived() is woken before blocking, so a test can see the request
    // as held while its listener thread sleeps here.
    ++arrived_;
    changed_.notify_all();
    if (holding_) changed_.wait(lock, [&] { return released_; });
}

// routes_ is built in the initializer list, before the loop starts listeners whose default
// handlers call routes_->answer on their own threads; the avatar is loaded there too and throws if
// missing.
FakeSite::FakeSite(FakeSiteOptions options)
    : options_(options), routes_(std::make_unique<ScriptedRoutes<SiteHost>>()), avatar_png_(make_avatar_png()) {
    for (SiteHost host : kAllHosts) {
        ServerOptions server_options;
        server_options.tls = options_.tls && host != SiteHost::kPassport;  // the browser reads no CA file
        auto server = std::make_unique<FixtureServer>(server_options);
        // Every target goes to the default handler, so ScriptedRoutes alone decides the replies;
        // nothing is registered through FixtureServer::on.
        server->set_default([this, host](const RecordedRequest& request) { return routes_->answer(host, request); });
        servers_[host] = std::move(server);
    }
    script_login_page();
}

// Each entry pairs a reply that breaks the exchange with the status text the program's request
// routine should report for it. The mid-reply case sends a head that promises Content-Length 400
// and a body far shorter than that, so the reader reaches the end early.
const std::vector<TransportFailure>& transport_failures() {
    // Bytes no server sends as a status line, fixed so that every run sees the same ones.
    static const std::string noise = [] {
        std::string bytes;
        // A fixed seed and a fixed shift sequence give the same 512 bytes in every run.
        unsigned state = 2463534242u;
        for (int i = 0; i < 512; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            bytes.push_back(static_cast<char>(state & 0xFF));
        }
        bytes[0] = '\x8F';
        return bytes;
    }();
    static const std::vector<TransportFailure> failures = {
        {"connection closed at once", SiteReply{200, "", {}, "", true}, "712 服务器未响应!"},
        {"connection closed mid-reply",
         SiteReply{200, "", {}, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n"
                                "{\"code\":0,\"message\":\"0\",\"data\":{\"uid\":12345,\"face\":\"http://x/"},
         "713 读取数据失败!"},
        {"HTTP 500", SiteReply{500, "", {}}, "500 Internal Server Error"},
        {"random bytes", SiteReply{200, "", {}, noise}, "712 服务器未响应!"},
    };
    return failures;
}

// Reason phrase for a status; any code not listed, such as 403, gets the generic "Status".
std::string reason_of(int status) {
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

FakeSite::~FakeSite() {
    // Releasing first matters: a listener thread blocked in SiteLatch::pass() waits only for
    // release and never checks for a stop, so the listeners' destructors would join it forever.
    routes_->release_all();
    servers_.clear();  // joins the listeners' threads while the routes still exist
}

FixtureServer& FakeSite::server(SiteHost host) { return *servers_.at(host); }

std::string FakeSite::base_url(SiteHost host) const { return servers_.at(host)->base_url(); }

std::string FakeSite::hosts_ini() const {
    // Names four host kinds; the files base is not listed and reaches the program only inside
    // fixtures, through the "{{files}}" substitution in site_fixture().
    return "[hosts]\nlive_api=" + base_url(SiteHost::kLiveApi) + "\nmain_api=" + base_url(SiteHost::kMainApi) +
           "\nuser_space=" + base_url(SiteHost::kUserSpace) + "\npassport=" + base_url(SiteHost::kPassport) +
           "\n[tls]\nca_file=" + test_ca_file() + "\n";
}

void FakeSite::write_hosts_ini(const std::string& run_dir) const {
    // Throws if the file can't be written; reload_addresses() runs only after a write that
    // succeeded.
    if (!write_file_atomic(run_dir + "/hosts.ini", hosts_ini())) throw std::runtime_error("fake site: hosts.ini");
    reload_addresses();
}

void FakeSite::script(SiteHost host, const std::string& target, std::vector<SiteReply> replies) {
    routes_->script(host, target, std::move(replies));
}

void FakeSite::script(SiteHost host, const std::string& target, SiteReply reply) {
    script(host, target, std::vector<SiteReply>{std::move(reply)});
}

std::shared_ptr<SiteLatch> FakeSite::hold(SiteHost host, const std::string& target) { return routes_->hold(host, target); }

std::string FakeSite::site_fixture(const std::string& name) const {
    std::string text;
    if (!read_file_bytes(std::string(LANZHOU_TEST_DATA) + "/site/" + name, text))
        throw std::runtime_error("fake site: missing fixture " + name);
    return replace_all_of(text, "{{files}}", base_url(SiteHost::kFiles));
}

void FakeSite::script_user_info() {
    const std::string json = "Content-Type: application/json; charset=utf-8";
    // Targets carry their query string because routes match the raw target: with kUid "12345" the
    // notice route is "/x/space/notice?mid=12345".
    const std::string uid = kUid;
    struct Entry {
        SiteHost host;
        std::string target;
        const char* file;
    };
    const Entry entries[] = {
        {SiteHost::kLiveApi, "/xlive/web-ucenter/user/get_user_info", "live_user_info.json"},
        {SiteHost::kMainApi, "/x/space/myinfo", "space_myinfo.json"},
        {SiteHost::kMainApi, "/x/web-interface/nav", "nav.json"},
        {SiteHost::kMainApi, "/x/space/notice?mid=" + uid, "space_notice.json"},
        {SiteHost::kMainApi, "/x/space/upstat?mid=" + uid, "space_upstat.json"},
        {SiteHost::kMainApi, "/x/relation/stat?vmid=" + uid, "relation_stat.json"},
        {SiteHost::kLiveApi, "/room/v1/Room/getRoomInfoOld?mid=" + uid, "room_info_old.json"},
    };
    for (const Entry& e : entries) script(e.host, e.target, SiteReply{200, site_fixture(e.file), {json}});
    script(SiteHost::kFiles, "/face.png", SiteReply{200, avatar_png_, {"Content-Type: image/png"}});
}

void FakeSite::script_expired_session() {
    // Scripts the same live target that script_user_info() uses, this time with the
    // expired-session fixture.
    script(SiteHost::kLiveApi, "/xlive/web-ucenter/user/get_user_info",
           SiteReply{200, site_fixture("live_user_info_expired.json"), {"Content-Type: application/json; charset=utf-8"}});
}

std::string FakeSite::expected_cookie() { return std::string("SESSDATA=") + kSessData + "; bili_jct=" + kCsrfToken; }

std::string FakeSite::expected_token() { return kCsrfToken; }

// A delay of 0 or more adds a timer call, e.g. 300 gives "setTimeout(logIn, 300);"; a negative
// delay leaves it out, so only the button logs in.
void FakeSite::script_login_page() {
    // Cookies set by script, without HttpOnly or Secure, so that document.cookie sees them;
    // then a move to another page of the same host, which changes the address.
    const std::string auto_login = options_.login_delay_ms >= 0
                                       ? "setTimeout(logIn, " + std::to_string(options_.login_delay_ms) + ");\n"
                                       : std::string();
    // The done flag lets logIn() run its body once, so the timer and a click together still set
    // the cookies and move on only one time.
    const std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Log in</title></head>\n<body>\n"
        "<button id=\"login\" onclick=\"logIn()\">Log in</button>\n<script>\n"
        "var done = false;\n"
        "function logIn() {\n"
        "  if (done) return;\n"
        "  done = true;\n"
        "  document.cookie = \"SESSDATA=" + std::string(kSessData) + "; path=/\";\n"
        "  document.cookie = \"bili_jct=" + std::string(kCsrfToken) + "; path=/\";\n"
        "  location.href = \"/login/done\";\n"
        "}\n" + auto_login + "</script>\n</body></html>\n";
    const std::string html = "Content-Type: text/html; charset=utf-8";
    script(SiteHost::kPassport, "/login", SiteReply{200, page, {html}});
    script(SiteHost::kPassport, "/login/done",
           SiteReply{200, "<!DOCTYPE html>\n<html><head><title>Logged in</title></head><body>Logged in</body></html>\n",
                     {html}});
}

// Copies each listener's records and moves them out of that copy; map order groups them by host,
// so sorting by the process-wide sequence restores arrival order across listeners. A held request
// gets its sequence only after its handler returns, which places it by its release time.
std::vector<SiteRequest> FakeSite::journal() const {
    std::vector<SiteRequest> all;
    for (const auto& [host, server] : servers_)
        for (RecordedRequest& r : server->requests()) all.push_back(SiteRequest{host, std::move(r)});
    std::sort(all.begin(), all.end(),
              [](const SiteRequest& a, const SiteRequest& b) { return a.request.sequence < b.request.sequence; });
    return all;
}

std::size_t FakeSite::journal_size() const {
    std::size_t n = 0;
    for (const auto& entry : servers_) n += entry.second->request_count();
    return n;
}

void FakeSite::clear_journal() {
    for (auto& entry : servers_) entry.second->clear_requests();
}

}  // namespace fixture
