// The sponsor file: every record is read or counted as left out, no field carries a
// separator, and any amount gives a number the list can show.
#include <cmath>
#include <string>

#include "fuzz_support.h"
#include "shell/sponsor_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz_parts(data, size, 1)[0];
    const SponsorParse parse = parse_sponsor_file(text);
    std::size_t separators = 0;
    for (std::size_t at = 0; (at = text.find("/-/", at)) != std::string::npos; at += 3) ++separators;
    FUZZ_CHECK(parse.records.size() + parse.left_out <= separators + 1);
    for (const SponsorRecord& r : parse.records) {
        for (const Text* field : {&r.time, &r.nickname, &r.amount, &r.remark}) {
            FUZZ_CHECK(field->find("/-/") == std::string::npos);
            FUZZ_CHECK(find_text(*field, "|") == 0);
        }
        const float amount = sponsor_amount(r.amount);
        FUZZ_CHECK(std::isfinite(amount));
        const Text shown = float_text(amount);
        FUZZ_CHECK(!shown.empty() && shown.size() <= 16);
    }
    return 0;
}
