// The regular-expression helper with any pattern and subject: a run never throws, and every
// match's text and position are the subject's own bytes; a literal pattern finds what a plain
// search finds, at the same byte positions, with each flag doing what it says: case ignored
// unless asked, one match unless global, "#引号" a quote only when asked, "^" at the start only
// without multiline.
#include <cctype>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "reference.h"
#include "web/regex_helper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t flags = data[0];
    const std::vector<std::string> p = fuzz_parts(data + 1, size - 1, 3);
    const Text& pattern = p[0];
    const Text& subject = p[2];

    RegexHelper regex;
    if (!regex.execute(pattern, subject, flags & 1, flags & 2, flags & 4, flags & 8)) {
        FUZZ_CHECK(regex.match_count() == 0);
        return 0;
    }
    const int matches = regex.match_count();
    FUZZ_CHECK(matches >= 0);
    // At most an empty and a non-empty match at each position.
    FUZZ_CHECK(matches <= 2 * static_cast<int>(subject.size()) + 2);
    for (int m = 1; m <= matches; ++m) {
        int position = -2;
        const Text match = regex.match_text(m, &position);
        FUZZ_CHECK(position >= 0 && static_cast<std::size_t>(position) + match.size() <= subject.size());
        FUZZ_CHECK(subject.compare(position, match.size(), match) == 0);
        for (int g = 1; g <= regex.submatch_count(); ++g) {
            int at = -2;
            const Text group = regex.submatch_text(m, g, &at);
            FUZZ_CHECK(at >= -1);
            if (at >= 0) FUZZ_CHECK(subject.compare(at, group.size(), group) == 0);
            else FUZZ_CHECK(group.empty());
        }
    }
    int position = 0;
    FUZZ_CHECK(regex.match_text(matches + 1, &position).empty() && position == -1);
    if (p[1].size() < 64) (void)regex.replace(p[1]);
    RegexHelper copy = regex.copy();
    FUZZ_CHECK(copy.match_count() == matches);

    // A literal of letters and digits, case kept, matches where a plain search finds it: at GBK
    // character starts, each search resuming after the last match.
    std::string literal;
    for (char c : p[1])
        if (std::isalnum(static_cast<unsigned char>(c))) literal += c;
    if (literal.empty() || subject.size() * literal.size() > (1u << 20)) return 0;
    std::vector<int> expected;
    for (std::size_t at = ref::find(subject, literal, 1, false); at; at = ref::find(subject, literal, at + literal.size(), false))
        expected.push_back(static_cast<int>(at) - 1);
    RegexHelper plain;
    FUZZ_CHECK(plain.execute("(" + literal + ")", subject, true, flags & 2, true));
    FUZZ_CHECK(plain.match_count() == static_cast<int>(expected.size()));
    for (std::size_t m = 0; m < expected.size(); ++m) {
        int at = -2, group_at = -2;
        FUZZ_CHECK(plain.match_text(static_cast<int>(m) + 1, &at) == literal && at == expected[m]);
        FUZZ_CHECK(plain.submatch_text(static_cast<int>(m) + 1, 1, &group_at) == literal && group_at == expected[m]);
    }
    FUZZ_CHECK(plain.replace("<$1>") == ref::replace_all(subject, literal, "<" + literal + ">"));

    const bool case_sensitive = flags & 1, multiline = flags & 2, global = flags & 4, quote_escape = flags & 8;
    const Text quote_marker = "#\xD2\xFD\xBA\xC5";  // "#引号" in GBK
    const Text needle = (quote_escape ? "\"" : quote_marker) + literal;
    expected.clear();
    for (std::size_t at = ref::find(subject, needle, 1, !case_sensitive); at;
         at = global ? ref::find(subject, needle, at + needle.size(), !case_sensitive) : 0)
        expected.push_back(static_cast<int>(at) - 1);
    RegexHelper flagged;
    FUZZ_CHECK(flagged.execute(quote_marker + "(" + literal + ")", subject, case_sensitive, multiline, global, quote_escape));
    FUZZ_CHECK(flagged.match_count() == static_cast<int>(expected.size()));
    for (std::size_t m = 0; m < expected.size(); ++m) {
        int at = -2;
        FUZZ_CHECK(flagged.match_text(static_cast<int>(m) + 1, &at) == subject.substr(expected[m], needle.size()));
        FUZZ_CHECK(at == expected[m]);
    }
    if (!multiline) {
        RegexHelper anchored;
        FUZZ_CHECK(anchored.execute("^" + literal, subject, case_sensitive, false, true));
        FUZZ_CHECK(anchored.match_count() == (ref::match_at(subject, 0, literal, !case_sensitive) ? 1 : 0));
    }
    return 0;
}
