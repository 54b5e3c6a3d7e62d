// Decoding bytes of a charset a reply names (HTML meta tag) into code points.
#pragma once
#include <string>
#include <string_view>

// Decodes bytes from the named charset through glibc iconv. Each invalid or cut input byte
// gives U+FFFD. False when iconv does not know the name (out is then untouched).
bool decode_named_charset(std::string_view bytes, const std::string& charset, std::u32string& out);
