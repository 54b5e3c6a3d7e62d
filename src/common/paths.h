// The run directory (the executable's folder, or LANZHOU_RUN_DIR) and path joining.
// Paths are native UTF-8 strings; only their logged form passes through GBK.
#pragma once
#include <string>

// Takes the executable's path and the run directory once (a relative one made absolute
// against the current directory of that moment); later calls keep them even after the file
// was replaced. Safe to call more than once.
void init_paths(const char* argv0 = nullptr);
// For tests: points the run directory elsewhere.
void set_run_dir(const std::string& dir);
// For tests: names another file as the running program's ("" takes /proc/self/exe again).
void set_exe_path_for_tests(const std::string& path);

const std::string& run_dir();
const std::string& exe_path();
std::string join_path(const std::string& dir, const std::string& name);
inline std::string run_file(const std::string& name) { return join_path(run_dir(), name); }

bool file_exists(const std::string& path);
