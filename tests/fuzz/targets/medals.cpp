// The medal reply: each medal's fields are read from its own object, so no medal's row holds
// another medal's value. Input starting with "{" is a reply as it stands; any other input
// lays out medals whose values are their entry numbers.
#include <string>
#include <vector>

#include "automation/medal_reply.h"
#include "fuzz_support.h"
#include "web/fields.h"

namespace {

struct Key {
    const char* left;
    const char* right;
};
const Key kKeys[] = {{"medal_id\":", ","},        {"medal_name\":\"", "\""}, {"\"level\":", ","},
                     {"target_name\":\"", "\""}, {"\"status\":", ","},      {"\"dayLimit\":", ","}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool as_is = size > 0 && data[0] == '{';
    const std::string reply = as_is ? fuzz_parts(data, size, 1)[0]
                                    : fuzz_entries_reply(data, size,
                                                         {"medal_id", "medal_name", "level", "target_name", "status",
                                                          "dayLimit"},
                                                         {false, true, false, true, false, false});
    const std::vector<Text> medals = objects_around(reply, "medal_id\":");
    std::size_t markers = 0;
    for (std::size_t at = 0; (at = ascii_lower_text(reply).find("medal_id\":", at)) != std::string::npos; ++at)
        ++markers;
    FUZZ_CHECK(medals.size() <= markers);
    for (const Text& medal : medals) {
        FUZZ_CHECK(reply.find(medal) != std::string::npos);
        if (as_is) continue;
        std::vector<std::string> row;
        for (const Key& key : kKeys) {
            Text left = key.left, right = key.right;
            row.push_back(extract_between_regex(medal, left, right));
        }
        FUZZ_CHECK(fuzz_row_from_one_entry(row));
    }
    return 0;
}
