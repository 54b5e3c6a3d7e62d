// The sponsor file against a plain reading of its rule: every record is read or counted as
// left out, each field in its place; an amount reads as the C library reads the number it
// starts with, and shows as printf's six significant digits.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "reference.h"
#include "shell/sponsor_list.h"

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// Blanks, a sign, digits with an optional point and fraction: the number read, or 0 when it
// has no digit. A number out of float's range may read as 0.
bool amount_is(const Text& amount, float got) {
    std::size_t i = 0;
    while (i < amount.size() && (amount[i] == ' ' || amount[i] == '\t')) ++i;
    std::string number;
    if (i < amount.size() && (amount[i] == '+' || amount[i] == '-')) number += amount[i++];
    std::size_t digits = 0;
    for (bool point = false; i < amount.size(); ++i) {
        if (amount[i] == '.' && !point) point = true;
        else if (digit(amount[i])) ++digits;
        else break;
        number += amount[i];
    }
    if (digits == 0) return got == 0.0f;
    errno = 0;
    const float read = std::strtof(number.c_str(), nullptr);
    if (errno == ERANGE) return got == 0.0f || got == read;
    return got == read;
}

std::string shown(float value) {
    if (value == 0.0f) return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6g", static_cast<double>(value));
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz_parts(data, size, 1)[0];
    const SponsorParse parse = parse_sponsor_file(text);
    FUZZ_CHECK(amount_is(text, sponsor_amount(text)));
    // The records as the file's rule reads them: "/-/" between records, line ends around one
    // not part of it, "|" between fields, at least three fields.
    std::vector<SponsorRecord> expected;
    std::size_t left_out = 0;
    for (std::string record : ref::split(text, "/-/")) {
        while (!record.empty() && (record.front() == '\r' || record.front() == '\n')) record.erase(0, 1);
        while (!record.empty() && (record.back() == '\r' || record.back() == '\n')) record.pop_back();
        if (record.empty()) continue;
        const std::vector<std::string> fields = ref::split(record, "|");
        if (fields.size() < 3) ++left_out;
        else expected.push_back({fields[0], fields[1], fields[2], fields.size() > 3 ? fields[3] : ""});
    }
    FUZZ_CHECK(parse.left_out == left_out && parse.records.size() == expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const SponsorRecord& r = parse.records[i];
        const SponsorRecord& e = expected[i];
        FUZZ_CHECK(r.time == e.time && r.nickname == e.nickname && r.amount == e.amount && r.remark == e.remark);
    }
    std::size_t separators = 0;
    for (std::size_t at = 0; (at = text.find("/-/", at)) != std::string::npos; at += 3) ++separators;
    FUZZ_CHECK(parse.records.size() + parse.left_out <= separators + 1);
    for (const SponsorRecord& r : parse.records) {
        for (const Text* field : {&r.time, &r.nickname, &r.amount, &r.remark}) {
            FUZZ_CHECK(field->find("/-/") == std::string::npos);
            FUZZ_CHECK(find_text(*field, "|") == 0);
        }
        const float amount = sponsor_amount(r.amount);
        FUZZ_CHECK(std::isfinite(amount) && amount_is(r.amount, amount));
        FUZZ_CHECK(float_text(amount) == shown(amount));
    }
    return 0;
}
