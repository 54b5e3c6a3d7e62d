#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

#include "shell/globals.h"
#include "shell/sponsor_list.h"

TEST(SponsorFile, RecordsSplitByTheSharedRuleOverGbk) {
    // 億 is 83 7C in GBK: its trail byte is "|", which a byte-wise split would cut.
    const Text yi = "\x83\x7C";
    SponsorParse p = parse_sponsor_file("t1|" + yi + "|10|r1/-/t2|n2|2.5|/-/\r\nonly|two/-/\r\n/-//-/t3||x|r3|extra");
    ASSERT_EQ(p.records.size(), 3u);
    EXPECT_EQ(p.records[0].nickname, yi);
    EXPECT_EQ(p.records[0].amount, "10");
    EXPECT_EQ(p.records[0].remark, "r1");
    EXPECT_EQ(p.records[1].remark, "");  // "2.5|" loses its empty last field
    EXPECT_EQ(p.records[2].time, "t3");
    EXPECT_EQ(p.records[2].nickname, "");  // an inner empty field counts
    EXPECT_EQ(p.records[2].amount, "x");
    EXPECT_EQ(p.records[2].remark, "r3");
    EXPECT_EQ(p.left_out, 1u);  // "only|two"; the line end and the empty pieces are no records

    EXPECT_TRUE(parse_sponsor_file("").records.empty());
    EXPECT_TRUE(parse_sponsor_file("/-/").records.empty());
    EXPECT_EQ(parse_sponsor_file("a|b/-/c").left_out, 2u);
}

TEST(SponsorFile, AmountsReadAsFarAsTheyFormANumber) {
    const struct {
        Text text;
        float value;
    } cases[] = {
        {"10", 10.0f},   {"2.5", 2.5f},  {"5元", 5.0f},   {" 10", 10.0f}, {"\t 3", 3.0f},  {"-2", -2.0f},
        {"+4", 4.0f},    {".5", 0.5f},   {"7.", 7.0f},    {"1,000", 1.0f}, {"", 0.0f},     {"abc", 0.0f},
        {".", 0.0f},     {"-", 0.0f},    {"+-1", 0.0f},
        // No exponent, hex, infinity or not-a-number: the number ends before them.
        {"1e3", 1.0f},   {"1e", 1.0f},   {"2E-2x", 2.0f}, {"1e99", 1.0f},  {"0x10", 0.0f},  {"inf", 0.0f},
        {"-infinity", 0.0f}, {"nan", 0.0f}, {"NAN(1)", 0.0f},
        {"99999999999999999999999999999999999999999", 0.0f},  // beyond a float
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(sponsor_amount(c.text), c.value) << c.text;
}

TEST(SponsorFile, TotalsWrittenAsSingleNumbersAre) {
    const struct {
        float value;
        Text text;
    } cases[] = {
        {12.5f, "12.5"},       {0.0f, "0"},          {-0.0f, "0"},           {100.0f, "100"},
        {0.1f + 0.2f, "0.3"},  {999999.0f, "999999"}, {1000000.0f, "1e+06"}, {1234567.0f, "1.23457e+06"},
        {0.0001f, "0.0001"},   {0.00001f, "1e-05"},  {-2.75f, "-2.75"},      {123.4567f, "123.457"},
        {std::numeric_limits<float>::infinity(), "inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(float_text(c.value), c.text) << c.value;
}

TEST(SponsorFile, FillReplacesTheRowsAndKeepsTheTitleWhenNothingWasRead) {
    reset_sponsor_rows();
    g_sponsor_list_text.set("t1|a|10|r1/-/t2|b|2.5|r2/-/");
    fill_sponsor_list(begin_sponsor_fill());
    SponsorRows rows = sponsor_rows();
    ASSERT_EQ(rows.time.size(), 2u);
    EXPECT_EQ(rows.amount.at(2), "2.5");  // column 1 holds field 2
    EXPECT_EQ(rows.nickname.at(2), "b");  // column 2 holds field 1
    EXPECT_EQ(rows.title, "总计：12.5");

    g_sponsor_list_text.set("t3|c|3|r3");  // a refresh sums from zero
    fill_sponsor_list(begin_sponsor_fill());
    EXPECT_EQ(sponsor_rows().title, "总计：3");

    g_sponsor_list_text.set("");  // unreachable: the list ends empty, the title stays
    fill_sponsor_list(begin_sponsor_fill());
    rows = sponsor_rows();
    EXPECT_TRUE(rows.time.empty() && rows.amount.empty() && rows.nickname.empty() && rows.remark.empty());
    EXPECT_EQ(rows.title, "总计：3");

    reset_sponsor_rows();
    EXPECT_EQ(sponsor_rows().title, "总计：");
    g_sponsor_list_text.clear();
}

TEST(SponsorFile, TheFillStartedLastWinsWhicheverEndsLast) {
    reset_sponsor_rows();
    // Each fill reads the text it was started with, not the one a later fetch left.
    g_sponsor_list_text.set("old|a|1|r");
    SponsorFill older = begin_sponsor_fill();
    g_sponsor_list_text.set("new|b|2|r");
    SponsorFill newer = begin_sponsor_fill();
    g_sponsor_list_text.set("later|c|3|r");
    fill_sponsor_list(newer);
    fill_sponsor_list(older);
    EXPECT_EQ(sponsor_rows().time.items(), std::vector<Text>{"new"});
    EXPECT_EQ(sponsor_rows().title, "总计：2");

    // Many at once, each with its own text: the last started shows, never a mix of two.
    std::vector<SponsorFill> fills;
    for (int i = 1; i <= 8; ++i) {
        const Text n = int_to_text(i);
        g_sponsor_list_text.set("t" + n + "|n" + n + "|" + n + "|r" + n + "/-/u" + n + "|m" + n + "|" + n + "|s" + n);
        fills.push_back(begin_sponsor_fill());
    }
    std::vector<std::thread> workers;
    for (auto it = fills.rbegin(); it != fills.rend(); ++it)
        workers.emplace_back([fill = *it] {
            for (int j = 0; j < 50; ++j) fill_sponsor_list(fill);
        });
    for (std::thread& t : workers) t.join();
    SponsorRows rows = sponsor_rows();
    EXPECT_EQ(rows.time.items(), (std::vector<Text>{"t8", "u8"}));
    EXPECT_EQ(rows.amount.items(), (std::vector<Text>{"8", "8"}));
    EXPECT_EQ(rows.nickname.items(), (std::vector<Text>{"n8", "m8"}));
    EXPECT_EQ(rows.remark.items(), (std::vector<Text>{"r8", "s8"}));
    EXPECT_EQ(rows.title, "总计：16");

    // A window opened anew shows none of the fills started before it.
    reset_sponsor_rows();
    fill_sponsor_list(fills.back());
    EXPECT_TRUE(sponsor_rows().time.empty());
    EXPECT_EQ(sponsor_rows().title, "总计：");
    g_sponsor_list_text.clear();
}
