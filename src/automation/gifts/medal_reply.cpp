/*
 * Turns a medal list reply into the ten medal lists. The marker list is built once from kFields
 * and handed to read_reply_entries, which yields one row per medal with cell f read by
 * kFields[f]'s markers; each cell is then appended to the list that the same entry's member
 * pointer names. The id must stay first, since field 0 is the key that starts each row.
 */
#include "automation/gifts/medal_reply.h"

#include "automation/gifts/reply_entries.h"

namespace {
struct MedalField {
    // Member pointer choosing which MedalRows list receives this field's cells.
    RowList MedalRows::*list;
    EntryField markers;
};
// The lists and their markers, in the order they are filled; the id is the key.
const MedalField kFields[] = {
    {&MedalRows::medal_ids, {"medal_id\":", ","}},
    {&MedalRows::medal_names, {"medal_name\":\"", "\""}},
    {&MedalRows::medal_levels, {"\"level\":", ","}},
    {&MedalRows::medal_intimacy, {"\"intimacy\":", ","}},
    {&MedalRows::medal_next_intimacy, {"next_intimacy\":", ","}},
    {&MedalRows::medal_target_names, {"target_name\":\"", "\""}},
    {&MedalRows::medal_receive_times, {"receive_time\":\"", "\""}},
    {&MedalRows::medal_status, {"\"status\":", ","}},
    {&MedalRows::medal_day_limits, {"\"dayLimit\":", ","}},
    {&MedalRows::medal_today_feeds, {"\"todayFeed\":", ","}},
};
}  // namespace

MedalRows read_medal_reply(const Text& reply) {
    // Built once on first call, from kFields in table order, so marker f and kFields[f] stay
    // paired.
    static const std::vector<EntryField> markers = [] {
        std::vector<EntryField> m;
        for (const MedalField& f : kFields) m.push_back(f.markers);
        return m;
    }();
    MedalRows lists;
    for (std::vector<Text>& medal : read_reply_entries(reply, markers))
        for (std::size_t f = 0; f < std::size(kFields); ++f) (lists.*kFields[f].list).append(std::move(medal[f]));
    return lists;
}
