// The fake site: one fixture server per host kind on 127.0.0.1, scripted replies in the
// site's JSON shapes, a journal of every request across the listeners, and a login page
// that sets the session cookies by script.
//
//   fixture::FakeSite site;                  // http everywhere; {tls = true} for the API hosts
//   ScopedRunDir run;
//   site.write_hosts_ini(run.dir().path());  // every host kind points at the fakes
//   site.script_user_info();                 // the seven user-info replies and the avatar
//   ... run the program's code ...
//   for (const fixture::SiteRequest& r : site.journal()) r.host, r.request.target() ...
//
// Login in a real browser: load site.login_url(); the page sets site.expected_cookie() by
// script (no HttpOnly, no Secure) and then moves to site.login_done_url().
#pragma once
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fixture_server.h"

namespace fixture {

template <typename Host>
class ScriptedRoutes;

enum class SiteHost { kLiveApi, kMainApi, kUserSpace, kPassport, kFiles };

struct SiteReply {
    int status = 200;
    std::string body;                  // UTF-8, sent as it is
    std::vector<std::string> headers;  // "Name: value", e.g. "Set-Cookie: sid=1; Path=/"
    std::string raw = {};              // when set: these bytes in place of a built reply
    bool close = false;                // the connection closed without a byte sent
};

// The ways a request to the site fails in transport, and the request routine's status for each.
struct TransportFailure {
    const char* name;
    SiteReply reply;
    const char* status;  // as the program holds it (GBK)
};
const std::vector<TransportFailure>& transport_failures();

struct SiteRequest {
    SiteHost host;
    RecordedRequest request;
};

// Holds the replies of a route until released; the request is journalled on release.
class SiteLatch {
public:
    // Waits (blocking) until n requests are being held or were held; false on time-out.
    bool wait_arrived(std::size_t n = 1, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    std::size_t arrived() const;
    // Lets every held and later request through.
    void release();
    // Lets later requests through at once; those held now stay held until release().
    void hold_no_more();

private:
    template <typename Host>
    friend class ScriptedRoutes;
    void pass();  // called by the listener's thread
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::size_t arrived_ = 0;
    bool released_ = false;
    bool holding_ = true;
};

struct FakeSiteOptions {
    bool tls = false;          // live API, main API, user space and files over https (test CA)
    int login_delay_ms = 300;  // the login page logs in by itself after this; below 0 only on a click
};

class FakeSite {
public:
    static constexpr const char* kUid = "12345";  // the user id of the user-info fixtures

    explicit FakeSite(FakeSiteOptions options = {});
    ~FakeSite();  // releases every latch, then stops the listeners
    FakeSite(const FakeSite&) = delete;
    FakeSite& operator=(const FakeSite&) = delete;

    FixtureServer& server(SiteHost host);
    std::string base_url(SiteHost host) const;
    // hosts.ini naming every host kind's base and the test CA.
    std::string hosts_ini() const;
    // Writes hosts_ini() as <run_dir>/hosts.ini and makes the program read it again.
    void write_hosts_ini(const std::string& run_dir) const;

    // Replies to any method on the raw target (path and query as sent): one per call, the
    // last repeating. An unscripted target gets 404 with an empty body; all are journalled.
    void script(SiteHost host, const std::string& target, std::vector<SiteReply> replies);
    void script(SiteHost host, const std::string& target, SiteReply reply);
    // Holds the target's replies until the latch is released.
    std::shared_ptr<SiteLatch> hold(SiteHost host, const std::string& target);

    // The seven user-info replies (tests/data/site) for kUid and the avatar at /face.png.
    void script_user_info();
    // The expired-session variant of the live user-info reply (no face, no uid).
    void script_expired_session();
    // tests/data/site/<name> with "{{files}}" replaced by the files listener's base.
    std::string site_fixture(const std::string& name) const;
    // The avatar served at files /face.png: a small PNG made at start.
    const std::string& avatar_png() const { return avatar_png_; }
    std::string avatar_url() const { return base_url(SiteHost::kFiles) + "/face.png"; }

    // The login page on the passport host and the page it moves on to.
    std::string login_url() const { return base_url(SiteHost::kPassport) + "/login"; }
    std::string login_done_url() const { return base_url(SiteHost::kPassport) + "/login/done"; }
    // document.cookie on the done page, and its token (the text after "bili_jct=").
    static std::string expected_cookie();
    static std::string expected_token();

    // Every request of every listener in arrival order (a held one once released).
    std::vector<SiteRequest> journal() const;
    std::size_t journal_size() const;
    void clear_journal();

private:
    void script_login_page();

    FakeSiteOptions options_;
    std::map<SiteHost, std::unique_ptr<FixtureServer>> servers_;
    std::mutex mutex_;
    std::unique_ptr<ScriptedRoutes<SiteHost>> routes_;
    std::string avatar_png_;
};

const char* site_host_name(SiteHost host);

}  // namespace fixture
