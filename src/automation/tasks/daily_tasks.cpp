#include "automation/tasks/daily_tasks.h"
#include "automation/busy_guard.h"
#include "automation/site_request.h"

#include <vector>

#include "common/addresses.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "web/fields.h"
#include "web/json_text.h"
#include "web/wininet_request.h"

namespace {

const char* const kAlreadySigned = "1011040";

struct CodeLine {
    const char* code;
    const char* line;
    // The code also stands for refusals whose reason only the reply's message gives: with a
    // message, this and the message in place of the line.
    const char* reason = nullptr;
};

// The line for the reply's code when it is known, or the fallback with the code received
// (the routine's error text when no reply came).
Text line_for_reply(const SiteAnswer& reply, const std::vector<CodeLine>& known, const char* fallback) {
    if (reply.replied)
        for (const CodeLine& c : known) {
            if (reply.code != c.code) continue;
            if (c.reason && !reply.message.empty()) return c.reason + reply.message;
            return c.line;
        }
    return fallback + reply.code_or_failure();
}

struct BagRequest {
    const char* path;
    const char* unavailable_line;
    const char* receiving_line;
};

const BagRequest kBagRequests[] = {
    {"/gift/v2/live/receive_daily_bag", "V1 礼包不可用或已领取（receive_daily_bag）",
     "V1 正在领取礼包中（receive_daily_bag）"},
    {"/xlive/app-room/v1/gift/daily_bag", "V2 礼包不可用或已领取（daily_bag）", "V2 正在领取礼包中（daily_bag）"},
};

void receive_one_bag(const BagRequest& request) {
    const SiteAnswer reply = live_request(request.path);
    const Text status = text_between(reply.body, "bag_status\":", ",");
    if (reply.replied && status == "2") {
        append_log_line(request.unavailable_line);
    } else if (reply.replied && status == "1") {
        append_log_line(request.receiving_line);
        for (const Text& name : json_strings_after(reply.body, "bag_name\":\"", true))
            append_log_line("领取完成：" + json_value_text(name));
        append_log_line("礼包领取完毕");
    } else {
        append_log_line("ERROR bag_status 值应为1/2 当前值为：" + reply.field_or_failure(status));
    }
}

}  // namespace

void exchange_silver_to_coin() {
    const SiteAnswer reply =
        live_request("/pay/v1/Exchange/silver2coin", kSitePost, "platform=pc&csrf_token=" + g_csrf_token.get());
    append_log_line(line_for_reply(reply,
                                  {{"0", "今日银瓜子换硬币完成！银瓜子-400 硬币+1"},
                                   {"403", "今日银瓜子换硬币已达上限", "银瓜子换硬币未完成："},
                                   {"65530", "ERROR silver2coin出错"}},
                                  "ERROR Code值应为0/403/65530 当前code:"));
}

void receive_daily_bag() {
    for (const BagRequest& request : kBagRequests) receive_one_bag(request);
}

bool visit_main_site() {
    WininetRequest options;
    options.cookie_text = &g_session_cookie;
    // What the page says does not matter, only that the site answered.
    return !http_request_wininet(addresses().user_space, options).empty();
}

void report_main_site_visit(const char* done_line) {
    append_log_line(visit_main_site() ? done_line : "ERROR 主站签到出错");
}

void sign_in_live_site() {
    const SiteAnswer reply = live_request("/sign/doSign");
    g_sign_in_reply.set(reply.body);
    const Text text = json_string_after(reply.body, "text\":\"");
    g_sign_in_text.set(text);
    if (reply.server_failed() || reply.body.empty()) append_log_line("ERROR 直播站签到出错");
    else if (!text.empty()) append_log_line("直播站签到完成 - " + json_value_text(text));
    // Only the site's own "already signed" refusal, or a reply that says nothing, is taken as
    // done for today; any other refusal says why.
    else if (reply.ok() || reply.code == kAlreadySigned || reply.message.empty()) append_log_line("直播站今日已签到过了");
    else append_log_line("直播站签到未完成：" + reply.message);
}

void receive_double_watch_award() {
    BusyGuard busy(g_double_watch_busy);
    if (!busy.held()) {
        append_log_line("[冲突] 发现线程冲突：双端奖励");
        return;
    }
    const Text token = g_csrf_token.get();
    const SiteAnswer reply = live_request("/activity/v1/task/receive_award", kSitePost,
                                    "task_id=double_watch_task&csrf_token=" + token + "&csrf=" + token);
    append_log_line(line_for_reply(
        reply,
        {{"0", "今日双端奖励领取完成！奖励：700银瓜子 | 20点粉丝勋章亲密度（发给当前佩戴勋章）| 1000友爱金"},
         {"-400", "双端奖励已经领取过了。内容：700银瓜子 | 20点粉丝勋章亲密度（发给当前佩戴勋章）| 1000友爱金",
          "双端奖励未领取："},
         {"65530", "ERROR 双端奖励领取出错"}},
        "ERROR Code值应为0/-400/65530 当前code:"));
}

void receive_double_watch_award_thread() { receive_double_watch_award(); }

void on_function_centre_silver_box_clicked(FunctionCentreWindow&) {
    // Whatever came back, unread; its escapes shown as the characters they stand for.
    append_log_line(json_value_text(live_request("/mobile/freeSilverAward").body));
}
