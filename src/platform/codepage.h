// Code page 936 (GBK) conversions through glibc iconv ("CP936").
#pragma once
#include <string>
#include <string_view>
#include <vector>
#include "common/text.h"

// GBK to UTF-8. A character CP936 does not define becomes U+FFFD and the conversion carries on.
std::string gbk_to_utf8(std::string_view gbk);
// UTF-8 to GBK. Each invalid UTF-8 sequence and each character outside GBK gives one "?".
Text utf8_to_gbk_lossy(std::string_view utf8);
// The same conversion over the text itself (the GBK form is never longer).
void utf8_to_gbk_in_place(Text& text);

// The code-page core the converters share: text to code points and back, one character at a
// time, so that every character that cannot be converted gives exactly one substitute.

// UTF-8 to code points. Each maximal invalid subpart (overlong forms, encoded surrogates and
// values above U+10FFFF included) gives one U+FFFD.
std::u32string utf8_to_code_points(std::string_view utf8);
// GBK to code points, stepping by GBK characters. A character CP936 does not define (a lone
// lead byte, 0xFF) gives U+FFFD. offsets, when given, receives each character's byte offset
// followed by the text's length.
std::u32string gbk_to_code_points(std::string_view gbk, std::vector<std::size_t>* offsets = nullptr);
// Code points to GBK: one "?" per code point without a CP936 form (surrogates included).
Text code_points_to_gbk(std::u32string_view code_points);
// The same, appended to out (a conversion in blocks never holds the whole text's code points).
void append_code_points_as_gbk(Text& out, std::u32string_view code_points);
// GBK through its code points and back in one pass: gbk_to_code_points, then
// code_points_to_gbk, without the array of code points between them.
Text gbk_through_code_points(std::string_view gbk);
// Code points to UTF-8: surrogates and values above U+10FFFF give U+FFFD.
std::string code_points_to_utf8(std::u32string_view code_points);
// One code point to GBK bytes; empty when CP936 has no form for it.
Text code_point_to_gbk(char32_t code_point);
