/*
 * Works out once, under one mutex, where the running executable is and which directory counts as
 * the run directory. init_locked finds the executable through /proc/self/exe, falling back to
 * argv0, records its device and inode, and takes LANZHOU_RUN_DIR or else the executable's folder,
 * made absolute, as the run directory. Every accessor initialises on first use, so init_paths only
 * matters for giving argv0 before anything else asks. is_exe_file compares a path against the
 * recorded identity.
 */
#include "common/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_paths_mutex;
std::string g_run_dir;
std::string g_exe_path;
FileIdentity g_exe_identity;
bool g_initialised = false;

// Of the file itself: /proc/self/exe leads to it even once its name is gone or reused.
FileIdentity identity_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {st.st_dev, st.st_ino, true};
}

std::string parent_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Relative to the directory the program was started in, taken once: a started program runs
// in the run directory, where a relative path would lead elsewhere.
std::string made_absolute(const std::string& dir) {
    if (dir.empty() || dir[0] == '/') return dir;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return dir;
    std::string base = cwd;
    if (dir == ".") return base;
    return base == "/" ? "/" + dir : base + "/" + dir;
}

void init_locked(const char* argv0) {
    if (g_initialised) return;
    char buf[PATH_MAX];
    // readlink does not add a terminator and may truncate silently, so only the returned length is
    // used; 0 or an error falls back to argv0.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) g_exe_path.assign(buf, static_cast<std::size_t>(n));
    else if (argv0) g_exe_path = argv0;
    g_exe_identity = identity_of(n > 0 ? "/proc/self/exe" : g_exe_path);
    const char* env = std::getenv("LANZHOU_RUN_DIR");
    // Example: with no variable set, an executable at /opt/app/bin/tool gives the run directory
    // /opt/app/bin.
    g_run_dir = made_absolute((env && *env) ? std::string(env) : parent_of(g_exe_path));
    while (g_run_dir.size() > 1 && g_run_dir.back() == '/') g_run_dir.pop_back();
    g_initialised = true;
}
}  // namespace

void init_paths(const char* argv0) {
    std::lock_guard lock(g_paths_mutex);
    init_locked(argv0);
}

void set_run_dir(const std::string& dir) {
    std::lock_guard lock(g_paths_mutex);
    init_locked(nullptr);
    g_run_dir = dir;
}

void set_exe_path_for_tests(const std::string& path) {
    std::lock_guard lock(g_paths_mutex);
    init_locked(nullptr);
    // Captured on the first call only, so an empty path always restores the executable found at
    // start.
    static const std::string real = g_exe_path;
    g_exe_path = path.empty() ? real : path;
    g_exe_identity = identity_of(path.empty() ? "/proc/self/exe" : path);
}

const std::string& run_dir() {
    std::lock_guard lock(g_paths_mutex);
    init_locked(nullptr);
    // The reference is to the shared string itself, so a later set_run_dir changes what earlier
    // callers see.
    return g_run_dir;
}

const std::string& exe_path() {
    std::lock_guard lock(g_paths_mutex);
    init_locked(nullptr);
    return g_exe_path;
}

FileIdentity exe_identity() {
    std::lock_guard lock(g_paths_mutex);
    init_locked(nullptr);
    return g_exe_identity;
}

bool is_exe_file(const std::string& path) {
    const FileIdentity exe = exe_identity();
    struct stat st {};
    // lstat makes a symlink to the executable fail the check; only the file itself, with matching
    // device and inode, counts.
    return exe.known && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == exe.dev &&
           st.st_ino == exe.ino;
}

std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string run_dir_environment() { return "LANZHOU_RUN_DIR=" + run_dir(); }

bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
