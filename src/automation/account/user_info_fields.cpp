#include "automation/account/user_info_fields.h"

#include <charconv>
#include <cmath>

#include "shell/log_box.h"
#include "web/fields.h"
#include "web/json_text.h"

namespace {

enum class Line {
    kValue,    // label + value
    kNone,     // read and kept, no line of its own
    kBound,    // label + bound / not bound
    kExp,      // label + first + " / " + value + ") 进度：" + percentage + "%"
    kUid,      // label + the user id
    kVip,      // the membership line
};

using Field = Text UserInfoReadout::*;

struct FieldStep {
    Field field;
    int reply;
    const char* left;
    const char* right;
    Line line;
    const char* label;
    Field first = nullptr;  // kExp: the numerator read just before
};

const FieldStep kSteps[] = {
    {&UserInfoReadout::uname, 1, "uname\":\"", "\"", Line::kValue, "[用户] 用户昵称："},
    {&UserInfoReadout::sex, 2, "sex\":\"", "\"", Line::kValue, "[用户] 用户性别："},
    {&UserInfoReadout::coins, 2, "coins\":", ",", Line::kValue, "[用户] 硬币余额："},
    {&UserInfoReadout::bcoin_balance, 3, "bcoin_balance\":", ",", Line::kValue, "[用户] B币余额："},
    {&UserInfoReadout::view, 5, "view\":", "}", Line::kValue, "[用户] 播放数量："},
    {&UserInfoReadout::following, 6, "following\":", ",", Line::kValue, "[用户] 关注数量："},
    {&UserInfoReadout::follower, 6, "follower\":", "}", Line::kValue, "[用户] 粉丝数量 ："},
    {&UserInfoReadout::sign, 2, "sign\":\"", "\"", Line::kValue, "[用户] 用户标签："},
    {&UserInfoReadout::notice_data, 4, "data\":\"", "\"", Line::kValue, "[用户] 用户公告："},
    {&UserInfoReadout::level, 2, "level\":", ",", Line::kValue, "[用户] 主站等级： LV "},
    {&UserInfoReadout::current_exp, 2, "current_exp\":", ",", Line::kNone, nullptr},
    {&UserInfoReadout::next_exp, 2, "next_exp\":", "}", Line::kExp, "[用户] 主站经验：(",
     &UserInfoReadout::current_exp},
    {&UserInfoReadout::email_status, 2, "email_status\":", ",", Line::kBound, "[用户] 邮箱状态："},
    {&UserInfoReadout::tel_status, 2, "tel_status\":", ",", Line::kBound, "[用户] 手机状态："},
    {nullptr, 0, nullptr, nullptr, Line::kUid, "[用户] 用户UID："},
    {&UserInfoReadout::face, 1, "face\":\"", "\"", Line::kNone, nullptr},
    {&UserInfoReadout::silver, 1, "silver\":", ",", Line::kValue, "[用户] 银瓜子数："},
    {&UserInfoReadout::gold, 1, "gold\":", ",", Line::kValue, "[用户] 金瓜子数："},
    {nullptr, 1, "vip\":", ",", Line::kVip, nullptr},
    {&UserInfoReadout::achieve, 1, "achieve\":", ",", Line::kValue, "[用户] 成就数值："},
    {&UserInfoReadout::user_level, 1, "user_level\":", ",", Line::kValue, "[用户] 用户等级：UL "},
    {&UserInfoReadout::user_intimacy, 1, "user_intimacy\":", ",", Line::kNone, nullptr},
    {&UserInfoReadout::user_next_intimacy, 1, "user_next_intimacy\":", ",", Line::kExp,
     "[用户] 直播站经验值： （", &UserInfoReadout::user_intimacy},
    {&UserInfoReadout::user_level_rank, 1, "user_level_rank\":\"", "\"", Line::kValue, "[用户] 直播站等级排名："},
    {&UserInfoReadout::roomid, 7, "roomid\":", ",", Line::kValue, "[用户] 直播房间号："},
    {&UserInfoReadout::title, 7, "title\":\"", "\"", Line::kValue, "[用户] 直播间名称："},
};

// A field as the log and the panel show it: a string read to its unescaped end, and every
// value decoded for one line.
Text shown_field(const Text& reply, const char* left, const char* right) {
    const Text raw = Text(right) == "\"" ? json_string_after(reply, left) : text_between(reply, left, right);
    return json_value_text(raw);
}

// The membership flag and its line: a monthly member, else an annual one, else none. Only
// an exact "0" counts as "not a member", so a missing vip field reads as monthly.
int read_membership(const Text& reply) {
    if (shown_field(reply, "vip\":", ",") != "0") {
        append_log_line("[姥爷] 月费，每5分钟 6000 UL经验");
        return 1;
    }
    if (shown_field(reply, "svip\":", ",") != "0") {
        append_log_line("[姥爷] 年费，每5分钟 7500 UL经验");
        return 1;
    }
    append_log_line("[姥爷] 无 - 注意：将无法通过挂机获取直播站经验。");
    return 0;
}

}  // namespace

Text progress_percentage(const Text& numerator, const Text& denominator) {
    const long long a = int_from_text(numerator);
    const long long b = int_from_text(denominator);
    if (b == 0) return "0";
    const double q = static_cast<double>(a) / static_cast<double>(b) * 100.0;
    const double rounded = std::round(q * 100.0) / 100.0;  // std::round: half away from zero
    char buf[40];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::general, 13);
    if (ec != std::errc()) return "0";
    return Text(buf, end);
}

UserInfoReadout read_user_info_fields(const UserInfoReplies& replies, const Text& uid) {
    UserInfoReadout r;
    static_cast<UserProfile&>(r) = g_user_profile.get();  // each field is replaced as it is read
    for (const FieldStep& s : kSteps) {
        if (s.line == Line::kUid) {
            append_log_line(s.label + json_value_text(uid));
            continue;
        }
        const Text& reply = replies[static_cast<std::size_t>(s.reply)];
        if (s.line == Line::kVip) {
            r.vip = read_membership(reply);
            g_user_profile.set(r);
            continue;
        }
        Text value = shown_field(reply, s.left, s.right);
        r.*s.field = value;
        g_user_profile.set(r);  // the follower count is sliced off: it has no place there
        switch (s.line) {
        case Line::kValue:
            append_log_line(s.label + value);
            break;
        case Line::kBound:
            append_log_line(s.label + Text(value == "1" ? "已绑定" : "未绑定"));
            break;
        case Line::kExp:
            append_log_line(s.label + r.*s.first + " / " + value + ") 进度：" +
                            progress_percentage(r.*s.first, value) + "%");
            break;
        default:
            break;
        }
    }
    return r;
}
