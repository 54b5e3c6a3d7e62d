// The seven user-info replies: every field is shown on one line and, where its reply holds no
// escape or control, is a piece of that reply; every field has its log line however the
// replies look, and a progress is a plain number.
#include <cstring>
#include <string>
#include <vector>

#include "automation/user_info_fields.h"
#include "fuzz_support.h"
#include "shell/log_box.h"

namespace {

bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; }

void check_field(const Text& reply, const Text& field) {
    for (char c : field) FUZZ_CHECK(!is_control(c));
    for (char c : reply)
        if (c == '\\' || is_control(c)) return;
    FUZZ_CHECK(reply.find(field) != std::string::npos);
}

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
    check_field(replies[1], r.uname);
    check_field(replies[7], r.title);
    check_field(replies[6], r.follower);
    FUZZ_CHECK(lines_of(log_box().text()) - before >= 22);

    const Text percent = progress_percentage(p[1], p[2]);
    FUZZ_CHECK(!percent.empty() && percent.size() <= 24);
    for (char c : percent) FUZZ_CHECK((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == '+');
    return 0;
}
