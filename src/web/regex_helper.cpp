/*
 * Keeps one regular expression, its last subject and the matches of its last run. Matching is done
 * on code points, and every result is read back as GBK bytes of the stored subject. compile builds
 * a shared Expression. execute stores that expression and the subject first and only then runs it,
 * so pattern() reflects even a pattern that failed to compile. run decodes the subject once,
 * searches, and rewrites each range to byte offsets; the match accessors and replace then slice
 * the stored subject with those offsets. Copies share the Expression and MatchSet through
 * shared_ptr to const and keep their own subject.
 */
#include "web/regex_helper.h"

#include <vector>

#include "platform/codepage.h"
#include "platform/regex.h"

// The pattern of the last execute; compiled is invalid when it did not compile.
struct RegexHelper::Expression {
    Text pattern;
    bool global = true;
    CharRegex compiled;
};

// The matches of one run as byte ranges of the subject (group 0 is the whole match).
struct RegexHelper::MatchSet {
    std::vector<RegexMatch> matches;
};

namespace {
using Range = RegexRange;
using Match = RegexMatch;

// Runs the expression over the GBK subject character by character and turns the character
// ranges into byte ranges. False when the search could not finish.
bool run(const CharRegex& expression, bool global, const Text& subject, std::vector<Match>& out) {
    // offsets maps each character index to the byte where that character starts. An end index can
    // equal the character count, so the table is also read one past the last character. Example:
    // for "a" followed by one two-byte character, a match of that character has character range
    // 1-2 and becomes bytes 1-3.
    std::vector<std::size_t> offsets;
    const std::u32string chars = gbk_to_code_points(subject, &offsets);
    if (!expression.find(chars, global, out)) return false;
    for (Match& m : out)
        for (Range& r : m)
            if (r.begin != Range::npos) {
                r.begin = offsets[r.begin];
                r.end = offsets[r.end];
            }
    return true;
}

Text slice(const Text& subject, const Range& r) {
    if (r.begin == Range::npos) return Text();
    return subject.substr(r.begin, r.end - r.begin);
}

// Expands $1-$99, $&, $`, $' and $$ in a replacement; everything else is literal. "$" is
// never a GBK trail byte, so scanning bytes is safe.
void append_expanded(Text& out, const Text& replacement, const Text& subject, const Match& m) {
    // groups counts the groups after the whole match in m[0].
    const std::size_t groups = m.size() - 1;
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        char c = replacement[i];
        // A lone "$" at the very end of the replacement is copied as is.
        if (c != '$' || i + 1 >= replacement.size()) {
            out += c;
            continue;
        }
        char next = replacement[i + 1];
        if (next == '$') {
            out += '$';
            ++i;
        } else if (next == '&') {
            out += slice(subject, m[0]);
            ++i;
        } else if (next == '`') {
            // $` is the subject before the match and $' the rest after it, both cut by byte
            // offset.
            out.append(subject, 0, m[0].begin);
            ++i;
        } else if (next == '\'') {
            out.append(subject, m[0].end, Text::npos);
            ++i;
        } else if (next >= '0' && next <= '9') {
            // Two digits win when they name an existing group, else one digit, else the "$" is
            // literal and the digit is copied on the next pass. With 3 groups, "$12" gives group 1
            // followed by "2", "$0" stays "$0", and "$03" gives group 3.
            std::size_t one = static_cast<std::size_t>(next - '0');
            std::size_t two = one;
            bool has_two = i + 2 < replacement.size() && replacement[i + 2] >= '0' && replacement[i + 2] <= '9';
            if (has_two) two = one * 10 + static_cast<std::size_t>(replacement[i + 2] - '0');
            if (has_two && two >= 1 && two <= groups) {
                out += slice(subject, m[two]);
                i += 2;
            } else if (one >= 1 && one <= groups) {
                out += slice(subject, m[one]);
                ++i;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
}
}  // namespace

// Member-wise copies: the shared_ptr members end up shared by both objects, while the subject text
// belongs to each.
RegexHelper::RegexHelper(const RegexHelper& other) = default;
RegexHelper& RegexHelper::operator=(const RegexHelper& other) = default;
RegexHelper::~RegexHelper() { destroy(); }

void RegexHelper::destroy() {
    expression_.reset();
    matches_.reset();
    subject_.clear();
}

RegexHelper RegexHelper::copy() const { return RegexHelper(*this); }

RegexHelper::Compiled RegexHelper::compile(const Text& pattern_text, bool case_sensitive, bool multiline,
                                           bool global_match, bool quote_escape) {
    auto expression = std::make_shared<Expression>();
    // Each "#引号" is replaced before compiling, and pattern() later shows the replaced text rather
    // than what the caller passed.
    expression->pattern = quote_escape ? replace_all(pattern_text, "#引号", "\"") : pattern_text;
    expression->global = global_match;
    RegexOptions options;
    options.ignore_case = !case_sensitive;
    options.multiline = multiline;
    // Kept false so "." never crosses a line end.
    options.dot_matches_newline = false;
    // A pattern that does not compile stays readable through pattern(), with nothing to run.
    expression->compiled.compile(gbk_to_code_points(expression->pattern), options);
    return expression;
}

bool RegexHelper::execute(const Text& pattern_text, const Text& subject_text, bool case_sensitive, bool multiline,
                          bool global_match, bool quote_escape) {
    return execute(compile(pattern_text, case_sensitive, multiline, global_match, quote_escape), subject_text);
}

bool RegexHelper::execute(const Compiled& expression, const Text& subject_text) {
    // Matches are dropped and the new expression and subject stored before any check. After a
    // failed execute, match_count is 0 while pattern() already shows the new pattern.
    matches_.reset();
    expression_ = expression;
    subject_ = subject_text;
    if (!expression || !expression->compiled.valid()) return false;
    auto set = std::make_shared<MatchSet>();
    // A search that cannot finish leaves matches_ empty, so no partial list is exposed.
    if (!run(expression->compiled, expression->global, subject_, set->matches)) return false;
    matches_ = std::move(set);
    return true;
}

void RegexHelper::no_operation() {}

Text RegexHelper::pattern() const { return expression_ ? expression_->pattern : Text(); }

Text RegexHelper::replace(const Text& replacement) const {
    if (!expression_ || !expression_->compiled.valid()) return Text();
    std::vector<Match> found;
    // Searches the stored subject again instead of reading matches_. With an invalid pattern or a
    // failed search it gives empty text, not the subject.
    if (!run(expression_->compiled, expression_->global, subject_, found)) return Text();
    Text out;
    std::size_t done = 0;
    for (const Match& m : found) {
        // This relies on matches arriving in subject order; done is the byte where the last match
        // ended. Example: subject "a1b2", pattern "\d", replacement "<$&>" gives "a<1>b<2>".
        out.append(subject_, done, m[0].begin - done);
        append_expanded(out, replacement, subject_, m);
        done = m[0].end;
    }
    out.append(subject_, done, Text::npos);
    return out;
}

int RegexHelper::match_count() const { return matches_ ? static_cast<int>(matches_->matches.size()) : 0; }

Text RegexHelper::match_text(int match_index, int* position) const { return group_text(match_index, 0, position); }

Text RegexHelper::submatch_text(int match_index, int submatch_index, int* position) const {
    // Group 0 is refused here so submatches count from 1; match_text is the way to the whole
    // match.
    if (submatch_index < 1) {
        if (position) *position = -1;
        return Text();
    }
    return group_text(match_index, submatch_index, position);
}

Text RegexHelper::group_text(int match_index, int group_index, int* position) const {
    if (position) *position = -1;
    // match_index is 1-based: 0 or an index past match_count gives empty text with position -1.
    if (!matches_ || match_index < 1 || match_index > match_count() || group_index < 0) return Text();
    const Match& m = matches_->matches[static_cast<std::size_t>(match_index - 1)];
    if (static_cast<std::size_t>(group_index) >= m.size()) return Text();
    const Range& r = m[static_cast<std::size_t>(group_index)];
    if (r.begin == Range::npos) return Text();
    if (position) *position = static_cast<int>(r.begin);
    return slice(subject_, r);
}

int RegexHelper::submatch_count() const {
    if (!matches_ || matches_->matches.empty()) return 0;
    // Counted from the first match only; with no match the count is 0 even when the pattern has
    // groups.
    return static_cast<int>(matches_->matches.front().size()) - 1;
}
