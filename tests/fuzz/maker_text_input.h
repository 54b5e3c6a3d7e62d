// The body of a maker's text file made from a fuzz input: the input as it stands, or (first
// byte 01 or 02) the rest repeated to exactly the text ceiling or one byte past it, which no
// input of the fuzzer's own sizes reaches.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "web/body_limits.h"

inline std::string maker_text_body(const std::uint8_t* data, std::size_t size) {
    std::string body = fuzz_parts(data, size, 1)[0];
    if (size == 0 || data[0] > 2) return body;
    const std::string unit = body.size() > 1 ? body.substr(1) : "x";
    const std::size_t wanted = kMakerTextMaxBytes + (data[0] == 2 ? 1 : 0);
    body.clear();
    while (body.size() < wanted) body += unit;
    body.resize(wanted);
    return body;
}
