// Code page 936 (GBK) conversions through glibc iconv ("CP936").
#pragma once
#include <string>
#include "common/text.h"

// GBK to UTF-8. An invalid or cut byte becomes U+FFFD and the conversion carries on.
std::string gbk_to_utf8(std::string_view gbk);
// UTF-8 to GBK. Each invalid UTF-8 sequence and each character outside GBK gives one "?".
Text utf8_to_gbk_lossy(std::string_view utf8);
