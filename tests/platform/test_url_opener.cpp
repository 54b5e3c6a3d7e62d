#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "platform/url_opener.h"
#include "support/scoped_env.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace {
struct OpenerTest : ::testing::Test {
    void SetUp() override {
        set_url_opener_for_tests([this](const Text& url) { opened.push_back(url); });
    }
    void TearDown() override { set_url_opener_for_tests(nullptr); }
    std::vector<Text> opened;
};
}  // namespace

TEST_F(OpenerTest, OnlyWholeWebAddressesReachTheOpener) {
    const struct {
        Text url;
        bool opens;
    } cases[] = {
        {"https://example.org/", true},
        {"http://127.0.0.1:8080/vl/page?id=1&x=%20", true},
        {"HTTPS://Example.org", false},  // the scheme in lower case only
        {"HTTP://a", false},
        {"Http://a", false},
        {"", false},
        {"example.org", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/", false},
        {"https://", false},
        {"https:///path-without-host", false},
        {"https://example.org/a b", false},        // a blank inside
        {"https://example.org/\r\nfile:///x", false},  // a second line
        {"http://exa\tmple.org", false},
        {" https://example.org", false},  // blanks around it are the caller's to remove
    };
    for (const auto& c : cases) {
        opened.clear();
        EXPECT_EQ(is_web_url(c.url), c.opens) << c.url;
        EXPECT_EQ(open_web_url(c.url), c.opens) << c.url;
        EXPECT_EQ(opened, c.opens ? std::vector<Text>{c.url} : std::vector<Text>{}) << c.url;
    }
}

// The desktop's handler is started with the address as its one argument, and nothing else of
// this process reaches it.
TEST(UrlOpener, TheDesktopHandlerGetsTheAddressAndOnlyTheStandardDescriptors) {
    TempDir bin;
    install_stub_program(bin.file("xdg-open"));
    ScopedEnv path("PATH", bin.path().c_str());
    const Text url = "https://example.org/a?b=1&c=$(x);d";
    int pair[2];  // open without close-on-exec, as libraries do
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    bool opened = open_web_url(url);
    ::close(pair[0]);
    ::close(pair[1]);
    ASSERT_TRUE(opened);
    auto report = wait_for_stub_report(bin.file("xdg-open"));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->args, std::vector<std::string>{url});
    EXPECT_EQ(report->descriptors, (std::vector<int>{0, 1, 2})) << report->descriptor_line;

    ScopedEnv no_handler("PATH", "/nonexistent");
    EXPECT_FALSE(open_web_url(url));
}
