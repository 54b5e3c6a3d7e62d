// The whole program started in a process of its own with every start-up switch on, against
// the fake site, the fake maker and the fake gift server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "automation/account/session.h"
#include "common/ini.h"
#include "common/settings_file.h"
#include "fakes/fake_gift_server.h"
#include "fakes/fake_maker.h"
#include "fakes/fake_site.h"
#include "platform/codepage.h"
#include "shell/globals.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using fixture::MakerHost;
using fixture::SiteHost;

namespace {
// The session saved before the start. Every site request except those to the files host must carry
// it at the start of its Cookie header; "tok" is the token saved with it.
const char* const kCookie = "SESSDATA=s1; bili_jct=tok";

// The probe's state file: "key=value" lines, then "log:" and the log text.
struct ProbeState {
    // One entry per "key=value" line before the "log:" marker. A repeated key keeps its last
    // value, and the checks below read a missing key as "" because operator[] inserts an empty
    // string.
    std::map<std::string, std::string> values;
    // Every log line after the first, converted from GBK to UTF-8, with its leading "[M-D
    // hh:mm:ss]  " stamp removed.
    std::vector<std::string> log_lines;  // unstamped, UTF-8
};

// Returns false only when the file cannot be read or has no "log:\n" marker. Each line before the
// marker is split at its first '=', so "a=b=c" gives key "a" and value "b=c"; a line without '='
// is skipped.
bool read_state(const std::string& path, ProbeState& state) {
    std::string bytes;
    if (!read_file_bytes(path, bytes)) return false;
    const std::size_t log_at = bytes.find("log:\n");
    if (log_at == std::string::npos) return false;
    std::size_t begin = 0;
    while (begin < log_at) {
        // This find never returns npos, because the marker itself ends in a newline that lies
        // after begin.
        std::size_t end = bytes.find('\n', begin);
        const std::string line = bytes.substr(begin, end - begin);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) state.values[line.substr(0, eq)] = line.substr(eq + 1);
        begin = end + 1;
    }
    // The five bytes of "log:\n" are skipped. The rest is GBK and is converted so that the regex
    // and the u8 literals compare in one encoding.
    const std::string log = gbk_to_utf8(bytes.substr(log_at + 5));
    // Matches a stamp at the start of the line, e.g. "[3-7  14:05:09]  text" leaves "text" as the
    // suffix.
    const std::regex stamp(R"(^\[\d{1,2}-\d{1,2}  \d\d:\d\d:\d\d\]  )");
    std::size_t at = log.find("\r\n") + 2;  // after the design line
    while (at < log.size()) {
        std::size_t end = log.find("\r\n", at);
        // A last line without a closing "\r\n" runs to the end of the text.
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(at, end - at);
        std::smatch m;
        EXPECT_TRUE(std::regex_search(line, m, stamp)) << line;
        // A line without a stamp fails the test but is still kept whole, so the checks below can
        // still find it.
        state.log_lines.push_back(m.empty() ? line : m.suffix().str());
        at = end + 2;
    }
    return true;
}

// Each of wanted, in this order, among seen (other entries may stand between them).
template <typename T>
::testing::AssertionResult in_order(const std::vector<T>& seen, const std::vector<T>& wanted) {
    // Each search starts just past the previous match, so one seen entry never serves twice. With
    // seen {a,x,b,a}, the wanted lists {a,b} and {b,a} both pass, but {b,b} fails.
    auto from = seen.begin();
    for (const T& w : wanted) {
        from = std::find(from, seen.end(), w);
        if (from == seen.end()) return ::testing::AssertionFailure() << "missing or out of order: " << w;
        ++from;
    }
    return ::testing::AssertionSuccess();
}
}  // namespace

