/*
 * Finds, for each match of a marker in a JSON reply, the object that directly encloses it. One
 * pass steps through the reply a GBK character at a time, keeps a stack of open objects and skips
 * braces inside strings. Each match is recorded against the object on top of the stack, and that
 * object's closing brace fixes the end of every match it holds.
 */
#include "automation/medal_reply.h"

#include <cstddef>

namespace {
// A cut of the reply; end stays at the reply's size until a closing brace sets it.
struct Span {
    std::size_t begin = 0, end = 0;
};
struct OpenObject {
    std::size_t begin;
    std::vector<std::size_t> hits;  // the occurrences this object encloses directly
};
}  // namespace

std::vector<Text> objects_around(const Text& reply, const Text& marker) {
    std::vector<Span> spans;
    std::vector<OpenObject> open;
    // Positions from find_text count from 1, and 0 means none, so an empty marker gives no matches
    // and an empty result.
    std::size_t next_hit = marker.empty() ? 0 : find_text(reply, marker, 1, true);
    bool in_string = false, escaped = false;
    for (std::size_t i = 0; i < reply.size(); i += gbk_char_len(reply, i)) {
        // A while, not an if: a match that starts inside a character just stepped over is still
        // taken. For {"a":{"m":1}} with marker "m", the hit at index 6 goes to the object opened
        // at 5, and the brace at 11 ends it as {"m":1}.
        while (next_hit != 0 && next_hit - 1 <= i) {
            if (open.empty()) {
                spans.push_back({0, reply.size()});
            } else {
                spans.push_back({open.back().begin, reply.size()});
                open.back().hits.push_back(spans.size() - 1);
            }
            // The search resumes past the whole match, so matches never overlap.
            next_hit = find_text(reply, marker, next_hit + marker.size(), true);
        }
        const char c = reply[i];  // a trail byte (0x5C is one) is stepped over with its lead
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{') {
            open.push_back({i, {}});
        } else if (c == '}' && !open.empty()) {
            // Only the matches this object holds directly; those of its inner objects were settled
            // when those objects closed.
            for (std::size_t hit : open.back().hits) spans[hit].end = i + 1;
            open.pop_back();
        }
    }
    std::vector<Text> objects;
    objects.reserve(spans.size());
    for (const Span& s : spans) objects.push_back(reply.substr(s.begin, s.end - s.begin));
    return objects;
}
