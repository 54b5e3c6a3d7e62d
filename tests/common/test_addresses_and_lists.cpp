/*
 * Tests two small pieces: parsing of the address table, and RowList's 1-based access.
 * parse_addresses starts from built-in defaults, and hosts-file values override a key only when
 * they form a base URL; each rejected value is recorded with its key and reason. The RowList tests
 * run in death-test children so that the fatal handler's exit code can be checked, including the
 * quieter path once the program is marked as ending.
 */
#include <gtest/gtest.h>

#include "common/addresses.h"
#include "common/fatal.h"
#include "common/row_list.h"
#include "support/temp_dir.h"

TEST(Addresses, DefaultsAreTheSitesPublicHostsOverHttps) {
    // Empty input yields the built-in defaults, which are all https except maker_second, with no
    // CA file.
    Addresses a = parse_addresses("");
    for (const Text* host : {&a.live_api, &a.main_api, &a.user_space, &a.passport})
        EXPECT_EQ(host->rfind("https://", 0), 0u) << *host;
    EXPECT_EQ(a.login_page(), a.passport + "/login");
    EXPECT_EQ(a.maker_first.rfind("https://", 0), 0u);
    EXPECT_EQ(a.maker_second.rfind("http://", 0), 0u);
    EXPECT_TRUE(a.ca_file.empty());
}

TEST(Addresses, HostsFileOverridesAndSkipsWhatItCannotUse) {
    ScopedRunDir run;
    Addresses a = parse_addresses(
        "[hosts]\r\n"
        "live_api = http://127.0.0.1:8080/\r\n"   // trailing slash dropped
        "main_api=ftp://example\r\n"              // not http(s): default kept
        "passport=https://127.0.0.1:9443/login\r\n" // a path is not a base URL: default kept
        "maker_first=127.0.0.1:39811\r\n"           // no scheme
        "maker_second=http://a b\r\n"
        "user_space=https://\r\n"
        "no equals sign here\r\n"
        "colour=blue\r\n"
        "survey_page=http://127.0.0.1:1/survey?x=1\r\n"
        "[tls]\r\nca_file=ca.pem\r\n");
    // Spaces around "=" are trimmed and the trailing slash is removed.
    EXPECT_EQ(a.live_api, "http://127.0.0.1:8080");
    EXPECT_EQ(a.main_api, Addresses{}.main_api);
    EXPECT_EQ(a.passport, Addresses{}.passport);
    EXPECT_EQ(a.survey_page, "http://127.0.0.1:1/survey?x=1");
    // A relative ca_file is resolved inside the run directory.
    EXPECT_EQ(a.ca_file, run.file("ca.pem"));
    // Each value not taken is named with its reason, for the start-up to report.
    std::vector<std::pair<std::string, Text>> refused;
    for (const RefusedAddress& r : a.refused) refused.emplace_back(r.key, r.reason);
    // Unknown keys such as colour, and lines without "=", are ignored without producing an entry.
    EXPECT_EQ(refused, (std::vector<std::pair<std::string, Text>>{
                           {"main_api", "不以http://或https://开头"},
                           {"user_space", "缺少主机名"},
                           {"passport", "带有路径，只应写到主机名和端口"},
                           {"maker_first", "不以http://或https://开头"},
                           {"maker_second", "含有空白、?或#"}}));
    EXPECT_EQ(a.maker_first, Addresses{}.maker_first);
    // A value without a scheme is refused even in an LF-only file.
    EXPECT_TRUE(parse_addresses("[hosts]\nsurvey_page=survey.example/x\n").refused.size() == 1);
}

TEST(Addresses, ReadFromTheRunDirectory) {
    ScopedRunDir run;
    run.dir().write("hosts.ini", "[hosts]\nuser_space=http://127.0.0.1:7000\n");
    // reload_addresses re-reads hosts.ini so that addresses() reflects the file just written.
    reload_addresses();
    EXPECT_EQ(addresses().user_space, "http://127.0.0.1:7000");
}

TEST(RowList, CountsFromOneAndRaisesTheFatalErrorOutside) {
    RowList list;
    list.append("a");
    list.append("b");
    EXPECT_EQ(list.at(1), "a");
    EXPECT_EQ(list.at(2), "b");
    // The handler exits with 40 plus its code, proving it was called with kFatalIndexOutOfRange
    // for row 3 of a two-row list.
    EXPECT_EXIT(
        {
            set_fatal_handler([](int code, const Text&) { std::_Exit(40 + code); });
            (void)list.at(3);
        },
        ::testing::ExitedWithCode(40 + kFatalIndexOutOfRange), "");
    // Index 0 is also out of range; with no handler set in this child, the process exits with the
    // code itself.
    EXPECT_EXIT((void)list.at(0), ::testing::ExitedWithCode(kFatalIndexOutOfRange), "");
}

// After mark_program_ending the installed handler is bypassed: the exit code is
// kFatalIndexOutOfRange, not the handler's 99.
TEST(RowList, AFatalErrorWhileEndingEndsQuietly) {
    EXPECT_EXIT(
        {
            set_fatal_handler([](int, const Text&) { std::_Exit(99); });  // would report and restart
            mark_program_ending();
            RowList empty;
            (void)empty.at(1);
        },
        ::testing::ExitedWithCode(kFatalIndexOutOfRange), "");
}
