// Perl-syntax regular expressions (Boost.Regex under the classic locale: "\w" and case
// folding are ASCII only). Failures come back as results, never as exceptions.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct RegexRange {
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t begin = npos, end = npos;  // npos: the group took no part in the match
};
// Group 0 is the whole match.
using RegexMatch = std::vector<RegexRange>;

struct RegexOptions {
    bool ignore_case = false;
    // "^" and "$" also match at line breaks.
    bool multiline = true;
    // "." also matches a line break.
    bool dot_matches_newline = false;
};

// An expression over bytes; ranges are byte offsets.
class ByteRegex {
public:
    // False when the pattern does not compile.
    bool compile(std::string_view pattern, const RegexOptions& options);
    bool valid() const { return impl_ != nullptr; }
    // Every non-overlapping match in order (all), or the first. False when there is no
    // expression or the search was too complex to finish; matches is then empty.
    bool find(std::string_view subject, bool all, std::vector<RegexMatch>& matches) const;

private:
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};

// An expression over characters (code points); ranges are character indexes.
class CharRegex {
public:
    bool compile(std::u32string_view pattern, const RegexOptions& options);
    bool valid() const { return impl_ != nullptr; }
    bool find(std::u32string_view subject, bool all, std::vector<RegexMatch>& matches) const;

private:
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};
