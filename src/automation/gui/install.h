// Connects the account automation to the main window and the start-up sequence; called
// once before the main window loads.
#pragma once

void install_automation();
