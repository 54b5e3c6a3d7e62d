// Sending from the gift bag: the bodies the fake site received and the fixture bag sent whole.
#pragma once
#include "gift_bag_fixture.h"

#include "common/settings_file.h"
#include "platform/ui_thread.h"
#include "support/fake_clock.h"

namespace gift_test {
inline const char* const kRoomPrompt =
    "请输入真实房间ID，例如B站直播间388，他的真实房间ID则为5096，大部分直播间ID基本都是真实的（长的都真实，例如570294），"
    "除了部分大主播";

// The body of one send to anchor 777 in room 5096 with the fixture session.
inline std::string body(const std::string& gift_id, const std::string& count, const std::string& bag_id,
                        const std::string& room = "5096", const std::string& ruid = "777") {
    return "uid=12345&gift_id=" + gift_id + "&ruid=" + ruid + "&send_ruid=0&gift_num=" + count + "&bag_id=" + bag_id +
           "&platform=pc&biz_code=live&biz_id=" + room +
           "&rnd=1564461674&storm_beat_id=0&metadata=&price=0&csrf_token=tok&csrf=tok&visit_id=";
}
// The fixture bag's rows sent whole, in order.
inline std::vector<std::string> whole_bag_bodies(const std::string& room = "5096", const std::string& ruid = "777") {
    return {body("1", "10", "101", room, ruid), body("30607", "3", "102", room, ruid), body("1", "5", "103", room, ruid),
            body("3", "1", "104", room, ruid), body("1", "2", "105", room, ruid)};
}

class GiftSendTest : public GiftBagTest {
protected:
    std::vector<std::string> send_bodies() const {
        std::vector<std::string> out;
        for (const fixture::SiteRequest& r : site_->journal())
            if (r.request.target() == kSend) {
                EXPECT_EQ(r.request.method(), "POST");
                EXPECT_EQ(r.request.header("Cookie"), kCookie);
                out.push_back(r.request.body);
            }
        return out;
    }
    // The live API targets requested after the first `skip`.
    std::vector<std::string> targets_after(std::size_t skip) const {
        std::vector<std::string> all = targets();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(skip, all.size())), all.end());
    }
};
}  // namespace gift_test
