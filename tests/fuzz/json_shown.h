// A value of a site's JSON reply as a label shows it, read from the rules of JSON and of the
// program's one-line display, for the targets to compare the program's readers with.
#pragma once
#include <string>

#include "reference.h"

inline bool json_shown_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; }

inline int json_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" at i of s, or -1.
inline long json_unit_at(const std::string& s, std::size_t i) {
    if (s.compare(i, 2, "\\u") != 0 || i + 6 > s.size()) return -1;
    long unit = 0;
    for (std::size_t k = 2; k < 6; ++k) {
        if (json_hex(s[i + k]) < 0) return -1;
        unit = unit * 16 + json_hex(s[i + k]);
    }
    return unit;
}

// A value as one line shows it: out of its enclosing quotes, escapes decoded (a character GBK
// lacks and a lone surrogate "?", U+0000 nothing, an unknown escape kept), then every control
// a blank, CR LF one blank.
inline std::string json_shown(std::string v) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    std::string decoded;
    for (std::size_t i = 0; i < v.size();) {
        const std::size_t len = ref::char_len(v, i);
        if (len == 2 || v[i] != '\\' || i + 1 == v.size()) {
            decoded += v.substr(i, len);
            i += len;
            continue;
        }
        const std::string simple = "\"\\/bfnrt", meant = "\"\\/\b\f\n\r\t";
        if (simple.find(v[i + 1]) != std::string::npos) {
            decoded += meant[simple.find(v[i + 1])];
            i += 2;
            continue;
        }
        long unit = json_unit_at(v, i);
        if (unit < 0) {
            decoded += '\\';
            ++i;
            continue;
        }
        i += 6;
        char32_t cp = static_cast<char32_t>(unit);
        const long low = json_unit_at(v, i);
        if (unit >= 0xD800 && unit < 0xDC00 && low >= 0xDC00 && low < 0xE000) {
            cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
        }
        if (cp == 0) continue;
        const std::string gbk = cp >= 0xD800 && cp < 0xE000 ? "?" : ref::gbk_encode(std::u32string(1, cp));
        decoded += gbk.empty() ? "?" : gbk;
    }
    std::string out;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        if (decoded[i] == '\n' && i > 0 && decoded[i - 1] == '\r') continue;
        out += json_shown_control(decoded[i]) ? ' ' : decoded[i];
    }
    return out;
}

// The string after the first left marker, up to the first quote no backslash escapes (a
// backslash escapes the whole character after it), as the reply holds it; "" when it never ends.
inline std::string json_string_after_ref(const std::string& reply, const std::string& left) {
    const std::size_t at = ref::find(reply, left, 1, false);
    if (at == 0) return "";
    for (std::size_t i = at - 1 + left.size(); i < reply.size();) {
        const std::size_t len = ref::char_len(reply, i);
        if (len == 1 && reply[i] == '"') return reply.substr(at - 1 + left.size(), i - (at - 1 + left.size()));
        i += len;
        if (len == 1 && reply[i - 1] == '\\' && i < reply.size()) i += ref::char_len(reply, i);
    }
    return "";
}
