// The gift bag reply: each row holds its own entry's fields and no other's, the name and the
// corner mark as shown, and the 辣条 total is the saturating sum of the counts of the rows that
// show that name. Input starting with "{" is a reply as it stands; any other input lays out
// entries (entries_model.h) whose rows the model knows.
#include <climits>
#include <string>
#include <vector>

#include "automation/gifts/gift_bag.h"
#include "entries_model.h"
#include "fuzz_support.h"
#include "json_shown.h"
#include "reference.h"

namespace {

const char* const kLatiao = "\xC0\xB1\xCC\xF5";  // "辣条"

// The count a row shows, by its leading digits, at most the 64-bit maximum.
long long count_of(const std::string& raw) { return ref::leading_number(json_shown(raw), LLONG_MAX); }

long long total_of(const std::vector<std::vector<std::string>>& rows) {
    long long total = 0;
    for (const std::vector<std::string>& row : rows) {
        if (json_shown(row[2]) != kLatiao) continue;
        const long long n = count_of(row[3]);
        total = total > LLONG_MAX - n ? LLONG_MAX : total + n;
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_init_app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && data[0] == '{') {
        const std::vector<GiftBagRow> rows = read_gift_bag_reply(fuzz_parts(data, size, 1)[0]);
        FUZZ_CHECK(latiao_total_of(rows) >= 0);
        return 0;
    }
    const EntriesModel m = entries_model(data, size,
                                         {{"bag_id", false}, {"gift_id", false}, {"gift_name", true},
                                          {"gift_num", false}, {"corner_mark", true}},
                                         {"gift_num_max", "gift_names", "bag_ids"});
    const std::vector<GiftBagRow> rows = read_gift_bag_reply(m.reply);
    FUZZ_CHECK(rows.size() == m.rows.size());
    std::vector<std::vector<std::string>> got;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const GiftBagRow& r = rows[i];
        const std::vector<std::string>& want = m.rows[i];
        FUZZ_CHECK(r.bag_id == want[0]);
        FUZZ_CHECK(r.gift_id == want[1]);
        FUZZ_CHECK(r.gift_name == json_shown(want[2]));
        FUZZ_CHECK(r.gift_num == want[3]);
        FUZZ_CHECK(r.corner_mark == json_shown(want[4]));
        FUZZ_CHECK(gift_count_of(r) == count_of(want[3]));
    }
    FUZZ_CHECK(latiao_total_of(rows) == total_of(m.rows));
    return 0;
}
