// Reads the entries of a list reply (the gift bag, the medals): one row per entry, each cell
// the text between a field's two markers, read from the entry's own JSON object, so that a
// field missing from one entry, or a marker standing outside the entries, never shifts
// another entry's cells. One pass over the reply; the cells together hold at most a few
// copies of it, whatever its shape.
#pragma once
#include <vector>

#include "common/text.h"

struct EntryField {
    const char* left;   // ASCII case is ignored
    const char* right;
};

// fields[0] is the key: each occurrence of its left marker (in reply order) starts a row,
// unless it stands inside the key text of the row before. The row's cell 0 is the text after
// that occurrence; its other cells come from the innermost object around it, from the first
// occurrence of each left marker that stands directly in that object (not in an object nested
// inside it). A cell is the text up to the field's right marker when that comes before the
// next brace of the object, and "" otherwise; a field whose right marker is "," also ends at
// the object's closing brace (its last member), and a right marker never matches a character
// that a backslash escapes. Several rows in one object share its fields: the
// first of them gets them, the others only their key. Strings, with their escapes, are stepped
// over for braces; GBK characters count as units.
std::vector<std::vector<Text>> read_reply_entries(const Text& reply, const std::vector<EntryField>& fields);
