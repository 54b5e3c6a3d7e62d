// The function centre's controls by role: kind, design caption and place. Every switch
// starts in its off caption; opening the window moves the captions of the switches that are
// on (see function_centre.h).
#pragma once
#include <vector>

#include "shell/main_window_layout.h"

constexpr int kFunctionCentreWidth = 448;
constexpr int kFunctionCentreHeight = 425;
constexpr int kFunctionCentreTitleBarHeight = 48;

const std::vector<ControlSpec>& function_centre_layout();

constexpr int kLotterySettingsWidth = 288;
constexpr int kLotterySettingsHeight = 143;

const std::vector<ControlSpec>& lottery_settings_layout();
