// The update window on the desktop (update/update_window.h holds the window itself).
#pragma once

// Registers "UpdateWindow".
void install_update_window();
