#include "platform/process_spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

extern char** environ;

namespace {
std::mutex g_spawner_mutex;
Spawner g_spawner;

void reap_later(pid_t pid) {
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Waits up to ms for pid to end: false when it ended with a failure; one still running is
// handed to the reaper.
bool settled(pid_t pid, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0 && errno != EINTR) return true;
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reap_later(pid);
    return true;
}

bool spawn_real(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    bool ready = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    if (!options.working_dir.empty())
        ready = ready && posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str()) == 0;
    // The caller may be any thread with any signals blocked or ignored; the new program
    // starts clean, and apart from this process's terminal session.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ready = ready && posix_spawnattr_setsigmask(&attr, &none) == 0 && posix_spawnattr_setsigdefault(&attr, &all) == 0 &&
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID) == 0;
    pid_t pid = 0;
    int rc = ready ? posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ) : -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    if (options.settle_ms > 0) return settled(pid, options.settle_ms);
    reap_later(pid);
    return true;
}
}  // namespace

bool spawn_detached(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options) {
    Spawner stand_in;
    {
        std::lock_guard lock(g_spawner_mutex);
        stand_in = g_spawner;
    }
    if (stand_in) return stand_in(program, args);
    return spawn_real(program, args, options);
}

std::string find_in_path(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t begin = 0;
    while (begin <= dirs.size()) {
        std::size_t end = dirs.find(':', begin);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(begin, end - begin);
        // An empty or relative entry would depend on the current directory: never searched.
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = dir + "/" + name;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        begin = end + 1;
    }
    return {};
}

void set_spawner_for_tests(Spawner spawner) {
    std::lock_guard lock(g_spawner_mutex);
    g_spawner = std::move(spawner);
}
