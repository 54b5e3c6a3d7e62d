#include "automation/tasks/jury_votes.h"
#include "automation/busy_guard.h"
#include "automation/site_request.h"
#include "web/url_parts.h"

#include <atomic>
#include <cstddef>
#include <set>

#include "shell/globals.h"
#include "shell/log_box.h"
#include "web/fields.h"

namespace {

std::atomic<int> g_voting{0};
constexpr std::size_t kMaxVotesPerRun = 50;

SiteAnswer jury_get(const Text& path_and_query) { return main_request(path_and_query); }
SiteAnswer jury_post(const Text& path, const Text& body) { return main_request(path, kSitePost, body); }

// The case id goes into a query and a form body. Site ids are digits and pass unchanged;
// anything else is percent-encoded so a reply cannot add fields (another vote) or break the
// request line.
Text form_escaped(const Text& value) { return percent_encode(value); }

}  // namespace

Text jury_reply_rest_days(const Text& reply) { return text_between(reply, "restDays\":", ","); }
Text jury_reply_case_id(const Text& reply) { return text_between(reply, "id\":", "}"); }

SiteAnswer request_jury_status() {
    SiteAnswer reply = jury_get("/x/credit/jury/jury?jsonp=jsonp");
    g_jury_status_reply.set(reply.body);
    return reply;
}

SiteAnswer request_jury_application() {
    SiteAnswer reply = jury_post("/x/credit/jury/apply", "jsonp=jsonp&csrf=" + g_csrf_token.get());
    g_jury_apply_reply.set(reply.body);
    return reply;
}

void run_jury_votes() {
    BusyGuard voting(g_voting);
    if (!voting.held()) return;
    // The loop runs on the UI thread and only the site's refusal would end it: a site that
    // hands out no case, a case again, or ever new cases must not keep it (and the daily run
    // behind it) going.
    std::set<Text> voted;
    while (voted.size() < kMaxVotesPerRun) {
        const Text case_id =
            jury_reply_case_id(jury_post("/x/credit/jury/caseObtain", "jsonp=jsonp&csrf=" + g_csrf_token.get()).body);
        if (case_id.empty() || !voted.insert(case_id).second) break;
        const Text cid = form_escaped(case_id);
        jury_get("/x/credit/jury/juryCase?jsonp=jsonp&cid=" + cid);
        const SiteAnswer vote = jury_post("/x/credit/jury/vote", "jsonp=jsonp&cid=" + cid +
                                                              "&vote=4&content=&likes=&hates=&attr=1&csrf=" +
                                                              g_csrf_token.get());
        if (!vote.ok()) break;
        append_log_line("[风纪投票] 投票成功，案件ID：" + case_id);
    }
    append_log_line("[风纪投票] 投票异常或已完成");
}
