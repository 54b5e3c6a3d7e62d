#include "web/regex_helper.h"

#include <boost/regex.hpp>

#include <locale>
#include <vector>

#include "platform/codepage.h"

// The compiled pattern; compiled is empty when the pattern did not compile.
struct RegexHelper::Expression {
    Text pattern;
    bool global = true;
    std::shared_ptr<boost::wregex> compiled;
};

// The matches of one run as byte ranges of the subject. Group 0 is the whole match; a group
// that took no part has begin == npos.
struct RegexHelper::MatchSet {
    struct Range {
        std::size_t begin = Text::npos, end = Text::npos;
    };
    std::vector<std::vector<Range>> matches;
};

namespace {
using Range = RegexHelper::MatchSet::Range;
using Match = std::vector<Range>;

std::wstring to_wide(const std::u32string& code_points) { return std::wstring(code_points.begin(), code_points.end()); }

// Runs the expression over the subject: every match (global) or the first. Throws what the
// engine throws.
std::vector<Match> run(const boost::wregex& expression, bool global, const Text& subject) {
    std::vector<std::size_t> offsets;
    const std::wstring wide = to_wide(gbk_to_code_points(subject, &offsets));
    std::vector<Match> out;
    auto take = [&](const boost::wsmatch& m) {
        Match match;
        for (std::size_t g = 0; g < m.size(); ++g) {
            Range r;
            if (m[g].matched) {
                r.begin = offsets[static_cast<std::size_t>(m[g].first - wide.begin())];
                r.end = offsets[static_cast<std::size_t>(m[g].second - wide.begin())];
            }
            match.push_back(r);
        }
        out.push_back(std::move(match));
    };
    if (global) {
        for (boost::wsregex_iterator it(wide.begin(), wide.end(), expression), end; it != end; ++it) take(*it);
    } else {
        boost::wsmatch m;
        if (boost::regex_search(wide, m, expression)) take(m);
    }
    return out;
}

Text slice(const Text& subject, const Range& r) {
    if (r.begin == Text::npos) return Text();
    return subject.substr(r.begin, r.end - r.begin);
}

// Expands $1-$99, $&, $`, $' and $$ in a replacement; everything else is literal. "$" is
// never a GBK trail byte, so scanning bytes is safe.
void append_expanded(Text& out, const Text& replacement, const Text& subject, const Match& m) {
    const std::size_t groups = m.size() - 1;
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        char c = replacement[i];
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
            out.append(subject, 0, m[0].begin);
            ++i;
        } else if (next == '\'') {
            out.append(subject, m[0].end, Text::npos);
            ++i;
        } else if (next >= '0' && next <= '9') {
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

RegexHelper::RegexHelper(const RegexHelper& other) = default;
RegexHelper& RegexHelper::operator=(const RegexHelper& other) = default;
RegexHelper::~RegexHelper() { destroy(); }

void RegexHelper::destroy() {
    expression_.reset();
    matches_.reset();
    subject_.clear();
}

RegexHelper RegexHelper::copy() const { return RegexHelper(*this); }

bool RegexHelper::execute(const Text& pattern_text, const Text& subject_text, bool case_sensitive, bool multiline,
                          bool global_match, bool quote_escape) {
    expression_.reset();
    matches_.reset();
    auto expression = std::make_shared<Expression>();
    expression->pattern = quote_escape ? replace_all(pattern_text, "#引号", "\"") : pattern_text;
    expression->global = global_match;
    try {
        auto compiled = std::make_shared<boost::wregex>();
        compiled->imbue(std::locale::classic());
        // "." never matches a line break; "^" and "$" match at line breaks only in multiline mode.
        auto flags = boost::regex::perl | boost::regex::no_mod_s;
        if (!case_sensitive) flags |= boost::regex::icase;
        if (!multiline) flags |= boost::regex::no_mod_m;
        compiled->assign(to_wide(gbk_to_code_points(expression->pattern)), flags);
        expression->compiled = std::move(compiled);
    } catch (const std::exception&) {
        // The pattern stays readable through pattern(); there is nothing to run.
    }
    expression_ = expression;
    subject_ = subject_text;
    if (!expression->compiled) return false;
    try {
        auto set = std::make_shared<MatchSet>();
        set->matches = run(*expression->compiled, expression->global, subject_);
        matches_ = std::move(set);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void RegexHelper::no_operation() {}

Text RegexHelper::pattern() const { return expression_ ? expression_->pattern : Text(); }

Text RegexHelper::replace(const Text& replacement) const {
    if (!expression_ || !expression_->compiled) return Text();
    try {
        std::vector<Match> found = run(*expression_->compiled, expression_->global, subject_);
        Text out;
        std::size_t done = 0;
        for (const Match& m : found) {
            out.append(subject_, done, m[0].begin - done);
            append_expanded(out, replacement, subject_, m);
            done = m[0].end;
        }
        out.append(subject_, done, Text::npos);
        return out;
    } catch (const std::exception&) {
        return Text();
    }
}

int RegexHelper::match_count() const { return matches_ ? static_cast<int>(matches_->matches.size()) : 0; }

Text RegexHelper::match_text(int match_index, int* position) const { return group_text(match_index, 0, position); }

Text RegexHelper::submatch_text(int match_index, int submatch_index, int* position) const {
    if (submatch_index < 1) {
        if (position) *position = -1;
        return Text();
    }
    return group_text(match_index, submatch_index, position);
}

Text RegexHelper::group_text(int match_index, int group_index, int* position) const {
    if (position) *position = -1;
    if (!matches_ || match_index < 1 || match_index > match_count() || group_index < 0) return Text();
    const Match& m = matches_->matches[static_cast<std::size_t>(match_index - 1)];
    if (static_cast<std::size_t>(group_index) >= m.size()) return Text();
    const Range& r = m[static_cast<std::size_t>(group_index)];
    if (r.begin == Text::npos) return Text();
    if (position) *position = static_cast<int>(r.begin);
    return slice(subject_, r);
}

int RegexHelper::submatch_count() const {
    if (!matches_ || matches_->matches.empty()) return 0;
    return static_cast<int>(matches_->matches.front().size()) - 1;
}
