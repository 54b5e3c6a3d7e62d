// Values of the site's JSON replies as the site means them. A reply is read as GBK text (the
// whole of it converted from UTF-8 first, web/decode.h), so a value still carries its JSON
// escapes; these routines read a string value to its real end and turn a value into the text
// a label or the log shows. Ids and values sent back to the site are used as read, never
// through json_value_text.
#pragma once
#include <vector>

#include "common/text.h"

// The string value after the first occurrence of left, a marker that ends in the value's
// opening quote (case as given): the text up to the first quote that no backslash escapes,
// escapes left as they stand. "" when left is missing or the string never ends. GBK characters
// are stepped over as units, so a trail byte is never taken for a backslash or a quote.
Text json_string_after(const Text& text, const Text& left);
// The same for every occurrence of left (ASCII case ignored when asked), in reply order; each
// search resumes after the string found, and a string that never ends ends the walk.
std::vector<Text> json_strings_after(const Text& text, const Text& left, bool ignore_case = false);

enum class Shown {
    one_line,  // a log line, a label, a list cell: line breaks and every other control become blanks
    lines,     // a message box: line breaks and tabs stay, other controls become blanks
};

// A value read from a JSON reply as text to show. A value wholly in double quotes (a number
// the site sent as a string) loses them. \" \\ \/ \b \f \n \r \t and \uXXXX (a surrogate pair
// as one character) are decoded; a character GBK lacks, and a lone surrogate, gives "?",
// \u0000 nothing; any other backslash stays as it is. Then controls are blanked as shown asks,
// a CR LF pair giving one blank. Linear in the value.
Text json_value_text(const Text& value, Shown shown = Shown::one_line);
