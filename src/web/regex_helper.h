// A regular expression together with its last subject and the matches of its last run.
// Matching works on characters (GBK decoded to code points) with Perl syntax; texts and
// positions handed back are taken from the subject's own GBK bytes. Beyond the classic
// VBScript language it also accepts look-behind, named groups and inline flags, and "."
// excludes "\r" as well as "\n".
#pragma once
#include <memory>
#include "common/text.h"

class RegexHelper {
public:
    RegexHelper() = default;
    RegexHelper(const RegexHelper& other);
    RegexHelper& operator=(const RegexHelper& other);
    RegexHelper(RegexHelper&&) noexcept = default;
    RegexHelper& operator=(RegexHelper&&) noexcept = default;
    ~RegexHelper();

    // Releases the expression and the matches and clears the subject.
    void destroy();
    // A new object sharing this one's expression and matches, with its own copy of the subject.
    RegexHelper copy() const;
    // Compiles pattern_text and runs it over subject_text. Case is ignored unless case_sensitive;
    // with multiline "^" and "$" also match at line breaks; global_match finds every match, not
    // only the first; quote_escape turns each "#引号" in the pattern into a double quote.
    // True when the run gave a match list (an empty one too), false when the pattern does not
    // compile or cannot be run.
    bool execute(const Text& pattern_text, const Text& subject_text, bool case_sensitive = false,
                 bool multiline = true, bool global_match = true, bool quote_escape = false);

    // A pattern compiled once (flags as for execute), for a pattern run again and again: any
    // number of objects on any threads may run it.
    struct Expression;
    using Compiled = std::shared_ptr<const Expression>;
    static Compiled compile(const Text& pattern_text, bool case_sensitive = false, bool multiline = true,
                            bool global_match = true, bool quote_escape = false);
    // execute with a compiled pattern.
    bool execute(const Compiled& expression, const Text& subject_text);
    void no_operation();
    // The pattern of the last execute, "" before the first.
    Text pattern() const;
    // The last subject with the matches (all, or the first when not global) replaced. $1-$99,
    // $&, $`, $' and $$ expand; everything else is literal.
    Text replace(const Text& replacement = Text()) const;
    int match_count() const;
    // Match match_index (from 1). position, when asked for, receives the 0-based byte offset of
    // the match in the subject, or -1 when there is no such match.
    Text match_text(int match_index, int* position = nullptr) const;
    // Group submatch_index (from 1) of match match_index (from 1); position as for match_text,
    // -1 also for a group that took no part in the match.
    Text submatch_text(int match_index, int submatch_index, int* position = nullptr) const;
    // The number of groups of the first match (the pattern's group count), 0 without a match.
    int submatch_count() const;

    struct MatchSet;

private:
    // Text and byte offset of group group_index (0 = the whole match) of match match_index.
    Text group_text(int match_index, int group_index, int* position) const;

    Compiled expression_;
    std::shared_ptr<const MatchSet> matches_;
    Text subject_;
};
