// The gift bag reply: the five lists always pair up into rows, and no row pairs values of two
// bag entries. Input starting with "{" is a reply as it stands; any other input lays out
// entries whose values are their entry numbers.
#include <string>
#include <vector>

#include "automation/gift_bag.h"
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
    const GiftBagRows lists = read_gift_bag_lists(reply);
    const std::size_t rows = lists.bag_ids.size();
    FUZZ_CHECK(lists.gift_ids.size() == rows && lists.gift_names.size() == rows && lists.gift_nums.size() == rows &&
               lists.corner_marks.size() == rows);
    if (as_is) return 0;
    for (std::size_t i = 1; i <= rows; ++i)
        FUZZ_CHECK(fuzz_row_from_one_entry({lists.bag_ids.at(i), lists.gift_ids.at(i), lists.gift_names.at(i),
                                            lists.gift_nums.at(i), lists.corner_marks.at(i)}));
    return 0;
}
