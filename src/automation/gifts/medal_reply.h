// The medal list reply read into the ten medal lists.
#pragma once
#include "common/text.h"
#include "shell/globals.h"

// One element per medal in every list, in reply order; each medal's fields come from its own
// object, "" for a key that medal lacks (gifts/reply_entries.h).
MedalRows read_medal_reply(const Text& reply);
