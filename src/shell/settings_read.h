// Reading a switch of the settings file where the start-up sequence tests it: on only when
// the value is exactly "1"; a missing file or key is off. Read anew at every call.
#pragma once
#include "common/text.h"

bool switch_is_on(const char* section, const char* key);