// Runs the startup_probe binary with the silent-run, auto-update, auto-gift, auto-login and
// daily-bag switches all set to "1" and a saved session. The test then checks three things: the
// probe's log lines, the order of the requests the fakes recorded, and the window state the probe
// wrote.
TEST(StartupEndToEnd, EverySwitchOnInAProcessOfItsOwn) {
    fixture::FakeSite site;
    site.script_user_info();
    fixture::FakeMaker maker;
    fixture::FakeGiftServer gift;
    // set_file serves each file from both maker hosts. The version line's "1.5.0" is the same
    // version the log must report as current.
    maker.set_file(fixture::kBroadcastFile, u8"广播");
    maker.set_file(fixture::kNoticeFile, "%E4%BB%8A%E6%97%A5%E5%85%AC%E5%91%8A");  // 今日公告
    maker.set_file(fixture::kVersionFile, "1.5.0|10013|http://127.0.0.1:1/x.exe|notes|0");
    maker.set_file(fixture::kForceUpdateFile, "");
    maker.set_file(fixture::kGiftServerFile, gift.address_file());

    ScopedRunDir run;
    TempDir config;
    ScopedEnv config_home("XDG_CONFIG_HOME", config.path().c_str());
    // The site's hosts.ini text comes first in the merge, so its values win for any key that both
    // texts define.
    maker.write_hosts_ini(run.dir().path(), site.hosts_ini());
    // The session reaches the child process only through the saved settings file; the copy in this
    // process is emptied once it is saved.
    replace_session(kCookie, "tok");
    save_session();
    replace_session("", "");
    for (const auto& [section, key] : {std::pair{"tools", "silencerun"}, {"tools", "autoupdate"},
                                       {"tools", "autogift"}, {"General", "autologin"}, {"tools", "dailybag"}})
        ASSERT_TRUE(write_setting(section, key, "1"));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANZHOU_RUN_DIR", QString::fromStdString(run.dir().path()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    // The probe's own output appears in the test's output, which helps when it fails.
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    // The probe lives beside the test binary and writes startup_state.txt into the run directory,
    // which is read below.
    program.start(QCoreApplication::applicationDirPath() + "/startup_probe", {});
    ASSERT_TRUE(program.waitForStarted(30000));
    ASSERT_TRUE(program.waitForFinished(150000)) << "the start-up did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    ProbeState state;
    ASSERT_TRUE(read_state(run.file("startup_state.txt"), state));

    // The log: the sequence's own lines and those of the steps it runs, in its order, and
    // the elapsed time last.
    const std::vector<std::string>& log = state.log_lines;
    // At least the six fixed opening lines plus the two closing lines checked further down.
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 6),
              (std::vector<std::string>{u8"当前版本：1.5.0", u8"带*号的功能暂不可用，请等待后期更新添加",
                                        u8"正在从云端获取数据...", u8"检测到配置文件，正在自动读取",
                                        u8"自动登录功能已启用", u8"正在获取用户详细信息..."}));
    EXPECT_TRUE(in_order(log, {u8"[用户] 用户基本信息获取完毕...",
                               u8"[信息] 每日礼包已加入线程中，现在执行一次，之后将在每日0点自动执行",
                               u8"[抽奖线程] 正在寻找礼物服务器中...", u8"[抽奖线程] 二次验证完毕，礼物抽奖已加入线程",
                               u8"[ 公 告 ] 今日公告", u8"[版本检测] 当前版本最新"}));
    EXPECT_EQ(log[log.size() - 2], u8"[版本检测] 当前版本最新");
    // The elapsed time has two digits, a dot and three digits, e.g. "03.456秒".
    EXPECT_TRUE(std::regex_match(log.back(), std::regex(u8R"(\[启动完成\] 共耗时：\d\d\.\d\d\d秒)"))) << log.back();

    // The requests: the broadcast, the refresh with the saved session, the daily bag, the gift
    // server's address, the notice and the version check.
    std::vector<std::pair<std::uint64_t, std::string>> all;
    // Each request is keyed by its sequence number, so that sorting merges the maker's and the
    // site's journals into one list.
    for (const auto& r : maker.journal())
        all.emplace_back(r.request.sequence, std::string(fixture::maker_host_name(r.host)) + " " + r.request.target());
    for (const auto& r : site.journal()) {
        all.emplace_back(r.request.sequence, "site " + r.request.target());
        // The files host is exempt from the Cookie check; every other site host must show the
        // saved session.
        if (r.host != SiteHost::kFiles) {  // the avatar is fetched without the session
            EXPECT_EQ(r.request.header("Cookie").rfind(kCookie, 0), 0u) << r.request.target();
        }
    }
    // Pairs sort by sequence first; the text only decides a tie.
    std::sort(all.begin(), all.end());
    std::vector<std::string> requests;
    for (auto& [sequence, text] : all) requests.push_back(text);
    const auto maker_request = [](MakerHost host, const char* path) {
        return std::string(fixture::maker_host_name(host)) + " " + path;
    };
    ASSERT_FALSE(requests.empty());
    // The broadcast must come before everything else, including the refresh with the saved
    // session.
    EXPECT_EQ(requests.front(), maker_request(MakerHost::kSecond, fixture::kBroadcastFile));
    EXPECT_TRUE(in_order(requests, {maker_request(MakerHost::kSecond, fixture::kBroadcastFile),
                                    std::string("site /xlive/web-ucenter/user/get_user_info"),
                                    std::string("site /gift/v2/live/receive_daily_bag"),
                                    maker_request(MakerHost::kFirst, fixture::kGiftServerFile),
                                    maker_request(MakerHost::kFirst, fixture::kNoticeFile),
                                    maker_request(MakerHost::kFirst, fixture::kForceUpdateFile),
                                    maker_request(MakerHost::kFirst, fixture::kVersionFile)}));
    // The version check is the last request of the start-up.
    EXPECT_EQ(requests.back(), maker_request(MakerHost::kFirst, fixture::kVersionFile));
    // The fake gift server must have accepted exactly two connections.
    EXPECT_EQ(gift.accepted(), 2u);

    // The window: the main page, hidden in the tray twice, never animated open; the switches.
    EXPECT_EQ(state.values["page"], "4");
    EXPECT_EQ(state.values["visible"], "0");
    EXPECT_EQ(state.values["tray_puts"], "2");
    EXPECT_EQ(gbk_to_utf8(state.values["tray_tip"]), u8"岚舟助手");
    EXPECT_EQ(state.values["animations"], "");
    EXPECT_EQ(state.values["auto_update"], "1");
    EXPECT_EQ(state.values["auto_login"], "1");
    EXPECT_EQ(state.values["started"], "");
}
