// Reply decoding: percent escapes and the conversion of UTF-8 replies to GBK text.
#pragma once
#include "common/text.h"

// Code pages understood by the converters. 0 is the system's code page, which is GBK here.
constexpr int kCodePageSystem = 0;
constexpr int kCodePageGbk = 936;
constexpr int kCodePageUtf8 = 65001;

// Percent-decodes text ("%4a" and "%4A" give "J"; "+" stays; "%00" gives nothing; a "%" not
// followed by two hex digits stays as it is) and, with convert_utf8, converts the result from
// UTF-8 to GBK.
Text decode_response_text(const Text& text, bool convert_utf8 = false);

// UTF-8 to GBK: one "?" per invalid UTF-8 sequence and per character GBK lacks.
Text utf8_to_gbk(const Text& text);

// text (up to a first NUL) in code page 65001 or 936 to UTF-16LE units followed by one NUL
// unit. Invalid input gives U+FFFD. Another code page gives empty bytes.
Bytes multibyte_to_utf16(const Text& text, int code_page = kCodePageUtf8);

// UTF-16LE units up to the first NUL unit (an odd last byte is ignored) to code page 936 (also
// for 0) or 65001. A character the code page lacks, and a lone surrogate, gives "?" in 936.
// Another code page gives an empty text.
Text utf16_to_multibyte(const Bytes& utf16, int code_page = kCodePageSystem);
