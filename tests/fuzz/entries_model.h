// A list reply (the gift bag's, the medals') laid out from the input together with the rows it
// must give: the model is the reference, so the target never asks the program what a row
// holds. Each entry is a JSON object of its own; the input decides which fields it holds (some
// twice, some none, its key perhaps twice or not at all), in which order and ASCII case, which
// nested objects, strings with braces, escapes and GBK characters lie between them, which field
// closes its object, and the values: numbers at the 32- and 64-bit limits, numbers sent as
// strings, empty values, strings with escaped quotes and backslashes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ModelField {
    const char* key;  // the JSON key; its reader's left marker is this key with its quotes
    bool quoted;
};

struct EntriesModel {
    std::string reply;
    // Per row (one per occurrence of the key, fields[0]), each field's text between its markers
    // as the reply holds it, "" for a field its object lacks.
    std::vector<std::vector<std::string>> rows;
};

namespace entries_model_detail {

// Reads the input a byte at a time; past its end, zeros.
struct InputBytes {
    const std::uint8_t* data;
    std::size_t size, at = 0;
    bool more() const { return at < size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }
};

inline std::string number_value(std::uint8_t pick, long long own) {
    static const char* const kLimits[] = {"2147483647", "2147483648", "9223372036854775807",
                                          "9223372036854775808", "18446744073709551616", "-1", ""};
    const std::string plain = std::to_string(own);
    switch (pick % 10) {
    case 0: case 1: case 2: return plain;
    case 3: return "\"" + plain + "\"";  // a number sent as a string
    default: return kLimits[pick % 10 - 4];
    }
}

inline std::string string_value(std::uint8_t pick, long long own) {
    // Pieces a shown name may hold; the 辣条 gift by its GBK bytes and by its escapes.
    static const char* const kPieces[] = {"\xC0\xB1\xCC\xF5", "\\u8fa3\\u6761", "\\\"", "\\\\", "{", "}",
                                          ",",                "\x95\x5C",       "\x81\x7D", "\\/", "\\u00",
                                          "\\n"};
    if (pick % 4 == 0) return "\xC0\xB1\xCC\xF5";
    std::string v = std::to_string(own);
    for (std::uint8_t bits = pick >> 2, k = 0; k < 3; ++k, bits /= 12) v += kPieces[bits % 12];
    return v;
}

// The key with the letters the case bits pick upper-cased.
inline std::string cased(const char* key, std::uint8_t bits) {
    std::string k = key;
    for (std::size_t i = 0; i < k.size(); ++i)
        if (k[i] >= 'a' && k[i] <= 'z' && (bits >> (i % 8) & 1)) k[i] = static_cast<char>(k[i] - 32);
    return k;
}

}  // namespace entries_model_detail

// fields[0] is the key. decoys are keys of the reply that end like a field's key and must
// never be taken for it.
inline EntriesModel entries_model(const std::uint8_t* data, std::size_t size, const std::vector<ModelField>& fields,
                                  const std::vector<std::string>& decoys) {
    using namespace entries_model_detail;
    EntriesModel m;
    InputBytes in{data, size};
    std::string& out = m.reply;
    out = "{\"code\":0,\"msg\":\"\\\"list\\\":[{\",\"data\":{\"list\":[";
    long long entry = 0;
    int depth = 0;  // nested objects open in the current entry
    bool in_entry = false, any = false;
    std::size_t first_row = 0;  // the entry's first row, which takes its fields
    std::vector<bool> seen;     // the fields the entry holds directly so far
    std::vector<std::string> values;  // and the first value of each
    auto open_entry = [&] {
        out += any ? ",{" : "{";
        any = in_entry = true;
        ++entry;
        depth = 0;
        first_row = m.rows.size();
        seen.assign(fields.size(), false);
        values.assign(fields.size(), "");
    };
    auto close_object = [&](bool after_member) {
        if (!after_member) out += "\"x\":0";
        out += "}";
        if (depth > 0) {
            --depth;
            out += ",";
        } else {
            in_entry = false;
            if (first_row < m.rows.size())
                for (std::size_t f = 1; f < fields.size(); ++f) m.rows[first_row][f] = values[f];
        }
    };
    while (in.more()) {
        const std::uint8_t op = in.next();
        const std::size_t k = (op >> 3) % (fields.size() + decoys.size());
        switch (op & 7) {
        case 0:
            if (in_entry) {
                while (in_entry) close_object(false);
            }
            open_entry();
            break;
        case 1:
        case 2: {  // a field (or a decoy) of the current object; 2: its last member
            // A key inside a nested object would make a row of its own: nested objects hold
            // the other fields only.
            if (!in_entry || (k == 0 && depth > 0)) break;
            const std::uint8_t pick = in.next(), case_bits = in.next();
            const bool decoy = k >= fields.size();
            const bool quoted = !decoy && fields[k].quoted;
            const long long own = entry * 100 + static_cast<long long>(k);
            const std::string value = quoted ? string_value(pick, own) : number_value(pick, own);
            out += "\"" + cased(decoy ? decoys[k - fields.size()].c_str() : fields[k].key, case_bits) + "\":" +
                   (quoted ? "\"" + value + "\"" : value);
            if (!decoy && depth == 0) {
                if (k == 0) {
                    m.rows.emplace_back(fields.size());
                    m.rows.back()[0] = value;
                } else if (!seen[k]) {
                    seen[k] = true;
                    values[k] = value;
                }
            }
            if ((op & 7) == 2) close_object(true);
            else out += ",";
            break;
        }
        case 3:  // a nested object, whose fields are not the entry's
            if (in_entry && depth < 3) {
                out += "\"more\":{";
                ++depth;
            }
            break;
        case 4:
            if (in_entry && depth > 0) close_object(false);
            break;
        case 5:  // a string holding braces, escaped quotes around a key and a trailing backslash
            if (in_entry) out += "\"s\":\"{\\\"" + std::string(fields[k % fields.size()].key) + "\\\":}\\\\\",";
            break;
        case 6:  // GBK text whose trail bytes are a brace and a backslash
            if (in_entry) out += "\"t\":\"\xC0\xB1\x81\x7B\x95\x5C\x81\x7D\",";
            break;
        default:  // a string between the entries naming a key
            if (!in_entry && any) out += ",\"" + std::string(fields[k % fields.size()].key) + "\"";
            break;
        }
    }
    while (in_entry) close_object(false);
    out += "]}}";
    return m;
}
