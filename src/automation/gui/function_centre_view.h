// The function centre and the lottery settings window on the desktop
// (automation/function_centre.h holds the windows themselves).
#pragma once

class QWidget;

// Each makes its window and frame and runs its created handler (UI thread).
QWidget* create_function_centre_window();
QWidget* create_lottery_settings_window();
// Registers "FunctionCentreWindow" and "LotterySettingsWindow" with the window registry.
void install_function_centre();
