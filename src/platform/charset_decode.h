// Decoding bytes of a charset a reply names (HTML meta tag) into code points.
#pragma once
#include <string>
#include <string_view>

// Decodes bytes from the named charset through glibc iconv. Each invalid or cut input byte
// gives U+FFFD; the input is never read past its end. False when iconv does not know the name
// or the conversion cannot go on (out is then untouched).
bool decode_named_charset(std::string_view bytes, const std::string& charset, std::u32string& out);
