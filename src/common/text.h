// GBK text and the text routines every module shares.
// Positions are 1-based byte positions; 0 means "not found". Searches step over
// double-byte GBK characters as units, so a marker never matches inside one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using Text = std::string;   // GBK bytes, never holds a NUL byte
using Bytes = std::string;  // raw bytes with their length

// Length in bytes of the character that starts at index i (0-based): 2 for a GBK lead byte
// followed by a valid trail byte, otherwise 1.
std::size_t gbk_char_len(std::string_view text, std::size_t i);

// ASCII-only case folding.
char ascii_lower(char c);
Text ascii_lower_text(std::string_view text);
// Whether text begins with lower_prefix, ASCII case ignored (URL schemes: "HTTPS://" is "https://").
bool starts_with_ascii_ci(std::string_view text, std::string_view lower_prefix);

// First occurrence of needle at or after byte position start (1-based; below 1 means 1).
// An empty needle is found at position start (1 for the default). Returns 0 when absent.
std::size_t find_text(std::string_view text, std::string_view needle, std::size_t start = 1,
                      bool ignore_case = false);
// Last occurrence of needle that lies wholly before byte position before (1-based; 0 means
// the end of the text). Returns 0 when absent.
std::size_t find_last_text(std::string_view text, std::string_view needle, std::size_t before = 0,
                           bool ignore_case = false);

// Splits on a separator: a piece between two separators counts even when empty, an empty
// last piece is dropped, an empty text gives no piece.
std::vector<Text> split_text(std::string_view text, std::string_view separator);

// Trims half-width spaces and GBK full-width spaces (A1 A1) at both ends.
Text trim_spaces(std::string_view text);

// The leading decimal digits of the text as an integer, 0 when there are none; at most
// 2,147,483,647 however long the digit run.
long long int_from_text(std::string_view text);
// The same for counts that may pass 32 bits (the gift bag's): at most the 64-bit maximum.
long long int64_from_text(std::string_view text);

// Decimal text of an integer without the locale.
Text int_to_text(long long value);
// Decimal text padded with leading zeros to at least width digits.
Text int_to_text_padded(long long value, int width);

struct DateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// "2019年10月3日14时5分9秒": hour/minute/second are dropped from the right while zero.
Text datetime_file_text(const DateTime& t);

// Replaces every occurrence of from with to, stepping over GBK characters.
Text replace_all(std::string_view text, std::string_view from, std::string_view to);
