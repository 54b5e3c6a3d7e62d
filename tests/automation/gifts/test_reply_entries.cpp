// The readers of list replies: one row per entry, each from its own object, and a cost that
// stays linear in the reply whatever its shape.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "automation/gifts/gift_bag.h"
#include "automation/gifts/medal_reply.h"
#include "automation/gifts/reply_entries.h"
#include "support/cpu_clock.h"

namespace {

using Rows = std::vector<std::vector<Text>>;

// Each field pairs a key marker with the text that ends its value: id and n end at a comma, name
// at a closing quote.
const std::vector<EntryField> kFields = {{"id\":", ","}, {"name\":\"", "\""}, {"n\":", ","}};

TEST(ReplyEntries, EachRowComesFromTheObjectThatHoldsItsKey) {
    // A row starts at each id key, and the other fields come only from that key's own object.
    // Values outside it or in nested objects stay empty, and a second id in the same object starts
    // a row with no fields. In {"id":"id":5, the value runs to the comma, so the id reads "id":5
    // with its quotes.
    const struct {
        const char* name;
        Text reply;
        Rows rows;
    } cases[] = {
        {"two entries", R"({"list":[{"id":1,"name":"a","n":2,},{"n":4,"id":3,"name":"b"}]})",
         {{"1", "a", "2"}, {"3", "b", "4"}}},
        {"a field missing from one entry", R"([{"id":1,"n":2,},{"id":3,"name":"b","n":4,}])", {{"1", "", "2"}, {"3", "b", "4"}}},
        {"fields outside the entries", R"({"name":"top","n":9,"list":[{"id":1,}],"x":{"name":"other","n":8,}})",
         {{"1", "", ""}}},
        {"fields of an object nested in the entry", R"({"id":1,"card":{"name":"in","n":5,},"n":6,})", {{"1", "", "6"}}},
        {"a value never runs past its object", R"([{"id":1,"n":2}],"n":3,)", {{"1", "", "2"}}},
        {"two keys in one object", R"({"id":1,"name":"a","id":2,"n":3,})", {{"1", "a", "3"}, {"2", "", ""}}},
        {"a key inside the key text before it", R"({"id":"id":5,"name":"a"})", {{"\"id\":5", "a", ""}}},
        {"braces and escaped quotes in strings", R"({"id":1,"name":"}{\"","n":2,})", {{"1", R"(}{\")", "2"}}},
        {"the last member ends at the closing brace", R"([{"name":"a","id":1,"n":2},{"n":4,"id":3}])",
         {{"1", "a", "2"}, {"3", "", "4"}}},
        {"markers in any ASCII case", R"({"ID":7,"Name":"x",})", {{"7", "x", ""}}},
        {"cut short", R"({"list":[{"id":9,"n":3,"name":"ab)", {{"9", "", "3"}}},
        {"a stray closing brace", R"(}}{"id":1,"n":2,}})", {{"1", "", "2"}}},
        {"not json", "<html>502</html>", {}},
        // GBK: 0x81 0x7B is one character, not a brace; 0x81 0x69 ("\x81i") hides the key.
        {"trail bytes are no structure", "{\"id\":1,\x81{\"n\":2,}", {{"1", "", "2"}}},
        {"no key starts inside a character", "{\"\x81id\":1,\"n\":2,}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_reply_entries(c.reply, kFields), c.rows);
    }
}

TEST(ReplyEntries, TheBagReaderKeepsEveryEntrysFieldsTogether) {
    // The banner's gift_name lies outside the list entries and must neither start nor fill a row;
    // the first entry has no corner_mark, so that cell reads empty.
    const Text reply =
        R"({"code":0,"data":{"banner":{"gift_name":"x"},"list":[)"
        R"({"bag_id":101,"gift_id":1,"gift_name":"a","gift_num":10,"expire_at":1},)"
        R"({"bag_id":102,"gift_id":3,"gift_name":"b","gift_num":5,"corner_mark":"1d","expire_at":0}]}})";
    const std::vector<GiftBagRow> rows = read_gift_bag_reply(reply);
    ASSERT_EQ(rows.size(), 2u);
    const Text first[] = {rows[0].bag_id, rows[0].gift_id, rows[0].gift_name, rows[0].gift_num, rows[0].corner_mark};
    const Text second[] = {rows[1].bag_id, rows[1].gift_id, rows[1].gift_name, rows[1].gift_num, rows[1].corner_mark};
    EXPECT_EQ(std::vector<Text>(std::begin(first), std::end(first)), (std::vector<Text>{"101", "1", "a", "10", ""}));
    EXPECT_EQ(std::vector<Text>(std::begin(second), std::end(second)), (std::vector<Text>{"102", "3", "b", "5", "1d"}));
}

