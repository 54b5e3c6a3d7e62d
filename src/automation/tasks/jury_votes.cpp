#include "automation/tasks/jury_votes.h"
#include "automation/busy_guard.h"
#include "automation/site_request.h"
#include "web/url_parts.h"

#include <atomic>
#include <cstddef>
#include <set>

#include "common/addresses.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "web/decode.h"
#include "web/fields.h"
#include "web/http_request.h"
#include "web/json_text.h"

namespace {

std::atomic<int> g_voting{0};
constexpr std::size_t kMaxVotesPerRun = 50;

Text jury_request(const Text& path_and_query, int method, const Text& body) {
    return site_request(addresses().main_api + path_and_query, method, body);
}

Text jury_get(const Text& path_and_query) { return jury_request(path_and_query, 0, Text()); }
Text jury_post(const Text& path, const Text& body) { return jury_request(path, 1, body); }

// The case id goes into a query and a form body. Site ids are digits and pass unchanged;
// anything else is percent-encoded so a reply cannot add fields (another vote) or break the
// request line.
Text form_escaped(const Text& value) { return percent_encode(value); }

}  // namespace

Text jury_reply_code(const Text& reply) { return text_between(reply, "code\":", ","); }
Text jury_reply_rest_days(const Text& reply) { return text_between(reply, "restDays\":", ","); }
Text jury_reply_message(const Text& reply) { return json_string_after(reply, "message\":\""); }
Text jury_reply_case_id(const Text& reply) { return text_between(reply, "id\":", "}"); }

Text request_jury_status() {
    const Text reply = jury_get("/x/credit/jury/jury?jsonp=jsonp");
    g_jury_status_reply.set(reply);
    return reply;
}

Text request_jury_application() {
    const Text reply = jury_post("/x/credit/jury/apply", "jsonp=jsonp&csrf=" + g_csrf_token.get());
    g_jury_apply_reply.set(reply);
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
            jury_reply_case_id(jury_post("/x/credit/jury/caseObtain", "jsonp=jsonp&csrf=" + g_csrf_token.get()));
        if (case_id.empty() || !voted.insert(case_id).second) break;
        const Text cid = form_escaped(case_id);
        jury_get("/x/credit/jury/juryCase?jsonp=jsonp&cid=" + cid);
        const Text vote = jury_post("/x/credit/jury/vote", "jsonp=jsonp&cid=" + cid +
                                                              "&vote=4&content=&likes=&hates=&attr=1&csrf=" +
                                                              g_csrf_token.get());
        if (jury_reply_code(vote) != "0") break;
        append_log_line("[风纪投票] 投票成功，案件ID：" + case_id);
    }
    append_log_line("[风纪投票] 投票异常或已完成");
}
