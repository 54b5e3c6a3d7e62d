// A private X server for the tests that need a real display: Xvfb on a display number it
// picks itself, so that test programs running side by side never share or race for one.
#pragma once
#include <string>

// Starts Xvfb, waits until it accepts clients, then points DISPLAY at it and the Qt platform
// at xcb. The server ends with this process. False (with the reason) when it cannot start.
bool start_private_x_server(std::string* error);
