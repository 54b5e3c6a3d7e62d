/*
 * Checks how merge_cookies combines a stored session text with a reply's cookies, and the name,
 * list and character-unit helpers around it. The merge writes its result back into the stored text
 * and also normalizes the reply text it is given. SessionCookie pairs the text with a generation:
 * read() gives a snapshot, replace() starts a new generation, and merge() applies only when handed
 * the current one. LocalCookie offers the same read and merge over a caller's own Text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/cpu_clock.h"
#include "web/cookies.h"

namespace {
TEST(MergeCookies, Table) {
    struct Case {
        const char* old_text;
        const char* new_text;
        const char* merged;
    };
    // Rules traced by the rows: reply items lead in reply order, then stored items whose names the
    // reply lacks; deleted drops a name on both sides; spaces go even inside values; names are
    // case-sensitive, so A and a both stay; identical reply items collapse but c=4 and c=5 both
    // stay; a stored name keeps its first item only; empty stored items survive as bare
    // separators.
    const Case cases[] = {
        {"fruit=apple; color=red; size=big", "color=blue;size=deleted", "color=blue; fruit=apple"},
        {"a=1; b=2; a=3", "c=4; c=4; c=5", "c=4; c=5; a=1; b=2"},
        {"pet = cat; note=big day", "", "pet=cat; note=bigday"},
        {"", "x=1;y=2", "x=1; y=2"},
        {"", "", ""},
        {"=deleted; a=1", "", "a=1"},
        {"y=0; z=3", "x=1; y=2", "x=1; y=2; z=3"},
        {"A=1", "a=2", "a=2; A=1"},
        {"x=1", "x=deleted", ""},
        {"a=1;;b=2", "", "a=1; ; b=2"},
        {"a=1;\xA1\xA1" "b=2", "", "a=1; b=2"},
        {"a=1", "a = 1", "a=1"},
        {"d", "", "d"},
        // The A1 A1 inside 啊、 is not a full-width space and stays; a ";" trail never splits.
        {"n=\xB0\xA1\xA1\xA2; m=\x81\x7C", "", "n=\xB0\xA1\xA1\xA2; m=\x81\x7C"},
    };
    for (const auto& c : cases) {
        Text old_text = c.old_text, new_text = c.new_text;
        EXPECT_EQ(merge_cookies(old_text, new_text), c.merged) << c.old_text << " + " << c.new_text;
        // The stored text is overwritten with the returned result.
        EXPECT_EQ(old_text, c.merged);
    }
    Text old_text = "a=1", new_text = " a = 1 ";
    merge_cookies(old_text, new_text);
    EXPECT_EQ(new_text, "a=1");
}

TEST(MergeCookies, OnlyItemsThatCannotBecomeHeadersJoinTheSession) {
    // Both limits are inclusive: exactly the maximum joins, one byte more is refused.
    const Text long_name(kCookieNameMaxBytes, 'n'), long_value(kCookieValueMaxBytes, 'v');
    struct Case {
        Text item;
        bool joins;
    } cases[] = {
        {"a=1", true},
        {"flag", true},                      // a name by itself
        {"a=b=c:d/e?f", true},               // anything at or above 0x20 in a value
        {"a=\xC4\xE3\x7F", true},
        {long_name + "=" + long_value, true},
        {"Host:evil.example", false},        // a header line of its own
        {"z=Cookie:", false},
        {"z=xCOOKIE:y", false},
        {"z=\x81" "Cookie:", false},          // also where a GBK reading would step over it
        {"a=1\t", false},
        {"a=\x1F", false},
        {"=1", false},
        {"", false},
        {"a\x7F=1", false},
        {"\xC4\xE3=1", false},
        {"a\\b=1", false},
        {"(a)=1", false},
        {"a\"=1", false},
        {long_name + "n=1", false},
        {"a=" + long_value + "v", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(joins_session(c.item), c.joins) << c.item;
        // A refused item is dropped silently; the stored SESSDATA stays, behind any accepted one.
        Text old_text = "SESSDATA=abc", new_text = c.item;
        EXPECT_EQ(merge_cookies(old_text, new_text), c.joins ? c.item + "; SESSDATA=abc" : Text("SESSDATA=abc"))
            << c.item;
    }
    // Spaces go before the item is judged, and the user's own text is never judged.
    Text old_text = "Cookie: a=1", new_text = "Cook ie=1; z=Coo kie:";
    // With spaces gone the reply reads Cookie=1; z=Cookie:, whose second item is refused, while
    // the stored Cookie: a=1 only loses its space.
    EXPECT_EQ(merge_cookies(old_text, new_text), "Cookie=1; Cookie:a=1");
}

TEST(MergeCookies, TheSessionHoldsAtMostItsCountOfCookies) {
    // names("k", 0, 3) gives k0=1; k1=1; k2=1.
    auto names = [](const char* prefix, int from, int to) {
        Text text;
        for (int i = from; i < to; ++i) text += (text.empty() ? "" : "; ") + Text(prefix) + int_to_text(i) + "=1";
        return text;
    };
    auto count = [](const Text& text) { return split_text(text, "; ").size(); };

    // From an empty session a reply adds its first 150 names, in reply order.
    Text session, reply = names("k", 0, 400);
    merge_cookies(session, reply);
    EXPECT_EQ(session, names("k", 0, 150));

    // Full: new names are dropped, held ones still change, deleted ones still go.
    reply = "new=1; k7=2; k9=deleted; k8=3; other=1";
    merge_cookies(session, reply);
    // 150 held, k9 deleted leaves 149; k7 and k8 change and move to the front, while new and other
    // stay out even though the deletion freed a place.
    EXPECT_EQ(count(session), 149u);
    EXPECT_EQ(session.substr(0, 20), "k7=2; k8=3; k0=1; k1");
    // find_text gives 0 when the text is absent.
    EXPECT_EQ(find_text(session, "new="), 0u);

    // One place left: the first new item takes it; a second item of a held name needs one too.
    struct Case {
        Text old_text, new_text, merged;
    } cases[] = {
        {names("k", 0, 149), "x=1; y=1", "x=1; " + names("k", 0, 149)},
        {names("k", 0, 149), "k0=2; k0=3; x=1", "k0=2; k0=3; " + names("k", 1, 149)},
        {names("k", 0, 149), "x=1; x=1; y=1", "x=1; " + names("k", 0, 149)},
        // A pasted session over the count keeps what it has; repeats of a name count once.
        {names("k", 0, 200), "k3=2; x=1", "k3=2; " + names("k", 0, 3) + "; " + names("k", 4, 200)},
        {names("k", 0, 149) + "; k0=9", "x=1", "x=1; " + names("k", 0, 149)},
    };
    // Second row: k0 is held, so k0=2 needs no place, k0=3 takes the last one and x=1 finds none.
    for (const Case& c : cases) {
        Text old_text = c.old_text, new_text = c.new_text;
        EXPECT_EQ(merge_cookies(old_text, new_text), c.merged) << c.new_text;
    }
}

TEST(CookieItems, NamesListsAndUnits) {
    // Ordinary and full-width spaces are trimmed from both ends; with no = the whole item is the
    // name.
    EXPECT_EQ(cookie_name_of(" pet = cat"), "pet");
    EXPECT_EQ(cookie_name_of("novalue"), "novalue");
    EXPECT_EQ(cookie_name_of("=x"), "");
    EXPECT_EQ(cookie_name_of("\xA1\xA1k\xA1\xA1=v"), "k");

    EXPECT_TRUE(cookie_list_has_name({"a=1", " b =2"}, "b"));
    EXPECT_FALSE(cookie_list_has_name({"a=1"}, "A"));
    // A 1-based position, or -1 when absent, also for an empty list.
    EXPECT_EQ(find_text_in_array({"a", "b"}, "b"), 2);
    EXPECT_EQ(find_text_in_array({"a", "b"}, "c"), -1);
    EXPECT_EQ(find_text_in_array({}, ""), -1);

    // With true, repeated separator pieces go in first-seen order and one empty piece is kept;
    // with false the text is split into characters instead.
    EXPECT_EQ(join_unique_items("a,b,a,,c", ",", true), "a,b,,c");
    EXPECT_EQ(join_unique_items("abca", ",", false), "a,b,c");
    EXPECT_EQ(join_unique_items("", ",", true), "");
    // The split reads two-byte characters, so the 0x7C trail byte is never taken for the separator
    // and the first and last pieces compare equal.
    EXPECT_EQ(join_unique_items("\x81\x7C|x|\x81\x7C", "|", true), "\x81\x7C|x");

    struct Units {
        Text text;
        std::vector<Text> units;
    };
    // Bytes such as 0x81 and 0xD6 take the next byte with them, CR LF is one unit, and 0x80, 0xFF,
    // a lone CR or LF, or a lead byte at the very end stand alone.
    const Units cases[] = {
        {"a\xD6\xD0\r\nb", {"a", "\xD6\xD0", "\r\n", "b"}},
        {"\r\r\n", {"\r", "\r\n"}},
        {"\n\r", {"\n", "\r"}},
        {"\x80" "a", {"\x80", "a"}},
        {"\xD6", {"\xD6"}},
        {"\x81\x7C", {"\x81\x7C"}},
        {"\xFF\x41", {"\xFF", "\x41"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // The stale entry must vanish: the vector is replaced, and the return is the unit count.
        std::vector<Text> units = {"stale"};
        EXPECT_EQ(split_into_chars(c.text, units), static_cast<int>(c.units.size()));
        EXPECT_EQ(units, c.units);
    }
}

TEST(MergeCookies, LargeSessionMergesInLinearTime) {
    // 20,000 items, each name twice (only the first survives), two of them named by the reply.
    Text old_text, expected = "k5=new";
    // Round 0 writes k0=0..k9999=0 and round 1 repeats each name with =1; only round 0 survives,
    // minus k5 and k7, behind a single k5=new.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 10000; ++i) {
            Text item = "k" + int_to_text(i) + "=" + int_to_text(round);
            old_text += (old_text.empty() ? "" : "; ") + item;
            if (round == 0 && i != 5 && i != 7) expected += "; " + item;
        }
    SessionCookie session;
    session.replace(old_text);
    Text reply = "k5=new; k7=deleted; k5=new";
    // Thread CPU time, so time spent waiting on a busy machine does not count against the bound.
    auto start = ThreadCpuClock::now();
    std::optional<Text> merged = session.merge(reply, session.read().generation);
    EXPECT_LT(ThreadCpuClock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(merged, expected);

    Text pieces, unique;
    // i % 15000 makes pieces 15000..19999 repeat 0..4999, so exactly the first 15,000 remain, in
    // order.
    for (int i = 0; i < 20000; ++i) pieces += int_to_text(i % 15000) + ",";
    for (int i = 0; i < 15000; ++i) unique += int_to_text(i) + (i + 1 < 15000 ? "," : "");
    EXPECT_EQ(join_unique_items(pieces, ",", true), unique);
}

TEST(SessionCookie, ConcurrentMergesLoseNothing) {
    SessionCookie session;
    session.replace("base=0");
    constexpr int kThreads = 8, kRounds = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&session, t] {
            for (int r = 0; r < kRounds; ++r) {
                // Merges by other threads since this snapshot do not make it stale, so every merge
                // applies and each thread's last round stays.
                auto snap = session.read();
                Text fresh = "w" + int_to_text(t) + "=" + int_to_text(r);
                ASSERT_TRUE(session.merge(fresh, snap.generation).has_value());
            }
        });
    for (auto& w : workers) w.join();
    Text final_text = session.value();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_NE(find_text(final_text, "w" + int_to_text(t) + "=" + int_to_text(kRounds - 1)), 0u) << final_text;
    EXPECT_NE(find_text(final_text, "base=0"), 0u);
}

TEST(SessionCookie, MergeAfterReplacementIsSkipped) {
    SessionCookie session;
    session.replace("old=1");
    auto snap = session.read();
    // replace starts a new generation, so the earlier snapshot is stale and the merge below is
    // refused.
    session.replace("new=2");
    Text fresh = "x=1";
    EXPECT_FALSE(session.merge(fresh, snap.generation).has_value());
    EXPECT_EQ(session.value(), "new=2");

    Text local = "";
    LocalCookie var(local);
    Text reply = "a=1; b=2";
    EXPECT_EQ(var.merge(reply, var.read().generation), Text("a=1; b=2"));
    EXPECT_EQ(local, "a=1; b=2");
}
}  // namespace
