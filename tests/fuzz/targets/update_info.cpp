// The version file's second read, as the update window opens: its text (UTF-8 made GBK) and
// its fields split at "|" are kept as read; with at least four fields the third is the
// download address and the window's labels show the first and the fourth, with fewer the read
// fails and nothing is taken.
//
// Input: the file (maker_text_input.h).
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "maker_text_input.h"
#include "reference.h"
#include "shell/globals.h"
#include "update/update_window.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_init_app(argc, argv);
    fuzz_use_hosts("", FuzzServer::shared().base_url());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzServer::Settled settled(FuzzServer::shared());
    const std::string body = maker_text_body(data, size);
    FuzzServer::shared().set_replies(fixture::http_reply(200, "OK", {}, body),
                                     {{"/vl/version2.txt", fixture::http_reply(200, "OK", {}, body)}});
    g_update_url.set("unset");

    const bool read = fetch_update_info();

    const std::string text = body.size() > kMakerTextMaxBytes ? "" : maker_text_gbk(body);
    const std::vector<std::string> fields = ref::split(text, "|");
    FUZZ_CHECK(g_update_info_text.get() == text);
    std::vector<std::string> kept;
    g_field_lists.with([&kept](FieldLists& f) {
        for (std::size_t i = 1; i <= f.update_info_fields.size(); ++i) kept.push_back(f.update_info_fields.at(i));
    });
    FUZZ_CHECK(kept == fields);
    FUZZ_CHECK(read == (fields.size() >= 4));
    FUZZ_CHECK(g_update_url.get() == (read ? fields[2] : "unset"));
    return 0;
}
