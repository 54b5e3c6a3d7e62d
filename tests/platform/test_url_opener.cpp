#include <gtest/gtest.h>

#include <vector>

#include "platform/url_opener.h"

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
        {"HTTPS://Example.org", true},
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
