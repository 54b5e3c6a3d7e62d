// The medal reply: each of the ten lists holds one element per medal, and each element is its
// own medal's value of its own key, as the reply holds it (the reply's keys that end like a
// field's, "medal_level" or "master_status", never taken for it). Input starting with "{" is a
// reply as it stands; any other input lays out medals (entries_model.h) whose rows the model
// knows.
#include <string>
#include <vector>

#include "automation/gifts/medal_reply.h"
#include "entries_model.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_init_app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool as_is = size > 0 && data[0] == '{';
    const EntriesModel m =
        as_is ? EntriesModel{fuzz_parts(data, size, 1)[0], {}}
              : entries_model(data, size,
                              {{"medal_id", false}, {"medal_name", true}, {"level", false}, {"intimacy", false},
                               {"next_intimacy", false}, {"target_name", true}, {"receive_time", true},
                               {"status", false}, {"dayLimit", false}, {"todayFeed", false}},
                              {"medal_level", "master_status", "guard_level", "is_lighted"});
    const MedalRows r = read_medal_reply(m.reply);
    const RowList* const lists[] = {&r.medal_ids,          &r.medal_names,        &r.medal_levels,
                                    &r.medal_intimacy,     &r.medal_next_intimacy, &r.medal_target_names,
                                    &r.medal_receive_times, &r.medal_status,       &r.medal_day_limits,
                                    &r.medal_today_feeds};
    for (const RowList* list : lists) FUZZ_CHECK(list->size() == r.medal_ids.size());
    if (as_is) return 0;
    FUZZ_CHECK(r.medal_ids.size() == m.rows.size());
    for (std::size_t i = 0; i < m.rows.size(); ++i)
        for (std::size_t f = 0; f < std::size(lists); ++f) FUZZ_CHECK(lists[f]->at(i + 1) == m.rows[i][f]);
    return 0;
}
