// The body of a maker's text file made from a fuzz input: the input as it stands, or (first
// byte 01 or 02) the rest made ASCII and padded with "x" to exactly the text ceiling or one
// byte past it, which no input of the fuzzer's own sizes reaches.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "reference.h"
#include "web/body_limits.h"

inline std::string maker_text_body(const std::uint8_t* data, std::size_t size) {
    std::string body = fuzz_parts(data, size, 1)[0];
    if (size == 0 || (data[0] != 1 && data[0] != 2)) return body;
    body = body.substr(1);
    for (char& c : body) c = static_cast<char>(c & 0x7F ? c & 0x7F : 'x');
    body.resize(kMakerTextMaxBytes + (data[0] == 2 ? 1 : 0), 'x');
    return body;
}

// The file as GBK text: UTF-8 made GBK, one character at a time (ASCII stays as it is).
inline std::string maker_text_gbk(const std::string& body) {
    for (char c : body)
        if (static_cast<unsigned char>(c) >= 0x80) return ref::gbk_encode(ref::utf8_decode(body));
    return body;
}
