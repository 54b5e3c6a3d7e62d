// Decoding bytes of a charset a reply names (HTML meta tag) into code points.
#pragma once
#include <functional>
#include <string>
#include <string_view>

// Decodes bytes from the named charset through glibc iconv, handing the code points to sink
// in blocks as they come, so the whole text's code points are never held at once. Each
// invalid or cut input byte gives U+FFFD; the input is never read past its end. False when
// iconv does not know the name (sink never called) or the conversion cannot go on (sink may
// have had the text's start).
bool decode_named_charset(std::string_view bytes, const std::string& charset,
                          const std::function<void(std::u32string_view)>& sink);
