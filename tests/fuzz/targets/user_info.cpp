// The seven user-info replies: every field is shown on one line and is the text between its own
// markers in its own reply as the label shows it (a string read to its first unescaped quote,
// its escapes decoded, controls blanked); every field has its log line however the replies
// look, and a progress is a plain number. The reading of a value is written out here from the
// rules of the site's JSON, not taken from the program.
#include <cstring>
#include <string>
#include <vector>

#include "automation/account/user_info_fields.h"
#include "fuzz_support.h"
#include "json_shown.h"
#include "reference.h"
#include "shell/log_box.h"

namespace {

// Each field: the reply it is read from and its two markers, as the user-info rules list them.
struct FieldRule {
    Text UserInfoReadout::*field;
    int reply;
    const char* left;
    const char* right;
};
const FieldRule kRules[] = {
    {&UserInfoReadout::uname, 1, "uname\":\"", "\""},
    {&UserInfoReadout::sex, 2, "sex\":\"", "\""},
    {&UserInfoReadout::coins, 2, "coins\":", ","},
    {&UserInfoReadout::bcoin_balance, 3, "bcoin_balance\":", ","},
    {&UserInfoReadout::view, 5, "view\":", "}"},
    {&UserInfoReadout::following, 6, "following\":", ","},
    {&UserInfoReadout::follower, 6, "follower\":", "}"},
    {&UserInfoReadout::sign, 2, "sign\":\"", "\""},
    {&UserInfoReadout::notice_data, 4, "data\":\"", "\""},
    {&UserInfoReadout::level, 2, "level\":", ","},
    {&UserInfoReadout::current_exp, 2, "current_exp\":", ","},
    {&UserInfoReadout::next_exp, 2, "next_exp\":", "}"},
    {&UserInfoReadout::email_status, 2, "email_status\":", ","},
    {&UserInfoReadout::tel_status, 2, "tel_status\":", ","},
    {&UserInfoReadout::face, 1, "face\":\"", "\""},
    {&UserInfoReadout::silver, 1, "silver\":", ","},
    {&UserInfoReadout::gold, 1, "gold\":", ","},
    {&UserInfoReadout::achieve, 1, "achieve\":", ","},
    {&UserInfoReadout::user_level, 1, "user_level\":", ","},
    {&UserInfoReadout::user_intimacy, 1, "user_intimacy\":", ","},
    {&UserInfoReadout::user_next_intimacy, 1, "user_next_intimacy\":", ","},
    {&UserInfoReadout::user_level_rank, 1, "user_level_rank\":\"", "\""},
    {&UserInfoReadout::roomid, 7, "roomid\":", ","},
    {&UserInfoReadout::title, 7, "title\":\"", "\""},
};

std::string expected(const std::string& reply, const std::string& left, const std::string& right) {
    return json_shown(right == "\"" ? json_string_after_ref(reply, left) : ref::between(reply, left, right, 1, false));
}

std::size_t lines_of(const Text& log) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = log.find("\r\n", at)) != std::string::npos; at += 2) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_init_app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> p = fuzz_parts(data, size, 8);
    UserInfoReplies replies;
    for (std::size_t i = 1; i <= 7; ++i) replies[i] = p[i];
    log_box().reset_for_tests();
    const std::size_t before = lines_of(log_box().text());
    const UserInfoReadout r = read_user_info_fields(replies, p[0].substr(0, 20));
    for (const FieldRule& rule : kRules) {
        const Text& reply = replies[static_cast<std::size_t>(rule.reply)];
        const Text& field = r.*rule.field;
        for (char c : field) FUZZ_CHECK(!json_shown_control(c));
        if (reply.size() <= (1u << 16)) FUZZ_CHECK(field == expected(reply, rule.left, rule.right));
    }
    // Only a value reading "0" is no membership, also one sent as a string.
    const bool member = expected(replies[1], "vip\":", ",") != "0" || expected(replies[1], "svip\":", ",") != "0";
    FUZZ_CHECK(r.vip == (member ? 1 : 0));
    FUZZ_CHECK(lines_of(log_box().text()) - before >= 22);

    const Text percent = progress_percentage(p[1], p[2]);
    FUZZ_CHECK(!percent.empty() && percent.size() <= 24);
    for (char c : percent) FUZZ_CHECK((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == '+');
    return 0;
}
