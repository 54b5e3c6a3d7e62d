/*
 * Wraps Boost.Regex behind pimpl types holding a compiled expression in a shared const pointer, so
 * copies share one compiled form. compile_impl builds it under the classic locale with flags from
 * RegexOptions and turns any exception into a null pointer. find_impl runs a first-match or
 * all-matches search and converts each group's iterators into offsets from the subject's start.
 * CharRegex copies code points into wchar_t strings before both steps.
 */
#include "platform/regex.h"

#include <boost/regex.hpp>

#include <locale>

struct ByteRegex::Impl {
    boost::regex expression;
};
struct CharRegex::Impl {
    boost::wregex expression;
};

namespace {
boost::regex_constants::syntax_option_type flags_of(const RegexOptions& o) {
    boost::regex_constants::syntax_option_type flags = boost::regex::perl;
    if (o.ignore_case) flags |= boost::regex::icase;
    // Boost's Perl mode lets "^" and "$" match at embedded line breaks by default, so only turning
    // multiline off needs a flag.
    if (!o.multiline) flags |= boost::regex::no_mod_m;
    flags |= o.dot_matches_newline ? boost::regex::mod_s : boost::regex::no_mod_s;
    return flags;
}

template <class Expression, class String>
std::shared_ptr<const Expression> compile_impl(const String& pattern, const RegexOptions& options) {
    try {
        auto impl = std::make_shared<Expression>();
        impl->expression.imbue(std::locale::classic());
        impl->expression.assign(pattern.begin(), pattern.end(), flags_of(options));
        return impl;
    } catch (const std::exception&) {
        return nullptr;
    }
}

template <class Regex, class View>
bool find_impl(const Regex& expression, View subject, bool all, std::vector<RegexMatch>& matches) {
    using It = typename View::const_iterator;
    matches.clear();
    auto take = [&](const boost::match_results<It>& m) {
        // Groups that took no part keep npos at both ends, from RegexRange's defaults.
        RegexMatch match(m.size());
        for (std::size_t g = 0; g < m.size(); ++g)
            if (m[g].matched) {
                match[g].begin = static_cast<std::size_t>(m[g].first - subject.begin());
                match[g].end = static_cast<std::size_t>(m[g].second - subject.begin());
            }
        matches.push_back(std::move(match));
    };
    try {
        if (all) {
            for (boost::regex_iterator<It> it(subject.begin(), subject.end(), expression), end; it != end; ++it) take(*it);
        } else {
            boost::match_results<It> m;
            if (boost::regex_search(subject.begin(), subject.end(), m, expression)) take(m);
        }
        return true;
    } catch (const std::exception&) {
        // Too complex or out of memory: report nothing rather than half a result.
        matches.clear();
        return false;
    }
}

std::wstring widen(std::u32string_view text) { return std::wstring(text.begin(), text.end()); }
}  // namespace

// A failed compile replaces any earlier expression with null, leaving the object invalid.
bool ByteRegex::compile(std::string_view pattern, const RegexOptions& options) {
    impl_ = compile_impl<Impl>(pattern, options);
    return valid();
}

bool ByteRegex::find(std::string_view subject, bool all, std::vector<RegexMatch>& matches) const {
    matches.clear();
    return impl_ && find_impl(impl_->expression, subject, all, matches);
}

// wchar_t holds a whole code point on Linux.
static_assert(sizeof(wchar_t) == 4, "wide expressions need 32-bit wchar_t");

bool CharRegex::compile(std::u32string_view pattern, const RegexOptions& options) {
    impl_ = compile_impl<Impl>(widen(pattern), options);
    return valid();
}

bool CharRegex::find(std::u32string_view subject, bool all, std::vector<RegexMatch>& matches) const {
    matches.clear();
    if (!impl_) return false;
    // Offsets come from the widened copy, which has one wchar_t per code point, so they are
    // character indexes into subject.
    const std::wstring wide = widen(subject);
    return find_impl(impl_->expression, std::wstring_view(wide), all, matches);
}
