// Start with the system: the user's XDG autostart entry, one "<name>.desktop" file in
// $XDG_CONFIG_HOME/autostart (or ~/.config/autostart). Names and paths are native UTF-8.
#pragma once
#include <optional>
#include <string>

// The autostart folder; empty when neither an absolute XDG_CONFIG_HOME nor HOME is set.
std::string autostart_dir();
// The entry's file for a name; empty when the folder is unknown or the name is unusable.
std::string autostart_entry_path(const std::string& name);
// The program's icon as the entry names it: "lanzhou/<name>.svg" in the same config folder,
// beside the program's other per-user file; empty when unknown.
std::string autostart_icon_path(const std::string& name);

// The program path as an Exec value: quoted, escaped for the quoting and for the string
// value, "%" doubled. No value for a path with CR or LF or one that is not UTF-8.
std::optional<std::string> desktop_exec_value(const std::string& program_path);

// Writes the entry (the folder made when missing) for an existing regular file, with the
// program's icon written where the entry's Icon key names it. True only when the entry is on disk.
bool set_autostart(const std::string& name, const std::string& program_path);
// Removes the entry and its icon; an entry already absent counts as removed.
bool cancel_autostart(const std::string& name);
