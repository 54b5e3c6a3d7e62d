// The seven user-info replies: every field read is a piece of its own reply, every field
// has its log line however the replies look, and a progress is a plain number.
#include <cstring>
#include <string>
#include <vector>

#include "automation/user_info_fields.h"
#include "fuzz_support.h"
#include "shell/log_box.h"

namespace {

std::size_t lines_of(const Text& log) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = log.find("\r\n", at)) != std::string::npos; at += 2) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_init_app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> p = fuzz_parts(data, size, 8);
    UserInfoReplies replies;
    for (std::size_t i = 1; i <= 7; ++i) replies[i] = p[i];
    log_box().reset_for_tests();
    const std::size_t before = lines_of(log_box().text());
    const UserInfoReadout r = read_user_info_fields(replies, p[0].substr(0, 20));
    FUZZ_CHECK(replies[1].find(r.uname) != std::string::npos);
    FUZZ_CHECK(replies[7].find(r.title) != std::string::npos);
    FUZZ_CHECK(replies[6].find(r.follower) != std::string::npos);
    FUZZ_CHECK(lines_of(log_box().text()) - before >= 22);

    const Text percent = progress_percentage(p[1], p[2]);
    FUZZ_CHECK(!percent.empty() && percent.size() <= 24);
    for (char c : percent) FUZZ_CHECK((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == '+');
    return 0;
}
