// Splits the medal list reply into one text per medal, so that each medal's fields are read
// from its own object and a key missing from one medal never shifts another medal's values.
#pragma once
#include <vector>

#include "common/text.h"

// For each occurrence of marker (ASCII case ignored), in reply order, the innermost JSON
// object around it, braces included; an occurrence outside any object gives the whole
// reply, and an object cut short by the reply's end runs to the end. Strings (with their
// escapes) are stepped over, GBK characters as units.
std::vector<Text> objects_around(const Text& reply, const Text& marker);
