// The message and input boxes shown as windows (platform/dialogs.h asks them).
#pragma once

// Makes message_box and input_box show windows when no test responder answers (UI thread
// present: after QApplication exists).
void install_dialog_windows();
