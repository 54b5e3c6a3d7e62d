// The fake site itself: what the end-to-end tests rely on.
#include <gtest/gtest.h>

#include "common/addresses.h"
#include "fakes/fake_site.h"
#include "support/temp_dir.h"
#include "web/http_file_reader.h"

using fixture::FakeSite;
using fixture::SiteHost;
using fixture::SiteReply;

TEST(FakeSite, HostsScriptsJournalAndLoginPage) {
    ScopedRunDir run;
    FakeSite site;
    site.write_hosts_ini(run.dir().path());
    // After write_hosts_ini, each program address equals the fake site's base URL for that host.
    EXPECT_EQ(addresses().live_api, site.base_url(SiteHost::kLiveApi));
    EXPECT_EQ(addresses().main_api, site.base_url(SiteHost::kMainApi));
    EXPECT_EQ(addresses().user_space, site.base_url(SiteHost::kUserSpace));
    EXPECT_EQ(addresses().login_page(), site.login_url());
    EXPECT_FALSE(addresses().ca_file.empty());

    // Scripted replies are served in order; once the list runs out, the last one repeats.
    site.script(SiteHost::kUserSpace, "/", {SiteReply{200, "first", {}}, SiteReply{500, "again", {}}});
    EXPECT_EQ(read_http_file(site.base_url(SiteHost::kUserSpace) + "/"), "first");
    EXPECT_EQ(read_http_file(site.base_url(SiteHost::kUserSpace) + "/"), "again");
    EXPECT_EQ(read_http_file(site.base_url(SiteHost::kUserSpace) + "/"), "again");  // the last one repeats
    // An unscripted route gives an empty body.
    EXPECT_EQ(read_http_file(site.base_url(SiteHost::kMainApi) + "/x/unknown?a=%41"), "");

    const std::string page = read_http_file(site.login_url());
    const std::size_t sess = page.find("document.cookie = \"SESSDATA=");
    const std::size_t token = page.find("document.cookie = \"bili_jct=" + FakeSite::expected_token() + "; path=/\"");
    ASSERT_NE(sess, std::string::npos);
    ASSERT_NE(token, std::string::npos);
    // A session cookie followed by the token cookie lets the token be cut from the end of the
    // cookie text, as the next check shows.
    EXPECT_LT(sess, token);  // bili_jct last, so the token is the cookie text's tail
    EXPECT_EQ(page.find("HttpOnly"), std::string::npos);
    EXPECT_NE(page.find("location.href = \"/login/done\""), std::string::npos);
    EXPECT_EQ(FakeSite::expected_cookie().substr(FakeSite::expected_cookie().rfind("bili_jct=") + 9),
              FakeSite::expected_token());

    auto journal = site.journal();
    // Five requests: three to user space, one to the main API and the login page.
    ASSERT_EQ(journal.size(), 5u);
    EXPECT_EQ(journal[3].host, SiteHost::kMainApi);
    // The journal keeps the target exactly as sent, with "%41" not decoded.
    EXPECT_EQ(journal[3].request.target(), "/x/unknown?a=%41");  // raw, as sent
    EXPECT_EQ(journal[4].host, SiteHost::kPassport);
    EXPECT_EQ(journal[4].request.target(), "/login");
}
