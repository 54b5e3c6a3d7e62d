// The account's fields as read out of the seven user-info replies, in the order the log
// reports them.
#pragma once
#include <array>

#include "common/text.h"
#include "shell/globals.h"

// Replies of one refresh by request number: [1] live user info, [2] space info, [3] nav,
// [4] notice, [5] up stats, [6] relation stats, [7] room info ([0] unused).
using UserInfoReplies = std::array<Text, 8>;

// The profile plus the follower count, which is kept for the log and the panel only.
struct UserInfoReadout : UserProfile {
    Text follower;
};

// Reads every field in order, storing each in g_user_profile and logging its line as soon
// as it is read. A missing field reads as "" and its line is still written. Each field is kept
// as shown (web/json_text.h); the uid, which goes back to the site, is only logged so.
UserInfoReadout read_user_info_fields(const UserInfoReplies& replies, const Text& uid);

// numerator / denominator as a percentage, rounded half away from zero to two decimals, in
// the shortest form with up to 13 significant digits ("62.5", "33.33", "100"). Each text
// counts by its leading digits; a denominator of 0 gives "0".
Text progress_percentage(const Text& numerator, const Text& denominator);
