// The rule for an announced version name, which becomes part of the downloaded program's file
// name. The program applies it before downloading and the maker's signing tool before signing,
// so a release is never signed under a name the program refuses.
#pragma once
#include "common/text.h"

// A version name usable in a file name: no path separator, "..", control character, nor any
// character a Windows file name may not hold (GBK characters are stepped over whole).
bool is_safe_version_name(const Text& name);
