// The gift bag reply: no row pairs values of two bag entries, and the total never wraps.
// Input starting with "{" is a reply as it stands; any other input lays out entries whose
// values tell their entry and key.
#include <string>
#include <vector>

#include "automation/gifts/gift_bag.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_init_app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool as_is = size > 0 && data[0] == '{';
    const std::string reply =
        as_is ? fuzz_parts(data, size, 1)[0]
              : fuzz_entries_reply(data, size, {"bag_id", "gift_id", "gift_name", "gift_num", "corner_mark"},
                                   {false, false, true, false, true});
    const std::vector<GiftBagRow> rows = read_gift_bag_reply(reply);
    FUZZ_CHECK(latiao_total_of(rows) >= 0);
    if (as_is) return 0;
    for (const GiftBagRow& r : rows)
        FUZZ_CHECK(fuzz_row_from_one_entry({r.bag_id, r.gift_id, r.gift_name, r.gift_num, r.corner_mark}));
    return 0;
}
