// The run directory (the executable's folder, or LANZHOU_RUN_DIR) and path joining.
// Paths are native UTF-8 strings; only their logged form passes through GBK.
#pragma once
#include <sys/types.h>

#include <string>

// Takes the executable's path and the run directory once (a relative one made absolute
// against the current directory of that moment); later calls keep them even after the file
// was replaced. Safe to call more than once.
void init_paths(const char* argv0 = nullptr);
// For tests: points the run directory elsewhere.
void set_run_dir(const std::string& dir);
// For tests: names another file as the running program's ("" takes /proc/self/exe again), and
// takes its identity as it is now.
void set_exe_path_for_tests(const std::string& path);

const std::string& run_dir();
const std::string& exe_path();

// The device and inode of the file the program runs from, taken with exe_path; known is false
// when it could not be read.
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    bool known = false;
};
FileIdentity exe_identity();
// True while path (not followed when a link) is that very file.
bool is_exe_file(const std::string& path);
std::string join_path(const std::string& dir, const std::string& name);
inline std::string run_file(const std::string& name) { return join_path(run_dir(), name); }

// "LANZHOU_RUN_DIR=" and the run directory: a program the assistant starts of itself (a restart,
// a new version) gets it so, absolute, whatever this process was given and wherever it starts.
std::string run_dir_environment();

bool file_exists(const std::string& path);