// ---- cost ----

std::size_t cell_bytes(const MedalRows& m) {
    // Total bytes across all ten medal lists, the memory measure that the hostile test bounds.
    std::size_t n = 0;
    for (const RowList* l : {&m.medal_ids, &m.medal_names, &m.medal_levels, &m.medal_intimacy, &m.medal_next_intimacy,
                             &m.medal_target_names, &m.medal_receive_times, &m.medal_status, &m.medal_day_limits,
                             &m.medal_today_feeds})
        for (const Text& t : l->items()) n += t.size();
    return n;
}

Text repeat(const Text& piece, std::size_t times) {
    Text out;
    // Reserves once, so building the multi-megabyte inputs stays linear.
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// One complete medal with every field the medal reader takes; its target name t and today feed 20
// are what the last-row checks expect.
const Text kMedal =
    R"({"uid":12345,"target_id":1001,"medal_id":501,"score":1500,"level":5,"intimacy":300,"status":0,"source":1,)"
    R"("master_status":0,"receive_time":"2019-08-01 10:20:30","today_intimacy":20,"medal_level":5,)"
    R"("next_intimacy":700,"day_limit":500,"todayFeed":20,"dayLimit":500,"medal_name":"m","target_name":"t"})";

// Quadratic readers take minutes on these; a linear one a fraction of a second. The bounds are
// of the thread's CPU time, which a loaded machine does not stretch; more for the sanitizer build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr auto kTimeBound = std::chrono::seconds(20);
#else
constexpr auto kTimeBound = std::chrono::seconds(2);
#endif

TEST(ReplyEntries, AFiveMegabyteMedalReplyIsReadInOnePass) {
    // As many medals, each with its trailing comma, as fit in five mebibytes.
    const std::size_t count = (5u << 20) / (kMedal.size() + 1);
    // The empty object that closes the list has no id, so it adds no row.
    const Text reply = R"({"code":0,"data":{"fansMedalList":[)" + repeat(kMedal + ",", count) + "{}]}}";
    const auto start = ThreadCpuClock::now();
    const MedalRows m = read_medal_reply(reply);
    EXPECT_LT(ThreadCpuClock::now() - start, kTimeBound);
    ASSERT_EQ(m.medal_ids.size(), count);
    // The values read at index count must equal kMedal's, so nothing was lost or shifted across
    // the whole reply.
    EXPECT_EQ(m.medal_target_names.at(count), "t");
    EXPECT_EQ(m.medal_today_feeds.at(count), "20");
}

TEST(ReplyEntries, HostileMedalRepliesCostTimeAndMemoryInProportionToTheirSize) {
    constexpr std::size_t kBig = 1u << 19;
    // Each shape punishes a reader that rescans per key: one name shared by 40000 ids, 50000
    // nested level keys, a million opening braces, or 100000 keys whose values never end.
    const struct {
        const char* name;
        Text reply;
        std::size_t rows;
    } cases[] = {
        // Every id shares one object with a long name.
        {"many ids in one object", R"({"medal_name":")" + Text(kBig, 'x') + "\"," + repeat(R"("medal_id":1,)", 40000) + "}",
         40000},
        // Each level's value would run through every object nested inside it.
        {"a chain of nested entries", repeat(R"({"level":)", 50000) + repeat(R"("medal_id":1,})", 50000), 50000},
        {"deep nesting", Text(2 * kBig, '{') + R"("medal_id":1,)", 1},
        {"keys without an end", "{" + repeat(R"("medal_id":)", 100000) + "}", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = ThreadCpuClock::now();
        const MedalRows m = read_medal_reply(c.reply);
        EXPECT_LT(ThreadCpuClock::now() - start, kTimeBound);
        // Rows are counted by id keys: 40000 and 50000 here, and one for the deep and unended
        // cases.
        EXPECT_EQ(m.medal_ids.size(), c.rows);
        // No cell repeats another object's text: at most one copy per field.
        EXPECT_LE(cell_bytes(m), 11 * c.reply.size());
    }
}

}  // namespace
