// The medal reply: every list has one element per medal, and no medal's row holds another
// medal's value or a value of another key (the reply's own keys that end like a field's,
// "medal_level" or "master_status", among them). Input starting with "{" is a reply as it
// stands; any other input lays out medals whose values tell their entry and key.
#include <string>
#include <vector>

#include "automation/gifts/medal_reply.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_init_app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool as_is = size > 0 && data[0] == '{';
    const std::string reply =
        as_is ? fuzz_parts(data, size, 1)[0]
              : fuzz_entries_reply(data, size,
                                   {"medal_id", "medal_name", "level", "target_name", "status", "dayLimit",
                                    "medal_level", "master_status", "guard_level"},
                                   {false, true, false, true, false, false, false, false, false});
    const MedalRows m = read_medal_reply(reply);
    const std::size_t n = m.medal_ids.size();
    for (const RowList* list : {&m.medal_names, &m.medal_levels, &m.medal_intimacy, &m.medal_next_intimacy,
                                &m.medal_target_names, &m.medal_receive_times, &m.medal_status, &m.medal_day_limits,
                                &m.medal_today_feeds})
        FUZZ_CHECK(list->size() == n);
    if (as_is) return 0;
    for (std::size_t i = 1; i <= n; ++i)
        FUZZ_CHECK(fuzz_row_from_one_entry({m.medal_ids.at(i), m.medal_names.at(i), m.medal_levels.at(i),
                                            m.medal_target_names.at(i), m.medal_status.at(i),
                                            m.medal_day_limits.at(i)}));
    return 0;
}
