// What a send of several bag rows amounts to, said the way a confirmation and the log say it.
#pragma once
#include <vector>

#include "automation/gifts/gift_bag.h"
#include "common/text.h"

// "35 个辣条、12 个小心心、1 个亿圆": the rows' counts added up per gift name, names in the
// order they first occur. Past ten names the list ends with "等 N 种礼物" (N all names), and
// each name is cut to a length a box can show, so no bag makes a question taller or wider
// than the screen. No rows give "0 个辣条".
Text gift_counts_text(const std::vector<GiftBagRow>& rows);
