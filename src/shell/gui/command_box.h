// The command box under the log: a hidden line edit shown by a double click on the user's
// picture, running a few maintenance commands typed into it.
#pragma once
#include <string>

#include "common/text.h"

class MainWindow;

constexpr int kEnterKey = 13;

// The box's key event; only Enter does anything. UI thread.
void on_command_box_key_pressed(int key_code);
// The picture's double click: shows or hides the box and ends "keepcmd". UI thread.
void on_avatar_double_clicked();

// The help entry: a heading and one line per listed command, joined by CR LF.
Text command_help_text();
// The native path "savelog" writes for a local date and time (date-time text + "vl.txt").
std::string saved_log_path(const DateTime& t);

// Connects the two handlers to the main window (before or after it loads).
void install_command_box(MainWindow& window);
