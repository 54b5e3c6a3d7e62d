// A request to the site as the logged-in user: the session cookie goes with it, the cookies
// the reply sets are merged back into the session, and the reply comes back decoded to GBK.
#pragma once
#include "common/text.h"

constexpr int kSiteGet = 0;
constexpr int kSitePost = 1;

Text site_request(const Text& url, int method = kSiteGet, const Text& body = {});
