// Field readers: a reply field is the text between a left and a right marker.
#pragma once
#include <optional>
#include <vector>
#include "common/row_list.h"
#include "common/text.h"

// The text between the first left marker found from start (1-based, below 1 counts as 1) and
// the first right marker after it; "" when either is missing. "#引号" in a marker stands for a
// double quote. An empty left marker is found at the start, an empty right marker gives "".
Text text_between(const Text& text, const Text& left, const Text& right, long long start = 1,
                  bool ignore_case = false);

// The text after the last occurrence of key that lies wholly before start (default: the whole
// text), up to the end of the text; "" when key does not occur.
Text text_after_last(const Text& text, const Text& key, std::optional<long long> start = std::nullopt,
                     bool ignore_case = false);

// Every (find_all == 1) or the first text between left and right, as the expression
// left([\s\S]*?)right finds them (ASCII case ignored unless case_sensitive, the delimiters
// lower-cased), in time linear in the text. left and right receive their escaped forms
// (escape_regex_literal), so a variable passed twice is escaped twice. With find_all == 1
// the texts are appended to items and the count is returned as decimal text; otherwise the
// first text is returned. An empty text or delimiter returns "" and appends nothing. The
// search runs on bytes, so a delimiter starting with a letter could in principle start on a
// GBK trail byte; the site's delimiters all follow a double quote, which no character ends in.
Text extract_between_regex(const Text& text, Text& left, Text& right, int find_all = 0,
                           std::vector<Text>* items = nullptr, bool case_sensitive = false);
Text extract_between_regex(const Text& text, Text& left, Text& right, int find_all, RowList& items,
                           bool case_sensitive = false);

// The delimiter with ASCII letters lower-cased and a backslash before each of
// \ | ( / ) [ ] ? . ^ $ * + } { -
Text escape_regex_literal(const Text& delimiter);
