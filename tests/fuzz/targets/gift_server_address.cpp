// The gift server's address file, as the maker's host serves it, through the search: its text
// (UTF-8 made GBK) and its fields split at "|" are kept as read, and only a file of exactly two
// fields is taken as an address; anything else ends the search with its error line. The
// lottery is off, so a taken address is never connected to.
//
// Input: the file (maker_text_input.h).
#include <string>
#include <vector>

#include "automation/lottery/gift_lottery.h"
#include "fuzz_support.h"
#include "maker_text_input.h"
#include "reference.h"
#include "shell/globals.h"
#include "shell/log_box.h"

namespace {

std::string gbk(const char* utf8) { return ref::gbk_encode(ref::utf8_decode(utf8)); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_init_app(argc, argv);
    fuzz_use_hosts("", FuzzServer::shared().base_url());
    g_autogift.store(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzServer::Settled settled(FuzzServer::shared());
    const std::string body = maker_text_body(data, size);
    FuzzServer::shared().set_replies(fixture::http_reply(200, "OK", {}, body));
    log_box().reset_for_tests();
    g_gift_server_search_busy.store(0);

    connect_gift_server();

    const std::string text = body.size() > kMakerTextMaxBytes ? "" : maker_text_gbk(body);
    const std::vector<std::string> fields = ref::split(text, "|");
    FUZZ_CHECK(g_gift_server_text.get() == text);
    std::vector<std::string> kept;
    g_field_lists.with([&kept](FieldLists& f) {
        for (std::size_t i = 1; i <= f.gift_server_fields.size(); ++i) kept.push_back(f.gift_server_fields.at(i));
    });
    FUZZ_CHECK(kept == fields);
    const std::string log = log_box().text();
    FUZZ_CHECK((log.find(gbk("[抽奖线程] 礼物服务器获取出错")) != std::string::npos) == (fields.size() != 2));
    FUZZ_CHECK((log.find(gbk("[抽奖线程] 已搜索到礼物服务器")) != std::string::npos) == (fields.size() == 2));
    FUZZ_CHECK(g_gift_server_search_busy.load() == 0);
    return 0;
}
