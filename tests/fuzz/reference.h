// Slow, plain references the fuzz targets compare the program's readers with. Each one walks
// its input the simplest way the rule allows and shares no code with the program: a
// reference that agreed with the program only because both ran the same code would prove
// nothing.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace ref {

// Length of the GBK character at byte i: 2 for a lead byte 81-FE followed by a trail byte
// 40-FE other than 7F, else 1.
std::size_t char_len(const std::string& text, std::size_t i);
// One entry per byte and one for the end: true where a character starts.
std::vector<bool> boundaries(const std::string& text);
// ASCII letters lowered where they are characters of their own, never as a trail byte.
std::string lower(const std::string& text);
// Every ASCII letter lowered, trail bytes too (as a case-blind match over bytes sees them).
std::string lower_bytes(const std::string& text);

// The needle at byte i (0-based) of the text: bytes equal, or with ignore_case equal once
// both are lowered as characters.
bool match_at(const std::string& text, std::size_t i, const std::string& needle, bool ignore_case);
// First character start at or after 1-based position start (below 1 counts as 1) where the
// needle matches, as a 1-based position; an empty needle is found at start itself. 0: none.
std::size_t find(const std::string& text, const std::string& needle, std::size_t start, bool ignore_case);
// Last character start whose match ends before 1-based position before (0: the end). 0: none.
std::size_t find_last(const std::string& text, const std::string& needle, std::size_t before, bool ignore_case);

std::vector<std::string> split(const std::string& text, const std::string& separator);
std::string replace_all(const std::string& text, const std::string& from, const std::string& to);
// Half-width blanks and A1 A1 characters cut from both ends.
std::string trim(const std::string& text);
// Leading decimal digits, at most max.
long long leading_number(const std::string& text, long long max);

// text_between, text_after_last and extract_between_regex as their rules read.
std::string between(const std::string& text, const std::string& left, const std::string& right, long long start,
                    bool ignore_case);
std::string after_last(const std::string& text, const std::string& key, long long before, bool ignore_case);
std::string escape_literal(const std::string& delimiter);
// Every text between a left and the next right delimiter, searches resuming after each right.
std::vector<std::string> all_between(const std::string& text, const std::string& left, const std::string& right,
                                     bool case_sensitive);

// The percent decoding of a reply.
std::string percent_decode(const std::string& text);
// UTF-8 to code points, one U+FFFD per maximal invalid subpart.
std::u32string utf8_decode(const std::string& utf8);
std::string utf8_encode(const std::u32string& code_points);
// GBK to code points one character at a time through iconv; U+FFFD for what CP936 lacks.
std::u32string gbk_decode(const std::string& gbk);
// Code points to GBK one at a time through iconv; "?" for what CP936 cannot hold exactly.
std::string gbk_encode(const std::u32string& code_points);
// The characters of the GBK text that survive a trip to Unicode and back, the others left out.
std::string whole_gbk(const std::string& gbk);
// Code points to the named charset through iconv; empty when iconv lacks it.
std::string encode_as(const std::u32string& code_points, const char* charset);
std::string utf16le(const std::u32string& code_points);
std::u32string from_utf16le(const std::string& bytes);

}  // namespace ref
