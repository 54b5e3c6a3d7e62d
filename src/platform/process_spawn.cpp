#include "platform/process_spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

extern char** environ;

namespace {
std::mutex g_spawner_mutex;
Spawner g_spawner;

// Waits up to ms for pid to end; false when it ended with a failure.
bool settled(pid_t pid, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0 || std::chrono::steady_clock::now() >= end) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool spawn_real(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return false;
    // The caller may be any thread with any signals blocked or ignored; the new program
    // starts clean, and apart from this process's terminal session.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attr);
        return false;
    }
    int rc = options.working_dir.empty()
                 ? 0
                 : posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());
    pid_t pid = 0;
    if (rc == 0) rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 && (options.settle_ms <= 0 || settled(pid, options.settle_ms));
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

void set_spawner_for_tests(Spawner spawner) {
    std::lock_guard lock(g_spawner_mutex);
    g_spawner = std::move(spawner);
}
